#include "tray/History.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/ErrorRecord.h"
#include "platform/Platform.h"

namespace tw {

namespace {

// Longer than any line the program writes; a longer run without a line end is garbage and
// is not kept while looking for the line end before it.
constexpr size_t kLongestLine = 512;

bool ReadDigits(std::string_view text, size_t& at, size_t count, int32_t& value) {
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    at += count;
    return true;
}

bool Expect(std::string_view text, size_t& at, char c) {
    if (at >= text.size() || text[at] != c) {
        return false;
    }
    ++at;
    return true;
}

// A whole field of decimal digits; `present` false for an empty field.
bool ReadNumber(std::string_view field, int32_t& value, bool& present) {
    present = !field.empty();
    if (!present) {
        return true;
    }
    if (field.size() > 9) {
        return false;
    }
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc{} && end == field.data() + field.size() && field[0] != '-' &&
           field[0] != '+';
}

bool IsLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DaysInMonth(int64_t year, int32_t month) {
    constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Parses the time field into UTC milliseconds and the offset.
bool ParseTime(std::string_view text, int64_t& utcMs, int32_t& offsetMinutes) {
    size_t at = 0;
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(text, at, 4, year) || !Expect(text, at, '-') ||
        !ReadDigits(text, at, 2, month) || !Expect(text, at, '-') ||
        !ReadDigits(text, at, 2, day) || !Expect(text, at, 'T') || !ReadDigits(text, at, 2, hour) ||
        !Expect(text, at, ':') || !ReadDigits(text, at, 2, minute) || !Expect(text, at, ':') ||
        !ReadDigits(text, at, 2, second)) {
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return false;
    }
    offsetMinutes = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int32_t sign = text[at] == '-' ? -1 : 1;
        ++at;
        int32_t offsetHours = 0, offsetMins = 0;
        if (!ReadDigits(text, at, 2, offsetHours) || !Expect(text, at, ':') ||
            !ReadDigits(text, at, 2, offsetMins) || offsetHours > 14 || offsetMins > 59) {
            return false;
        }
        offsetMinutes = sign * (offsetHours * 60 + offsetMins);
    } else {
        return false;
    }
    if (at != text.size()) {
        return false;
    }
    const int64_t localSeconds =
        DaysFromCivil(year, month, day) * 86400 + int64_t{hour} * 3600 + minute * 60 + second;
    utcMs = (localSeconds - int64_t{offsetMinutes} * 60) * 1000;
    return true;
}

void AppendDigits(std::string& out, int64_t value, int width) {
    std::string digits = std::to_string(value);
    if (digits.size() < static_cast<size_t>(width)) {
        out.append(static_cast<size_t>(width) - digits.size(), '0');
    }
    out += digits;
}

struct Tail {
    // Newest first.
    std::vector<HistorySample> Samples;
    // How many of them are older than the query's FromMs.
    size_t Older = 0;
};

// Walks `file` backwards from its end, one chunk at a time, until `need` samples older
// than the query's FromMs are seen or the file's start is reached.
Tail ReadTail(IHistoryFile& file, const HistoryQuery& query, size_t need) {
    Tail tail;
    const int64_t latest = query.NowMs + kFutureSlackMs;
    int64_t pos = file.Size();
    // The start of the line cut by the previous chunk's start: read later, before it.
    std::string carry;
    bool carryTooLong = false;
    bool lastLine = true;
    std::vector<char> chunk(kHistoryChunk);
    while (pos > 0 && tail.Older < need) {
        const int64_t start = std::max<int64_t>(0, pos - static_cast<int64_t>(kHistoryChunk));
        const auto length = static_cast<size_t>(pos - start);
        const size_t got = file.ReadAt(start, std::span<char>(chunk.data(), length));
        if (got != length) {
            break;  // the file shrank under us: what was read so far stands
        }
        std::string_view bytes(chunk.data(), length);
        std::string joined;
        if (!carry.empty()) {
            joined.reserve(length + carry.size());
            joined.append(bytes);
            joined += carry;
            bytes = joined;
        }
        size_t end = bytes.size();
        // Complete lines from the last one back; the part before the first line end is
        // complete only at the file's start.
        while (end > 0) {
            const size_t newline = bytes.rfind('\n', end - 1);
            const bool atFileStart = newline == std::string_view::npos && start == 0;
            if (newline == std::string_view::npos && !atFileStart) {
                break;
            }
            const size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
            const std::string_view line = bytes.substr(begin, end - begin);
            // The file's last line without its line end is still being written, and the
            // rest of a run too long for a line is garbage.
            const bool skip = lastLine || (carryTooLong && end == bytes.size());
            if (!skip) {
                if (auto sample = ParseHistoryLine(line); sample && sample->TimeMs <= latest) {
                    if (sample->TimeMs < query.FromMs) {
                        ++tail.Older;
                    }
                    tail.Samples.push_back(*sample);
                }
            }
            lastLine = false;
            carryTooLong = false;
            end = newline == std::string_view::npos ? 0 : newline;
        }
        if (end > 0) {
            const std::string_view partial = bytes.substr(0, end);
            if (carryTooLong || partial.size() > kLongestLine) {
                carry.clear();
                carryTooLong = true;
            } else {
                carry.assign(partial);
            }
        } else {
            carry.clear();
        }
        pos = start;
    }
    return tail;
}

}  // namespace

