#pragma once

#include "platform/Files.h"

namespace tw::win32 {

// Each append opens the file with write access only, sharing it for reading and
// denying other writers, writes at its end and closes it again. Another writer's open
// (a sharing violation) is waited for by trying again every few milliseconds.
class Win32FileAppender final : public IFileAppender {
public:
    void Append(const std::u16string& path, std::span<const uint8_t> bytes,
                const std::u16string& source, std::chrono::milliseconds lockWait) override;
    // MoveFileExW replacing an older file; a reader that has the file open without
    // sharing deletion makes it fail, and the caller tries again later.
    void Rename(const std::u16string& path, const std::u16string& newPath,
                const std::u16string& source) override;
    // Shared for reading, writing and deletion, so the writer and a rotation never wait on
    // the reader; a reparse point is opened as itself and refused, as is anything but a
    // disk file. The folder is the user's own by its place in the profile.
    ReadOpening OpenForReading(const std::u16string& path) override;

    // The standard run-time error for a system error of a file operation.
    static int32_t RuntimeErrorFor(uint32_t systemError);
};

}  // namespace tw::win32
