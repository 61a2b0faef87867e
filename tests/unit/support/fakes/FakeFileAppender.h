/*
 * Carries out appends, renames and opens on the real file system, with a scripted way to make them
 * fail. Append, Rename and OpenForReading each note the request first, then look for a scripted
 * answer, and go to the disk when there is none. Queued failures are used up one per call, in
 * order, while an entry in Refusals stays in force for its path. A file opened for reading comes
 * back as a StreamFile, which owns its stream and reads by offset.
 */
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "platform/Utf.h"

namespace tw::test {

// Appends for real, without locking, so tests read the file as a user would; a queued
// failure is raised instead, once.
class FakeFileAppender final : public IFileAppender {
public:
    struct Call {
        std::u16string Path;
        std::vector<uint8_t> Bytes;
        std::chrono::milliseconds LockWait{0};
    };
    void Append(const std::u16string& path, std::span<const uint8_t> bytes,
                const std::u16string& source, std::chrono::milliseconds lockWait) override;
    // Renames for real, replacing the file at `newPath`, unless a failure is queued.
    void Rename(const std::u16string& path, const std::u16string& newPath,
                const std::u16string& source) override;

    std::vector<Call> Calls;
    std::deque<ErrorRecord> Failures;  // the source is filled in from the caller
    std::vector<std::pair<std::u16string, std::u16string>> Renames;
    std::deque<ErrorRecord> RenameFailures;

    // Opens a regular file for real; refuses a link or anything else by what stands at the
    // path, and a path listed in Refusals as listed.
    ReadOpening OpenForReading(const std::u16string& path) override;
    std::map<std::u16string, ReadRefusal> Refusals;
    std::vector<std::u16string> OpenedForReading;
};

inline void FakeFileAppender::Append(const std::u16string& path, std::span<const uint8_t> bytes,
                                     const std::u16string& source,
                                     std::chrono::milliseconds lockWait) {
    Calls.push_back({path, {bytes.begin(), bytes.end()}, lockWait});
    // The call is already in Calls, so a test sees the attempt even when it fails. The failure
    // leaves the queue before it is raised, so a retry gets the next one or really writes.
    if (!Failures.empty()) {
        ErrorRecord failure = Failures.front();
        Failures.pop_front();
        if (failure.Source.empty()) {
            failure.Source = source;
        }
        RaiseError(failure);
    }
    std::ofstream file(Utf16ToUtf8(path), std::ios::binary | std::ios::app);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check below also catches a write that fails only then,
    // besides a failed open.
    file.close();
    if (!file) {
        RaiseError(kErrPathNotFound, source);
    }
}

inline void FakeFileAppender::Rename(const std::u16string& path, const std::u16string& newPath,
                                     const std::u16string& source) {
    Renames.emplace_back(path, newPath);
    // Checked before anything on disk changes, so a scripted failure leaves both the old file and
    // the one at the new name in place.
    if (!RenameFailures.empty()) {
        ErrorRecord failure = RenameFailures.front();
        RenameFailures.pop_front();
        if (failure.Source.empty()) {
            failure.Source = source;
        }
        RaiseError(failure);
    }
    // Windows' rename keeps a file at the new name; the platform's replaces it.
    std::remove(Utf16ToUtf8(newPath).c_str());
    if (std::rename(Utf16ToUtf8(path).c_str(), Utf16ToUtf8(newPath).c_str()) != 0) {
        RaiseError(kErrFileNotFound, source);
    }
}

namespace fake_files {
class StreamFile final : public IReadableFile {
public:
    explicit StreamFile(std::ifstream stream) : stream_(std::move(stream)) {}
    int64_t Size() override {
        // A read that met the end leaves the stream in a failed state, in which seeking and
        // telling do not work, so the state is cleared first.
        stream_.clear();
        stream_.seekg(0, std::ios::end);
        const std::streamoff end = stream_.tellg();
        // A stream that never opened tells -1, which is reported as size 0.
        return end < 0 ? 0 : static_cast<int64_t>(end);
    }
    size_t ReadAt(int64_t offset, std::span<char> into) override {
        stream_.clear();
        stream_.seekg(static_cast<std::streamoff>(offset));
        stream_.read(into.data(), static_cast<std::streamsize>(into.size()));
        // The count may be short: asking for 4 bytes at offset 8 of a 10-byte file gives 2, and at
        // or past the end 0.
        return static_cast<size_t>(stream_.gcount());
    }

private:
    std::ifstream stream_;
};
}  // namespace fake_files

inline ReadOpening FakeFileAppender::OpenForReading(const std::u16string& path) {
    OpenedForReading.push_back(path);
    ReadOpening opening;
    if (const auto listed = Refusals.find(path); listed != Refusals.end()) {
        opening.Refusal = listed->second;
        // Of the listed refusals, Failed alone carries an error number; the others leave it 0.
        opening.Error = listed->second == ReadRefusal::Failed ? kErrDeviceIo : 0;
        return opening;
    }
    std::error_code error;
    const std::filesystem::path native(Utf16ToUtf8(path));
    // Looks at the path itself without following a link, which is what lets a link be told from
    // its target. With the error argument a failure is reported there rather than thrown, and
    // counts as missing below.
    const std::filesystem::file_status status = std::filesystem::symlink_status(native, error);
    if (status.type() == std::filesystem::file_type::not_found || error) {
        opening.Refusal = ReadRefusal::Missing;
    } else if (status.type() == std::filesystem::file_type::symlink) {
        opening.Refusal = ReadRefusal::Link;
    } else if (status.type() != std::filesystem::file_type::regular) {
        opening.Refusal = ReadRefusal::NotRegular;
    } else {
        opening.File =
            std::make_unique<fake_files::StreamFile>(std::ifstream(native, std::ios::binary));
    }
    return opening;
}

}  // namespace tw::test
