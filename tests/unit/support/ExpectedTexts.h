#pragma once
// The tooltip, balloon and log texts the program shows, built here from their parts for
// the tests to compare with. They are written out apart from the program's own
// formatting on purpose: a fault in how the program puts a text together must show as a
// difference, so nothing here calls the code under test.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw::test {

// --- the tooltip and the status lines ---------------------------------------------------

// Between the tooltip's lines (and before the loss line).
inline constexpr char kTipSeparator[] = "\r\n";
// The status before the first poll ends.
inline constexpr char kUnknownStatus[] = "Неизвестно";
// The status while the name does not resolve.
inline constexpr char kResolvingStatus[] = "Trying to resolve...";
// The loss line before the first counted poll.
inline constexpr char kNoLossData[] = "Потери: нет данных";

// "RTT: 3 ms, TR: 1": the round trip of an answered poll and the tries it took.
inline std::string ExpectedRttStatus(int64_t roundTripMs, int64_t tries) {
    return "RTT: " + std::to_string(roundTripMs) + " ms, TR: " + std::to_string(tries);
}

// "Err: 11010, TR: 2": the IP_STATUS code of an unanswered poll and its tries.
inline std::string ExpectedErrStatus(int64_t code, int64_t tries) {
    return "Err: " + std::to_string(code) + ", TR: " + std::to_string(tries);
}

// "Потери: 100% из 3": loss over `polls` polls, none of them answered.
inline std::string ExpectedLossLine(int64_t percent, int64_t polls) {
    return "Потери: " + std::to_string(percent) + "% из " + std::to_string(polls);
}

// "Потери: 5% из 20, 3/4/9 мс": loss, polls and the minimum, average and maximum round trip.
inline std::string ExpectedLossLine(int64_t percent, int64_t polls, int64_t minMs, int64_t avgMs,
                                    int64_t maxMs) {
    return ExpectedLossLine(percent, polls) + ", " + std::to_string(minMs) + "/" +
           std::to_string(avgMs) + "/" + std::to_string(maxMs) + " мс";
}

// The address line above the status line, as the tooltip shows them.
inline std::string ExpectedTooltip(std::string_view address, std::string_view status) {
    return std::string(address) + kTipSeparator + std::string(status);
}

// With /Stats: the loss line below the two.
inline std::string ExpectedTooltip(std::string_view address, std::string_view status,
                                   std::string_view lossLine) {
    return ExpectedTooltip(address, status) + kTipSeparator + std::string(lossLine);
}

// --- balloons ---------------------------------------------------------------------------

inline constexpr char kOfflineTitle[] = "Пингуемый хост не доступен";
inline constexpr char kOnlineTitle[] = "Пингуемый хост снова на связи";
inline constexpr char kDegradedTitle[] = "Пингуемый хост отвечает с задержкой или потерями";
inline constexpr char kNormalAgainTitle[] = "Пингуемый хост снова отвечает нормально";

// A balloon's text: "Адрес: gateway [192.168.0.1]".
inline std::string ExpectedBalloonText(std::string_view shownAddress) {
    return "Адрес: " + std::string(shownAddress);
}

// The line a back-online popup adds under the address: "Не отвечал 7 с, с 03:12:05".
inline std::string ExpectedOutageLine(std::string_view length, std::string_view since) {
    return "Не отвечал " + std::string(length) + ", с " + std::string(since);
}

// The text of a popup that follows an outage: the address, then the outage.
inline std::string ExpectedBalloonText(std::string_view shownAddress, std::string_view length,
                                       std::string_view since) {
    return ExpectedBalloonText(shownAddress) + "\r\n" + ExpectedOutageLine(length, since);
}

// --- the log ----------------------------------------------------------------------------

inline constexpr char kFirstOnlineLine[] = "Пингуемый хост на связи.";
inline constexpr char kOfflineLine[] = "Пингуемый хост не доступен.";
inline constexpr char kOnlineAgainLine[] = "Пингуемый хост снова на связи.";
inline constexpr char kDegradedLine[] = "Пингуемый хост отвечает с задержкой или потерями.";
inline constexpr char kNormalAgainLine[] = "Пингуемый хост снова отвечает нормально.";
inline constexpr char kUnresolvedLine[] = "Не удаётся разрешить адрес хоста.";
inline constexpr char kDelimiterLine[] = "---------- ~ ----------";
// The program's title and version as the start line names them.
inline constexpr char kProgramTitle[] = "Talvek - Tarnwell watch";
inline constexpr char kLogVersion[] = "1.5.38";

// "Пингуем адрес: gateway [192.168.0.1]", the line after the first resolved poll.
inline std::string ExpectedAddressLine(std::string_view shownAddress) {
    return "Пингуем адрес: " + std::string(shownAddress);
}

inline constexpr char kStartVerb[] = "Стартуем";
// The start line's first word where the log is asked for English.
inline constexpr char kStartVerbEnglish[] = "Starting";

// "Стартуем Talvek - Tarnwell watch 1.5.38...", the log's first line.
inline std::string ExpectedStartLine(std::string_view verb = kStartVerb) {
    return std::string(verb) + " " + kProgramTitle + " " + kLogVersion + "...";
}

namespace detail {
inline std::string TwoDigits(int value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
           static_cast<char>('0' + value % 10);
}
}  // namespace detail

// The time stamp before every log line, "[hh:mm:ss] [dd.mm.yyyy] ".
inline std::string ExpectedStamp(int year, int month, int day, int hour, int minute, int second) {
    using detail::TwoDigits;
    return "[" + TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second) + "] [" +
           TwoDigits(day) + "." + TwoDigits(month) + "." + TwoDigits(year / 100) +
           TwoDigits(year % 100) + "] ";
}

// The same stamp at any moment, for std::regex (ECMAScript).
inline constexpr char kStampPattern[] = R"(\[\d\d:\d\d:\d\d\] \[\d\d\.\d\d\.\d{4}\] )";

// `text` quoted for std::regex, so a pattern can hold a whole expected line.
inline std::string RegexQuoted(std::string_view text) {
    std::string quoted;
    for (const char c : text) {
        if (std::string_view(R"(\^$.|?*+()[]{}-)").find(c) != std::string_view::npos) {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted;
}

// One line of the log file: its stamp, its text and the CR LF that ends it.
inline std::string ExpectedLogLine(std::string_view stamp, std::string_view text) {
    return std::string(stamp) + std::string(text) + "\r\n";
}

// --- UTF-16 -----------------------------------------------------------------------------

// The UTF-16 form of a UTF-8 text, for what the program holds as UTF-16. Decoded here,
// so the comparison does not lean on the program's own conversion either.
inline std::u16string U16(std::string_view utf8) {
    std::u16string result;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (code >> 10));
            result += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            result += static_cast<char16_t>(code);
        }
        i += length;
    }
    return result;
}

}  // namespace tw::test
