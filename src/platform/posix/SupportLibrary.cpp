// The support library's Linux forms of its file, folder, environment and diagnostic
// functions.

#include "platform/SupportLibrary.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/StandardError.h"
#include "platform/SupportPaths.h"
#include "platform/Utf.h"
#include "platform/posix/OwnFolder.h"
#include "platform/posix/PosixClock.h"
#include "platform/posix/PosixPaths.h"
#include "platform/posix/UniqueFd.h"

namespace tw {

namespace {

// System errors travel as negated errno values: ENOENT, which is 2, becomes -2. Zero or a negative
// input names no error and gives kTsInvalidArgument, so a failure is not turned into a status of
// 0.
TsStatus ErrnoStatus(int err) {
    return err > 0 ? -err : kTsInvalidArgument;
}

std::string NativePath(const std::u16string& path) {
    return Utf16ToUtf8(path);
}

}  // namespace

std::u16string TsSystemStatusText(TsStatus status) {
    // Only -1 to -4095 is read as a negated errno; -2 gives the text for ENOENT. Other values give
    // an empty string.
    if (status >= 0 || status <= -4096) {
        return {};
    }
    // strerror in the C locale, so the text does not depend on the user's settings.
    locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    std::string text = c != locale_t{} ? strerror_l(-status, c) : "System error";
    if (c != locale_t{}) {
        freelocale(c);
    }
    return Utf8ToUtf16(text);
}

TsStatus tsRegisterAppPath(int32_t& result) {
    char buf[PATH_MAX];
    // readlink writes no terminating NUL, so the text is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
        // A failure is reported twice, in `result` and as the returned status.
        result = ErrnoStatus(errno);
        return result;
    }
    KeepAppExecutablePath(Utf8ToUtf16(std::string_view(buf, static_cast<size_t>(n))));
    result = 0;
    return kTsOk;
}

TsStatus tsIsInIDE(bool& result) {
    result = false;  // there is no development environment that hosts the Linux program
    return kTsOk;
}

TsStatus tsIsHostWin9x(bool& result) {
    result = false;
    return kTsOk;
}

TsStatus tsBuildFileName(const std::u16string& folder, const std::u16string& name,
                         std::u16string& result) {
    // A '\' in a folder name is an ordinary character here.
    result = JoinFileName(folder, name, {u'/', u"/"});
    return kTsOk;
}

bool FileSystemReservesDeviceNames() {
    return false;  // every name is a file's; devices live in /dev
}

TsStatus tsGetSpecialFolder(int32_t id, std::u16string& result) {
    if (id != kCsidlAppData) {
        return kTsUnknownFolder;
    }
    // The application data folder maps to the state folder. It is not created here, and having no
    // home folder gives the same status as an unknown id.
    std::string folder = posix::StateHome();
    if (folder.empty()) {
        return kTsUnknownFolder;
    }
    result = Utf8ToUtf16(folder);
    return kTsOk;
}

TsStatus tsIsDirectoryExist(const std::u16string& path, bool& result) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as one. Any stat failure, a denied
    // search on the way included, reads as "does not exist", and the status is still kTsOk.
    result = stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return kTsOk;
}

TsStatus tsIsFileExist(const std::u16string& path, bool& result) {
    struct stat st {};
    // Anything that exists and is not a folder counts as a file, devices and sockets included.
    result = stat(NativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    return kTsOk;
}

TsStatus tsCreateComplexDirectory(const std::u16string& path, int32_t& result) {
    // The outcome goes to `result`, not to the status: a folder that cannot be made is
    // noticed by the first write into it.
    result = posix::MakeDirectories(NativePath(path));
    return kTsOk;
}

TsStatus tsGetFileSizeEx(const std::u16string& path, double& result) {
    struct stat st {};
    if (stat(NativePath(path).c_str(), &st) != 0) {
        return ErrnoStatus(errno);
    }
    // A double holds whole numbers exactly up to 2^53, far beyond usual file sizes. On failure
    // `result` is left as it was.
    result = static_cast<double>(st.st_size);
    return kTsOk;
}

TsStatus tsGetStringFromPointerA(const char* address, std::u16string& result) {
    if (address == nullptr) {
        return kTsInvalidArgument;
    }
    result = Utf8ToUtf16(address);
    return kTsOk;
}

// Makes a random GUID in the braced upper-case form: 16 random bytes, with six bits then
// overwritten by the version and variant marks.
TsStatus tsGetNewGUID(std::u16string& result) {
    unsigned char b[16];
    size_t got = 0;
    while (got < sizeof b) {
        // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from `got` until all 16 are filled.
        ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ErrnoStatus(errno);
        }
        got += static_cast<size_t>(n);
    }
    // The low four bits stay random: 0xAB becomes 0x4B. In the next byte changed, the low six
    // stay: 0xFF becomes 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // The text takes 32 hex digits, 4 hyphens, 2 braces and the NUL, 39 bytes in all.
    char text[40];
    std::snprintf(text, sizeof text,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    result = Utf8ToUtf16(text);
    return kTsOk;
}

TsStatus tsOutputDebugString(const std::u16string& text) {
    // Standard error is the Linux program's debugger output.
    WriteToStandardError(text + u"\n");
    return kTsOk;
}

// Appends one entry to the error log in the state folder. The status is kTsOk on every path, so
// the caller must look at `result` to learn whether the entry was written.
TsStatus tsLogError(const std::u16string& text, int32_t& result) {
    const std::string state = posix::StateHome();
    std::u16string folder;
    if (!state.empty()) {
        tsBuildFileName(Utf8ToUtf16(state), kErrorLogFolder, folder);
    }
    // `folder` is still empty when no state folder was found; that case and a folder that cannot
    // be made end alike.
    if (folder.empty() || posix::MakeDirectories(Utf16ToUtf8(folder)) != 0) {
        result = kTsUnknownFolder;
        return kTsOk;
    }
    const std::string entry = SupportErrorLogEntry(posix::PosixClock().LocalNow(), text, "\n");
    posix::OpenResult log = posix::OpenInOwnFolder(Utf16ToUtf8(folder), Utf16ToUtf8(kErrorLogName),
                                                   O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY, 0600);
    if (!log.Fd) {
        result = ErrnoStatus(log.Error);
        return kTsOk;
    }
    // The entry goes out in a single write, and O_APPEND puts it at the current end of the file,
    // so entries from several processes do not overwrite each other.
    result = write(log.Fd.Get(), entry.data(), entry.size()) == static_cast<ssize_t>(entry.size())
                 ? 0
                 : ErrnoStatus(errno);
    return kTsOk;
}

}  // namespace tw
