#pragma once
// History files for tests: in memory, or made up line by line at any size, each counting
// the bytes read from it.

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tray/History.h"

namespace tw::test {

inline constexpr int64_t kSecond = 1000;
inline constexpr int64_t kMinuteMs = 60 * kSecond;
inline constexpr int64_t kHourMs = 60 * kMinuteMs;
inline constexpr int64_t kDayMs = 24 * kHourMs;
// 2026-12-19T12:00:00Z
inline constexpr int64_t kNoon = 1797681600000;

class MemoryHistoryFile final : public IHistoryFile {
public:
    // `read` is kept by reference and added to on each read, so the counter must outlive the file.
    MemoryHistoryFile(std::string bytes, int64_t& read) : bytes_(std::move(bytes)), read_(read) {}
    int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
    size_t ReadAt(int64_t offset, std::span<char> into) override {
        // An offset past the end is pulled back to it and reads 0 bytes. With 10 bytes held, 4
        // asked for at offset 8 give 2.
        const auto at = std::min(static_cast<size_t>(offset), bytes_.size());
        const size_t count = std::min(into.size(), bytes_.size() - at);
        std::memcpy(into.data(), bytes_.data() + at, count);
        read_ += static_cast<int64_t>(count);
        return count;
    }

private:
    std::string bytes_;
    int64_t& read_;
};

// `lines` polls `everyMs` apart, the last at `lastMs`, each line as long as the others
// (round trips of two digits), made up where they are read.
class SyntheticHistoryFile final : public IHistoryFile {
public:
    SyntheticHistoryFile(int64_t lines, int64_t lastMs, int64_t everyMs, int64_t& read)
        : lines_(lines), lastMs_(lastMs), everyMs_(everyMs), read_(read) {
        width_ = static_cast<int64_t>(Line(0).size());
    }
    int64_t Size() override { return lines_ * width_; }
    size_t ReadAt(int64_t offset, std::span<char> into) override {
        const int64_t end = std::min(Size(), offset + static_cast<int64_t>(into.size()));
        size_t written = 0;
        for (int64_t at = offset; at < end;) {
            const int64_t index = at / width_;
            const std::string line = Line(index);
            const int64_t from = at - index * width_;
            const int64_t count = std::min(width_ - from, end - at);
            std::memcpy(into.data() + written, line.data() + from, static_cast<size_t>(count));
            written += static_cast<size_t>(count);
            at += count;
        }
        read_ += static_cast<int64_t>(written);
        return written;
    }
    HistoryRow Sample(int64_t index) const {
        HistoryRow sample;
        sample.TimeMs = lastMs_ - (lines_ - 1 - index) * everyMs_;
        sample.OffsetMinutes = 180;
        sample.Answered = true;
        sample.RoundTripMs = static_cast<int32_t>(10 + index % 90);
        sample.Tries = 1;
        return sample;
    }

private:
    std::string Line(int64_t index) const { return HistoryLine(Sample(index)); }

    int64_t lines_;
    int64_t lastMs_;
    int64_t everyMs_;
    int64_t& read_;
    int64_t width_ = 0;
};

// Files by path, and which paths were opened.
struct HistoryFolder {
    std::map<std::u16string, std::string> Files;
    // Looked up before Files, so an entry here wins for the same path. Its files add to Read only
    // if the function passes Read on to them.
    std::map<std::u16string, std::function<std::unique_ptr<IHistoryFile>()>> Made;
    std::vector<std::u16string> Opened;
    int64_t Read = 0;

    HistoryOpener Opener() {
        // Captures the folder by pointer, so the folder must stay in place for as long as the
        // opener is used.
        return [this](const std::u16string& path) -> std::unique_ptr<IHistoryFile> {
            // Noted before the lookup, so paths that lead to no file are listed too.
            Opened.push_back(path);
            if (auto made = Made.find(path); made != Made.end()) {
                return made->second();
            }
            auto file = Files.find(path);
            if (file == Files.end()) {
                return nullptr;
            }
            // The file gets its own copy of the text, so later changes to Files do not show in a
            // file already open.
            return std::make_unique<MemoryHistoryFile>(file->second, Read);
        };
    }
};

// A history file's text as the writer makes it: the header, then a line per sample.
inline std::string HistoryText(const std::vector<HistoryRow>& samples) {
    std::string text = std::string(kHistoryHeader) + "\r\n";
    for (const HistoryRow& sample : samples) {
        text += HistoryLine(sample);
    }
    return text;
}

inline HistoryRow Answer(int64_t timeMs, int32_t roundTripMs, int32_t offsetMinutes = 180) {
    return {timeMs, offsetMinutes, true, roundTripMs, 0, 1};
}

inline HistoryRow Silence(int64_t timeMs, int32_t offsetMinutes = 180) {
    return {timeMs, offsetMinutes, false, 0, 11010, 1};
}

// Polls `everyMs` apart from `fromMs` on, all answered in `roundTripMs`.
inline std::vector<HistoryRow> Answers(int64_t fromMs, int64_t everyMs, size_t count,
                                       int32_t roundTripMs) {
    std::vector<HistoryRow> samples;
    for (size_t i = 0; i < count; ++i) {
        samples.push_back(Answer(fromMs + static_cast<int64_t>(i) * everyMs, roundTripMs));
    }
    return samples;
}

}  // namespace tw::test