int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, int32_t& month, int32_t& day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int32_t>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int32_t>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

std::optional<HistorySample> ParseHistoryLine(std::string_view line) {
    if (line.starts_with("\xEF\xBB\xBF")) {
        line.remove_prefix(3);
    }
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    std::string_view fields[4];
    size_t count = 0;
    size_t begin = 0;
    while (true) {
        const size_t comma = line.find(',', begin);
        if (count == std::size(fields)) {
            return std::nullopt;
        }
        fields[count++] = line.substr(
            begin, comma == std::string_view::npos ? line.size() - begin : comma - begin);
        if (comma == std::string_view::npos) {
            break;
        }
        begin = comma + 1;
    }
    if (count != std::size(fields)) {
        return std::nullopt;
    }
    HistorySample sample;
    if (!ParseTime(fields[0], sample.TimeMs, sample.OffsetMinutes)) {
        return std::nullopt;
    }
    bool haveRoundTrip = false, haveStatus = false, haveTries = false;
    if (!ReadNumber(fields[1], sample.RoundTripMs, haveRoundTrip) ||
        !ReadNumber(fields[2], sample.Status, haveStatus) ||
        !ReadNumber(fields[3], sample.Tries, haveTries) || !haveStatus || !haveTries) {
        return std::nullopt;
    }
    sample.Answered = sample.Status == 0;
    // An answer has its round trip and a silence has none; anything else is no such line.
    if (haveRoundTrip != sample.Answered) {
        return std::nullopt;
    }
    return sample;
}

std::string HistorySampleLine(const HistorySample& sample) {
    const int64_t localSeconds = sample.TimeMs / 1000 + int64_t{sample.OffsetMinutes} * 60;
    const int64_t days = localSeconds >= 0 ? localSeconds / 86400 : (localSeconds - 86399) / 86400;
    const int64_t secondOfDay = localSeconds - days * 86400;
    int64_t year = 0;
    int32_t month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    std::string line;
    AppendDigits(line, year, 4);
    line += '-';
    AppendDigits(line, month, 2);
    line += '-';
    AppendDigits(line, day, 2);
    line += 'T';
    AppendDigits(line, secondOfDay / 3600, 2);
    line += ':';
    AppendDigits(line, secondOfDay / 60 % 60, 2);
    line += ':';
    AppendDigits(line, secondOfDay % 60, 2);
    const int32_t offset = sample.OffsetMinutes < 0 ? -sample.OffsetMinutes : sample.OffsetMinutes;
    line += sample.OffsetMinutes < 0 ? '-' : '+';
    AppendDigits(line, offset / 60, 2);
    line += ':';
    AppendDigits(line, offset % 60, 2);
    line += ',';
    if (sample.Answered) {
        line += std::to_string(sample.RoundTripMs);
    }
    line += ',' + std::to_string(sample.Status) + ',' + std::to_string(sample.Tries);
    return line;
}

