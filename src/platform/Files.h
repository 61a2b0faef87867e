#pragma once
// Appending to a text file that other programs may read at any time.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace tw {

// How long an append normally waits for another writer to let go of the file.
inline constexpr std::chrono::milliseconds kAppendLockWait{2000};

class IFileAppender {
public:
    virtual ~IFileAppender() = default;
    // Opens `path` for writing only (created when missing, its content kept), writes all of
    // `bytes` after its last byte and closes it again. While the bytes go in, other writers
    // are denied; readers never are. A file another writer holds is waited for up to
    // `lockWait`, then the append fails (70). A failure raises an error of `source` whose
    // number is the standard run-time error for it (53, 61, 70, 75, 76, ...); the file is
    // closed either way and nothing is ever truncated.
    virtual void Append(const std::u16string& path, std::span<const uint8_t> bytes,
                        const std::u16string& source, std::chrono::milliseconds lockWait) = 0;
    // Gives the file at `path` the name `newPath` in the same folder, replacing a file of
    // that name, by the same rules as Append: only in a folder of the user's own, never
    // through a link, only a regular file. A failure raises an error of `source` as Append's
    // do; nothing is renamed then.
    virtual void Rename(const std::u16string& path, const std::u16string& newPath,
                        const std::u16string& source) = 0;
};

}  // namespace tw
