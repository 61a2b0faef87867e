#include "tray/HistoryStream.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "platform/ErrorRecord.h"

namespace tw {

namespace {

// The file at `name`, or nothing: missing, or refused with its reason noted.
std::unique_ptr<IHistoryFile> Opened(const HistoryOpener& open, const std::u16string& name,
                                     std::u16string* unreadable) {
    try {
        return open(name);
    } catch (...) {
        if (unreadable != nullptr) {
            *unreadable += name + u": " + CurrentErrorRecord().Description + u"\n";
        }
        return nullptr;
    }
}

// Longer than any line the program writes; a longer run is garbage.
constexpr size_t kLongestLine = 512;

// The complete lines of `bytes`, a piece read at `start`: the one cut at its start is left
// to the piece before, the one cut at its end to the piece after.
template <typename Each>
void CompleteLines(std::string_view bytes, bool atFileStart, Each each) {
    size_t begin = 0;
    if (!atFileStart) {
        const size_t first = bytes.find('\n');
        if (first == std::string_view::npos) {
            return;
        }
        begin = first + 1;
    }
    while (begin < bytes.size()) {
        const size_t newline = bytes.find('\n', begin);
        if (newline == std::string_view::npos) {
            return;
        }
        each(bytes.substr(begin, newline - begin));
        begin = newline + 1;
    }
}

struct Start {
    int64_t Offset = 0;
    // Polls older than FromMs seen on the way back.
    size_t Older = 0;
};

// Walks back from the end a piece at a time. A piece whose first line is in the span is
// passed over unparsed; from the first that starts before it, lines are counted until
// `need` older ones are seen. Only a clock set back makes a piece's first line lie.
Start FindStart(IHistoryFile& file, int64_t fromMs, size_t need, std::vector<char>& chunk) {
    Start found;
    int64_t pos = file.Size();
    while (pos > 0 && found.Older < need) {
        const int64_t start = std::max<int64_t>(0, pos - static_cast<int64_t>(chunk.size()));
        // A little past `pos`, so the line cut there is whole in this piece.
        const auto length = static_cast<size_t>(pos - start);
        const size_t got = file.ReadAt(start, std::span<char>(chunk.data(), length));
        const std::string_view bytes(chunk.data(), got);
        bool firstSeen = false;
        bool before = false;
        CompleteLines(bytes, start == 0, [&](std::string_view line) {
            if (firstSeen && !before) {
                return;  // a piece of the span: only its first line is read
            }
            const auto sample = ParseHistoryLine(line);
            if (!sample) {
                return;
            }
            if (!firstSeen) {
                firstSeen = true;
                before = sample->TimeMs < fromMs;
            }
            if (before && sample->TimeMs < fromMs) {
                ++found.Older;
            }
        });
        found.Offset = start;
        pos = start;
    }
    return found;
}

// Reads `file` forwards from `offset` (where a line may be cut: it is skipped) to its end.
bool ReadForward(IHistoryFile& file, int64_t offset, int64_t latest, std::vector<char>& chunk,
                 const std::function<void(const HistoryRow&)>& each,
                 const std::function<bool()>& keepGoing) {
    const int64_t size = file.Size();
    std::string carry;
    bool skipping = offset > 0;  // the cut line before the first line end
    for (int64_t pos = offset; pos < size;) {
        if (keepGoing && !keepGoing()) {
            return false;
        }
        const auto length =
            static_cast<size_t>(std::min<int64_t>(size - pos, static_cast<int64_t>(chunk.size())));
        const size_t got = file.ReadAt(pos, std::span<char>(chunk.data(), length));
        if (got == 0) {
            break;  // the file shrank under us: what was read so far stands
        }
        pos += static_cast<int64_t>(got);
        std::string_view bytes(chunk.data(), got);
        while (!bytes.empty()) {
            const size_t newline = bytes.find('\n');
            if (newline == std::string_view::npos) {
                if (!skipping) {
                    carry.append(bytes);
                    if (carry.size() > kLongestLine) {
                        carry.clear();
                        skipping = true;
                    }
                }
                break;
            }
            const std::string_view piece = bytes.substr(0, newline);
            bytes.remove_prefix(newline + 1);
            if (skipping) {
                skipping = false;
                carry.clear();
                continue;
            }
            std::string_view line = piece;
            if (!carry.empty()) {
                carry.append(piece);
                line = carry;
            }
            if (line.size() <= kLongestLine) {
                if (auto sample = ParseHistoryLine(line); sample && sample->TimeMs <= latest) {
                    each(*sample);
                }
            }
            carry.clear();
        }
    }
    // What is left without its line end is still being written.
    return true;
}

// The first poll among the first lines of `file`.
std::optional<int64_t> FirstPollMs(IHistoryFile& file) {
    std::vector<char> head(4096);
    const size_t got = file.ReadAt(0, std::span<char>(head.data(), head.size()));
    std::optional<int64_t> first;
    CompleteLines(std::string_view(head.data(), got), true, [&](std::string_view line) {
        if (!first) {
            if (const auto sample = ParseHistoryLine(line)) {
                first = sample->TimeMs;
            }
        }
    });
    return first;
}

}  // namespace

void StreamHistory(const std::u16string& path, const HistoryOpener& open, const HistoryQuery& query,
                   const std::function<void(const HistoryRow&)>& each,
                   const std::function<bool()>& keepGoing, std::u16string* unreadable) {
    const size_t need = std::max<size_t>(query.Before, 1);
    const int64_t latest = query.NowMs + kFutureSlackMs;
    std::vector<char> chunk(kHistoryChunk);
    std::unique_ptr<IHistoryFile> current = Opened(open, path, unreadable);
    Start start;
    if (current) {
        start = FindStart(*current, query.FromMs, need, chunk);
    }
    if (start.Older < need) {
        if (std::unique_ptr<IHistoryFile> older = Opened(open, path + u".1", unreadable)) {
            const Start olderStart = FindStart(*older, query.FromMs, need - start.Older, chunk);
            if (!ReadForward(*older, olderStart.Offset, latest, chunk, each, keepGoing)) {
                return;
            }
        }
    }
    if (current) {
        ReadForward(*current, start.Offset, latest, chunk, each, keepGoing);
    }
}

std::optional<int64_t> OldestHistoryMs(const std::u16string& path, const HistoryOpener& open) {
    for (const std::u16string& name : {path + u".1", path}) {
        if (std::unique_ptr<IHistoryFile> file = Opened(open, name, nullptr)) {
            if (const auto first = FirstPollMs(*file)) {
                return first;
            }
        }
    }
    return std::nullopt;
}

}  // namespace tw