namespace {

class PortHistoryFile final : public IHistoryFile {
public:
    explicit PortHistoryFile(std::unique_ptr<IReadableFile> file) : file_(std::move(file)) {}
    int64_t Size() override { return file_->Size(); }
    size_t ReadAt(int64_t offset, std::span<char> into) override {
        return file_->ReadAt(offset, into);
    }

private:
    std::unique_ptr<IReadableFile> file_;
};

}  // namespace

std::u16string HistoryRefusalText(ReadRefusal refusal, int32_t error) {
    switch (refusal) {
        case ReadRefusal::Link: return u"на месте файла стоит символическая ссылка";
        case ReadRefusal::NotRegular: return u"это не обычный файл";
        case ReadRefusal::FolderNotOwn:
            return u"каталог принадлежит другому пользователю или открыт другим для записи";
        case ReadRefusal::Missing: return u"файла нет";
        default: {
            std::u16string number;
            for (const char c : std::to_string(error)) {
                number += static_cast<char16_t>(c);
            }
            return u"ошибка " + number + u" (" + StandardErrorDescription(error) + u")";
        }
    }
}

std::unique_ptr<IHistoryFile> OpenHistoryFile(const std::u16string& path) {
    // The writer's rules: a FIFO planted at the path would hold the UI thread for good.
    ReadOpening opening = RequirePort(Platform().Files).OpenForReading(path);
    if (opening.File) {
        return std::make_unique<PortHistoryFile>(std::move(opening.File));
    }
    if (opening.Refusal == ReadRefusal::Missing) {
        return nullptr;
    }
    RaiseError(kErrPathFileAccess, u"History", HistoryRefusalText(opening.Refusal, opening.Error));
}

std::vector<HistorySample> ReadHistory(const std::u16string& path, const HistoryOpener& open,
                                       const HistoryQuery& query, std::u16string* unreadable) {
    const auto opened = [&](const std::u16string& name) -> std::unique_ptr<IHistoryFile> {
        try {
            return open(name);
        } catch (...) {
            if (unreadable != nullptr) {
                *unreadable += name + u": " + CurrentErrorRecord().Description + u"\n";
            }
            return nullptr;
        }
    };
    // One sample older than the span at least tells that the span is covered.
    const size_t need = std::max<size_t>(query.Before, 1);
    Tail tail;
    if (std::unique_ptr<IHistoryFile> file = opened(path)) {
        tail = ReadTail(*file, query, need);
    }
    if (tail.Older < need) {
        if (std::unique_ptr<IHistoryFile> older = opened(path + u".1")) {
            Tail before = ReadTail(*older, query, need - tail.Older);
            tail.Older += before.Older;
            tail.Samples.insert(tail.Samples.end(), before.Samples.begin(), before.Samples.end());
        }
    }
    std::vector<HistorySample> samples(tail.Samples.rbegin(), tail.Samples.rend());
    // A clock set back leaves lines out of order; the axis wants them in time order.
    std::stable_sort(
        samples.begin(), samples.end(),
        [](const HistorySample& a, const HistorySample& b) { return a.TimeMs < b.TimeMs; });
    const auto first = std::lower_bound(
        samples.begin(), samples.end(), query.FromMs,
        [](const HistorySample& sample, int64_t time) { return sample.TimeMs < time; });
    const auto keptBefore =
        std::min<size_t>(query.Before, static_cast<size_t>(first - samples.begin()));
    samples.erase(samples.begin(), first - static_cast<std::ptrdiff_t>(keptBefore));
    return samples;
}

}  // namespace tw
