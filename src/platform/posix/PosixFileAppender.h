#pragma once

#include "platform/Files.h"

namespace tw::posix {

// Appends with O_APPEND under an exclusive flock, tried every few milliseconds until the
// wait is over (a blocking flock could hold the UI thread for as long as another program
// likes); readers take no lock and never wait. The file is opened only in a folder of the
// user's own, never through a link.
class PosixFileAppender final : public IFileAppender {
public:
    void Append(const std::u16string& path, std::span<const uint8_t> bytes,
                const std::u16string& source, std::chrono::milliseconds lockWait) override;
    // renameat within the one checked folder; a link or anything but a regular file at
    // `path` is refused, and a link at `newPath` is replaced, never followed.
    void Rename(const std::u16string& path, const std::u16string& newPath,
                const std::u16string& source) override;
    // O_RDONLY | O_NONBLOCK with the checks of OpenInOwnFolder; reads with pread.
    ReadOpening OpenForReading(const std::u16string& path) override;
};

// The standard run-time error number for an errno of opening, locking or writing a file.
int32_t FileErrorNumber(int err);

}  // namespace tw::posix
