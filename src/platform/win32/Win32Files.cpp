/*
 * Writes, renames and opens files through CreateFileW and its kin, and turns the system's error
 * codes into the program's run-time error numbers. The two ways of failing differ: appending and
 * renaming raise an error through one helper, while opening for reading hands back a refusal in
 * its result and leaves the choice to the caller. A file that passes the checks of opening is
 * wrapped in a reader that owns the handle and reads at given offsets. No handle is kept between
 * appends, so nothing here needs an order of calls.
 */
#include "platform/win32/Win32Files.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/ErrorRecord.h"
#include "platform/SupportLibrary.h"
#include "platform/win32/UniqueHandle.h"

namespace tw::win32 {

namespace {

// The status text is looked up under the negated system code and put in brackets after the
// standard description, so the log shows both the mapped error and its cause.
[[noreturn]] void RaiseSystemError(DWORD error, const std::u16string& source) {
    const int32_t number = Win32FileAppender::RuntimeErrorFor(error);
    std::u16string description = StandardErrorDescription(number);
    // The system's own words after the standard ones, for the error log.
    const std::u16string detail = TsStatusDescription(-static_cast<int32_t>(error));
    // Cut off only where the text begins with it; any other text goes into the brackets whole.
    const std::u16string prefix = u"Support library: ";
    description +=
        u" (" + (detail.starts_with(prefix) ? detail.substr(prefix.size()) : detail) + u")";
    RaiseError(number, source, description);
}

// Owns a handle that OpenForReading has already checked. Each read states its own offset, so calls
// do not depend on a shared file position.
class Win32ReadableFile final : public IReadableFile {
public:
    explicit Win32ReadableFile(UniqueFile file) : file_(std::move(file)) {}
    int64_t Size() override {
        LARGE_INTEGER size{};
        return GetFileSizeEx(file_.Get(), &size) != 0 ? static_cast<int64_t>(size.QuadPart) : 0;
    }
    // Fills `into` by repeated reads and returns how many bytes arrived. A count below the size
    // asked for means the end of the file or a failed read; the two are not told apart.
    size_t ReadAt(int64_t offset, std::span<char> into) override {
        size_t done = 0;
        while (done < into.size()) {
            // The handle is a synchronous one, so this structure only carries the offset, in two
            // halves: 0x100000005 becomes OffsetHigh 1 and Offset 5.
            OVERLAPPED at{};
            const uint64_t where = static_cast<uint64_t>(offset) + done;
            at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
            at.OffsetHigh = static_cast<DWORD>(where >> 32);
            // ReadFile counts in 32 bits, so a request is cut into pieces of at most 1 GiB; 3 GiB
            // takes at least three reads.
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(into.size() - done, 1u << 30));
            DWORD read = 0;
            if (ReadFile(file_.Get(), into.data() + done, chunk, &read, &at) == 0 || read == 0) {
                break;
            }
            done += read;
        }
        return done;
    }

private:
    UniqueFile file_;
};

}  // namespace

// Several system codes share one number, and a code not listed becomes kErrPathFileAccess. A
// sharing violation and a denied access both end as kErrPermissionDenied, so code that must tell
// them apart has to test the system code first, as Append does.
int32_t Win32FileAppender::RuntimeErrorFor(uint32_t systemError) {
    switch (systemError) {
        case ERROR_FILE_NOT_FOUND: return kErrFileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH: return kErrPathNotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return kErrPermissionDenied;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return kErrDiskFull;
        case ERROR_WRITE_FAULT:
        case ERROR_CRC:
        case ERROR_GEN_FAILURE: return kErrDeviceIo;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return kErrOutOfMemory;
        default: return kErrPathFileAccess;
    }
}

// Creates the file when it is missing, even for empty `bytes`. If a later piece fails, the pieces
// already written stay in the file.
void Win32FileAppender::Append(const std::u16string& path, std::span<const uint8_t> bytes,
                               const std::u16string& source, std::chrono::milliseconds lockWait) {
    // A steady clock, so setting the system time neither cuts the wait short nor stretches it.
    const auto deadline = std::chrono::steady_clock::now() + lockWait;
    UniqueFile file;
    for (;;) {
        // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file,
        // and nothing already in it can be overwritten.
        file = UniqueFile(CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                      FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
        if (file) {
            break;
        }
        const DWORD error = GetLastError();
        // Tested after the attempt, so a `lockWait` of zero still tries once. Errors other than a
        // sharing violation are raised at once, since waiting is meant for another writer only.
        if (error != ERROR_SHARING_VIOLATION || std::chrono::steady_clock::now() >= deadline) {
            RaiseSystemError(error, source);
        }
        Sleep(5);
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (WriteFile(file.Get(), bytes.data() + done, chunk, &written, nullptr) == 0) {
            RaiseSystemError(GetLastError(), source);
        }
        // A write that succeeds with nothing written would keep this loop going for ever, so it
        // counts as a fault.
        if (written == 0) {
            RaiseSystemError(ERROR_WRITE_FAULT, source);
        }
        done += written;
    }
    // Closed by hand because the owner's destructor would drop the result, and a close can still
    // report a failed write. Release comes first, so the handle is not closed a second time.
    if (CloseHandle(file.Release()) == 0) {
        RaiseSystemError(GetLastError(), source);
    }
}

// Without the flag that allows copying, a move to another volume fails instead of turning into a
// copy.
void Win32FileAppender::Rename(const std::u16string& path, const std::u16string& newPath,
                               const std::u16string& source) {
    if (MoveFileExW(Wide(path).c_str(), Wide(newPath).c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        RaiseSystemError(GetLastError(), source);
    }
}

// Every check after the open asks the handle, not the path, so the answers are about the very file
// that will be read. An error number is filled in only with ReadRefusal::Failed.
ReadOpening Win32FileAppender::OpenForReading(const std::u16string& path) {
    ReadOpening opening;
    // Backup semantics open a folder too, so that it is told apart from a refusal.
    UniqueFile file(
        CreateFileW(Wide(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            opening.Refusal = ReadRefusal::Missing;
        } else {
            opening.Refusal = ReadRefusal::Failed;
            opening.Error = RuntimeErrorFor(error);
        }
        return opening;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file.Get(), &info) == 0) {
        opening.Refusal = ReadRefusal::Failed;
        opening.Error = RuntimeErrorFor(GetLastError());
        return opening;
    }
    // Tested before the folder attribute: a junction carries both and has to be reported as a
    // link.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        opening.Refusal = ReadRefusal::Link;
        return opening;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        GetFileType(file.Get()) != FILE_TYPE_DISK) {
        opening.Refusal = ReadRefusal::NotRegular;
        return opening;
    }
    // The reader takes the handle over and closes it when it is destroyed; on the refusals above,
    // `file` closes it on return.
    opening.File = std::make_unique<Win32ReadableFile>(std::move(file));
    return opening;
}

}  // namespace tw::win32
