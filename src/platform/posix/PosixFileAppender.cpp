#include "platform/posix/PosixFileAppender.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ErrorRecord.h"
#include "platform/Utf.h"
#include "platform/posix/OwnFolder.h"
#include "platform/posix/UniqueFd.h"

namespace tw::posix {

namespace {

constexpr uint8_t kBom[] = {0xEF, 0xBB, 0xBF};

[[noreturn]] void RaiseErrno(int err, const std::u16string& source) {
    RaiseError(FileErrorNumber(err), source);
}

// A refusal of ours says why after the standard description.
[[noreturn]] void RaiseRefusal(int err, const std::string& why, const std::u16string& source) {
    const int32_t number = FileErrorNumber(err);
    RaiseError(number, source, StandardErrorDescription(number) + u" (" + Utf8ToUtf16(why) + u")");
}

// flock without blocking, tried again every few milliseconds until `wait` is over.
bool LockWithin(int fd, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(5), deadline - now));
    }
}

bool StartsWithBom(std::span<const uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == kBom[0] && bytes[1] == kBom[1] && bytes[2] == kBom[2];
}

// The bytes that make a torn tail whole again: a writer killed in the middle of a write
// can leave a line without its end, even in the middle of a character. The character is
// completed with the smallest valid continuation bytes and the line ended, so later lines
// start on their own line and the file stays valid UTF-8. Nothing already written changes.
std::vector<uint8_t> TailRepair(const uint8_t* tail, size_t n, bool wholeFile) {
    if (n == 0 || tail[n - 1] == '\n') {
        return {};
    }
    if (wholeFile && n == 3 && tail[0] == kBom[0] && tail[1] == kBom[1] && tail[2] == kBom[2]) {
        return {};  // only the mark: nothing torn
    }
    if (tail[n - 1] == '\r') {
        return {'\n'};
    }
    std::vector<uint8_t> repair;
    // Find the last lead byte among the final bytes and count its continuation bytes.
    size_t continuation = 0;
    size_t i = n;
    while (i > 0 && (tail[i - 1] & 0xC0) == 0x80 && continuation < 3) {
        --i;
        ++continuation;
    }
    if (i > 0) {
        const uint8_t lead = tail[i - 1];
        size_t need = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
        }
        if (need > continuation) {
            for (size_t k = continuation; k < need; ++k) {
                uint8_t next = 0x80;
                // The second byte of these leads has a narrower range.
                if (k == 0 && lead == 0xE0) {
                    next = 0xA0;
                } else if (k == 0 && lead == 0xF0) {
                    next = 0x90;
                }
                repair.push_back(next);
            }
        }
    }
    repair.push_back('\r');
    repair.push_back('\n');
    return repair;
}

// write() until everything is in; false with errno set on a failure.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

