#pragma once
// Opening the history file (`ADDRESS.v2.csv`, one line per finished poll) for the graph to
// read back, and what a read may ask for.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "log/HistoryLine.h"
#include "platform/Files.h"

namespace tw {

// Random access to one history file.
class IHistoryFile {
public:
    virtual ~IHistoryFile() = default;
    virtual int64_t Size() = 0;
    // Reads up to into.size() bytes at `offset`; returns how many were read.
    virtual size_t ReadAt(int64_t offset, std::span<char> into) = 0;
};

// Opens a file for reading; nothing when there is none. A file that is there but may not be
// read raises an error whose description says why, in the user's words.
using HistoryOpener = std::function<std::unique_ptr<IHistoryFile>(const std::u16string& path)>;

// The opener on the platform's files, by the writer's rules: no link, a regular file only,
// in a folder of the user's own; nothing waits on a FIFO or a device.
std::unique_ptr<IHistoryFile> OpenHistoryFile(const std::u16string& path);

// Why a file was not read, for the graph window.
std::u16string HistoryRefusalText(ReadRefusal refusal, int32_t error);

// A line stamped later than the present by more than this is from a clock set wrong and is
// left out.
inline constexpr int64_t kFutureSlackMs = 2 * 60 * 1000;
// The file is read in pieces of this size.
inline constexpr size_t kHistoryChunk = 64 * 1024;

struct HistoryQuery {
    int64_t FromMs = 0;
    int64_t NowMs = 0;
    // How many samples older than FromMs to keep as well, so that state carried from poll
    // to poll (the quality windows) starts the span as the program had it.
    size_t Before = 0;
};

}  // namespace tw
