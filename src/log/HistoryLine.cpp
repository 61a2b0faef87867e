/*
 * Turns a finished poll into a line of the history file and such a line back into a row. Both
 * directions go through day counts: writing adds the offset to the UTC time and splits the local
 * seconds into date and clock, while reading checks each field, counts the days and takes the
 * offset off again. The line holds whole seconds, so the milliseconds of a row do not survive
 * being written and read back.
 */
#include "log/HistoryLine.h"

#include <charconv>
#include <iterator>

#include "log/csLog.h"
#include "platform/Utf.h"

namespace tw {

namespace {

const std::string& LineEnd() {
    static const std::string end = Utf16ToUtf8(csLog::kLineEnd);
    return end;
}

// A number with zeros before it up to `width` digits, as %0*d writes the fields of a time,
// none of which is negative. A line is made at every poll, and printf costs ten times as
// much.
void AppendNumber(std::string& out, int64_t value, size_t width = 0) {
    char digits[24];
    const char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    const size_t count = static_cast<size_t>(end - digits);
    if (count < width) {
        out.append(width - count, '0');
    }
    out.append(digits, count);
}

int64_t FloorDivide(int64_t value, int64_t by) {
    // Division rounds towards zero, which is one too high for a negative value with a remainder:
    // -1 / 1000 gives 0, and as 0 * 1000 > -1 the result becomes -1. `by` must be positive.
    const int64_t quotient = value / by;
    return quotient * by > value ? quotient - 1 : quotient;
}

void AppendHistoryTime(std::string& out, int64_t utcMs, int32_t offsetMinutes) {
    // The line has whole seconds: the milliseconds of the local time are dropped.
    const int64_t localSeconds = FloorDivide(utcMs + int64_t{offsetMinutes} * 60000, 1000);
    const int64_t days = FloorDivide(localSeconds, 86400);
    // Never negative, because the days were rounded down: local second -1 is day -1 and second
    // 86399, written as 1969-12-31T23:59:59.
    const int64_t secondOfDay = localSeconds - days * 86400;
    int64_t year = 0;
    int32_t month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    // The sign is written apart from the digits; dividing -210 itself would give -3 and -30, where
    // the line needs "-03:30".
    const int32_t offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    AppendNumber(out, year, 4);
    out += '-';
    AppendNumber(out, month, 2);
    out += '-';
    AppendNumber(out, day, 2);
    out += 'T';
    AppendNumber(out, secondOfDay / 3600, 2);
    out += ':';
    AppendNumber(out, secondOfDay / 60 % 60, 2);
    out += ':';
    AppendNumber(out, secondOfDay % 60, 2);
    out += offsetMinutes < 0 ? '-' : '+';
    AppendNumber(out, offset / 60, 2);
    out += ':';
    AppendNumber(out, offset % 60, 2);
}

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
    // Nine digits reach 999999999 and so fit an int32_t; ten could overflow.
    if (field.size() > 9) {
        return false;
    }
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars takes a leading minus, so "-5" has to be refused by its first character; the end
    // check refuses "12x".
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
    // The month's range is tested before DaysInMonth, which indexes its table by month - 1 without
    // a check.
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
    // 10:15:03 at +03:00 becomes 07:15:03 UTC: an offset east of UTC is subtracted.
    utcMs = (localSeconds - int64_t{offsetMinutes} * 60) * 1000;
    return true;
}

}  // namespace

int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at its end, where it shifts no other month.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // March is month 0 here. Five months from March have 153 days, and the rounding spreads them
    // as 31, 30, 31, 30, 31; 1 January gives (153 * 10 + 2) / 5 + 1 - 1 = 306.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01: the
    // latter gives 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, int32_t& month, int32_t& day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // The leap days are taken out before dividing by 365, so the last day of a leap year stays in
    // it: day 1460 gives (1460 - 1) / 365 = 3, not 4.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverse of the month formula in DaysFromCivil: day 306 gives 1532 / 153 = 10, which is
    // January, and 306 - 306 + 1 = 1 as the day.
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int32_t>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int32_t>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

int64_t UtcMilliseconds(const ZonedTime& moment) {
    const SystemTime& t = moment.Local;
    const int64_t localMinutes =
        (DaysFromCivil(t.Year, t.Month, t.Day) * 24 + t.Hour) * 60 + t.Minute;
    return (localMinutes - moment.UtcOffsetMinutes) * 60000 + t.Second * 1000LL + t.Milliseconds;
}

HistoryRow HistoryRowAt(const ZonedTime& time, std::optional<int32_t> roundTripMs, int32_t status,
                        int32_t tries) {
    return {UtcMilliseconds(time),
            time.UtcOffsetMinutes,
            roundTripMs.has_value(),
            roundTripMs.value_or(0),
            status,
            tries};
}

std::string HistoryTime(int64_t utcMs, int32_t offsetMinutes) {
    std::string text;
    AppendHistoryTime(text, utcMs, offsetMinutes);
    return text;
}

std::string HistoryLine(const HistoryRow& row) {
    std::string line;
    line.reserve(48);
    AppendHistoryTime(line, row.TimeMs, row.OffsetMinutes);
    line += ',';
    if (row.Answered) {
        AppendNumber(line, row.RoundTripMs);
    }
    line += ',';
    AppendNumber(line, row.Status);
    line += ',';
    AppendNumber(line, row.Tries);
    return line += LineEnd();
}

std::optional<HistoryRow> ParseHistoryLine(std::string_view line) {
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
        // Tested before storing, so a line with a fourth comma is refused instead of writing past
        // the array.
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
    HistoryRow row;
    if (!ParseTime(fields[0], row.TimeMs, row.OffsetMinutes)) {
        return std::nullopt;
    }
    bool haveRoundTrip = false, haveStatus = false, haveTries = false;
    // An empty field passes ReadNumber, so a missing status or tries is caught by its flag, while
    // an empty round trip leaves 0 and is judged below.
    if (!ReadNumber(fields[1], row.RoundTripMs, haveRoundTrip) ||
        !ReadNumber(fields[2], row.Status, haveStatus) ||
        !ReadNumber(fields[3], row.Tries, haveTries) || !haveStatus || !haveTries) {
        return std::nullopt;
    }
    row.Answered = row.Status == 0;
    // An answer has its round trip and a silence has none; anything else is no such line.
    if (haveRoundTrip != row.Answered) {
        return std::nullopt;
    }
    return row;
}

}  // namespace tw
