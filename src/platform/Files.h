#pragma once
// Appending to a text file that other programs may read at any time, and reading one back
// by the same rules.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tw {

// How long an append normally waits for another writer to let go of the file.
inline constexpr std::chrono::milliseconds kAppendLockWait{2000};

// A file opened for reading at any offset; it stays open until released.
class IReadableFile {
public:
    virtual ~IReadableFile() = default;
    virtual int64_t Size() = 0;
    // Reads up to into.size() bytes at `offset`; returns how many were read (0 at the end or
    // on a failure).
    virtual size_t ReadAt(int64_t offset, std::span<char> into) = 0;
};

// Why a file was not opened for reading.
enum class ReadRefusal : uint8_t {
    None,
    Missing,       // nothing at the path, or its folder is gone
    Link,          // a symbolic link (or another reparse point) stands at the path
    NotRegular,    // a folder, a FIFO, a device or a socket
    FolderNotOwn,  // the folder belongs to another user, or others may write to it
    Failed,        // the system refused it: Error says why
};

struct ReadOpening {
    std::unique_ptr<IReadableFile> File;  // only with ReadRefusal::None
    ReadRefusal Refusal = ReadRefusal::None;
    int32_t Error = 0;  // the standard run-time error, for ReadRefusal::Failed
};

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
    // Opens `path` for reading by the rules the appends keep: never through a link, only a
    // regular file, only in a folder of the user's own. Nothing waits: a FIFO or a device at
    // the path is refused at once, not opened.
    virtual ReadOpening OpenForReading(const std::u16string& path) = 0;
};

}  // namespace tw