class PosixReadableFile final : public IReadableFile {
public:
    explicit PosixReadableFile(UniqueFd fd) : fd_(std::move(fd)) {}
    int64_t Size() override {
        struct stat st {};
        return ::fstat(fd_.Get(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    }
    size_t ReadAt(int64_t offset, std::span<char> into) override {
        size_t done = 0;
        while (done < into.size()) {
            const ssize_t n = ::pread(fd_.Get(), into.data() + done, into.size() - done,
                                      static_cast<off_t>(offset + static_cast<int64_t>(done)));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        return done;
    }

private:
    UniqueFd fd_;
};

}  // namespace

int32_t FileErrorNumber(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR: return kErrPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ELOOP:
        case ENAMETOOLONG:
        case EINVAL: return kErrPathFileAccess;
        case EWOULDBLOCK:
        case ETXTBSY: return kErrPermissionDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return kErrDiskFull;
        case ENOMEM: return kErrOutOfMemory;
        case EMFILE:
        case ENFILE: return kErrTooManyFiles;
        default: return kErrDeviceIo;
    }
}

void PosixFileAppender::Append(const std::u16string& path, std::span<const uint8_t> bytes,
                               const std::u16string& source, std::chrono::milliseconds lockWait) {
    const std::string native = Utf16ToUtf8(path);
    // A NUL would cut the path short and name another file.
    if (native.empty() || native.find('\0') != std::string::npos) {
        RaiseErrno(EINVAL, source);
    }
    constexpr int kFlags = O_CREAT | O_APPEND | O_NOCTTY;
    // Read access only serves to look at the last bytes; a file that may only be written
    // is still appended to.
    OpenResult opened = OpenInOwnFolder(native, O_RDWR | kFlags, 0666);
    if (!opened.Fd && opened.Error == EACCES) {
        opened = OpenInOwnFolder(native, O_WRONLY | kFlags, 0666);
    }
    if (!opened.Fd) {
        if (!opened.Why.empty()) {
            RaiseRefusal(opened.Error, opened.Why, source);
        }
        RaiseErrno(opened.Error, source);
    }
    UniqueFd fd = std::move(opened.Fd);
    if (!LockWithin(fd.Get(), lockWait)) {
        RaiseErrno(errno, source);
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        RaiseErrno(errno, source);
    }
    std::vector<uint8_t> out;
    if (st.st_size > 0) {
        // Under the lock the size is the truth: a mark decided before it came in is dropped
        // when another writer got there first.
        if (StartsWithBom(bytes)) {
            bytes = bytes.subspan(3);
        }
        std::array<uint8_t, 4> tail{};
        const size_t want = st.st_size < 4 ? static_cast<size_t>(st.st_size) : tail.size();
        const ssize_t got = ::pread(fd.Get(), tail.data(), want, st.st_size - want);
        if (got > 0) {
            out = TailRepair(tail.data(), static_cast<size_t>(got),
                             st.st_size == static_cast<off_t>(got));
        }
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    if (out.empty()) {
        return;
    }
    // Reserve the room first: when the disk is full nothing is written, rather than a piece
    // of a line that would be followed by the whole text on the next try.
    if (::fallocate(fd.Get(), FALLOC_FL_KEEP_SIZE, st.st_size, static_cast<off_t>(out.size())) !=
        0) {
        const int err = errno;
        if (err == ENOSPC || err == EDQUOT || err == EFBIG) {
            RaiseErrno(err, source);
        }
        // Filesystems without reservation fall back to a plain write.
    }
    if (!WriteAll(fd.Get(), out.data(), out.size())) {
        RaiseErrno(errno, source);
    }
    const int raw = fd.Release();
    if (::close(raw) != 0 && errno != EINTR) {
        RaiseErrno(errno, source);
    }
}

void PosixFileAppender::Rename(const std::u16string& path, const std::u16string& newPath,
                               const std::u16string& source) {
    const std::string native = Utf16ToUtf8(path);
    const std::string nativeNew = Utf16ToUtf8(newPath);
    if (native.empty() || nativeNew.empty() || native.find('\0') != std::string::npos ||
        nativeNew.find('\0') != std::string::npos) {
        RaiseErrno(EINVAL, source);
    }
    const auto [folder, name] = SplitPath(native);
    const auto [newFolder, newName] = SplitPath(nativeNew);
    if (folder != newFolder) {
        RaiseErrno(EINVAL, source);
    }
    OpenResult dir = OpenOwnFolder(folder);
    if (!dir.Fd) {
        if (!dir.Why.empty()) {
            RaiseRefusal(dir.Error, dir.Why, source);
        }
        RaiseErrno(dir.Error, source);
    }
    struct stat st {};
    if (::fstatat(dir.Fd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        RaiseErrno(errno, source);
    }
    if (S_ISLNK(st.st_mode)) {
        RaiseRefusal(ELOOP, "a symbolic link stands at " + native, source);
    }
    if (!S_ISREG(st.st_mode)) {
        RaiseRefusal(EINVAL, native + " is not a regular file", source);
    }
    // A folder at the new name would take the rename's EISDIR without saying which name.
    if (::fstatat(dir.Fd.Get(), newName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode)) {
        RaiseRefusal(EISDIR, "a folder stands at " + nativeNew, source);
    }
    // Nobody else can change the folder, so what was looked at is what is renamed.
    if (::renameat(dir.Fd.Get(), name.c_str(), dir.Fd.Get(), newName.c_str()) != 0) {
        RaiseErrno(errno, source);
    }
}

ReadOpening PosixFileAppender::OpenForReading(const std::u16string& path) {
    ReadOpening opening;
    const std::string native = Utf16ToUtf8(path);
    if (native.empty() || native.find('\0') != std::string::npos) {
        opening.Refusal = ReadRefusal::Failed;
        opening.Error = FileErrorNumber(EINVAL);
        return opening;
    }
    OpenResult opened = OpenInOwnFolder(native, O_RDONLY | O_NOCTTY, 0);
    if (opened.Fd) {
        opening.File = std::make_unique<PosixReadableFile>(std::move(opened.Fd));
        return opening;
    }
    const bool ours = !opened.Why.empty();  // a rule of ours broken, not the system's refusal
    if (opened.Error == ENOENT || opened.Error == ENOTDIR) {
        opening.Refusal = ReadRefusal::Missing;
    } else if (opened.Error == ELOOP) {
        opening.Refusal = ReadRefusal::Link;
    } else if (ours && opened.Error == EINVAL) {
        opening.Refusal = ReadRefusal::NotRegular;
    } else if (ours && opened.Error == EPERM) {
        opening.Refusal = ReadRefusal::FolderNotOwn;
    } else {
        opening.Refusal = ReadRefusal::Failed;
        opening.Error = FileErrorNumber(opened.Error);
    }
    return opening;
}

}  // namespace tw::posix
