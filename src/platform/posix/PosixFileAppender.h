#pragma once

#include "platform/Files.h"

namespace tw::posix {

// Appends with O_APPEND under an exclusive flock taken without waiting: a second writer
// that holds the lock makes the append fail, while readers, who take no lock, never wait.
class PosixFileAppender final : public IFileAppender {
public:
    void Append(const std::u16string& path, std::span<const uint8_t> bytes,
                const std::u16string& source) override;
};

// The standard run-time error number for an errno of opening, locking or writing a file.
int32_t FileErrorNumber(int err);

}  // namespace tw::posix
