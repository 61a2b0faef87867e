/*
 * Builds one line of Russian text from the two moments that bound an outage. The length comes from
 * the UTC values of both, so a shift of the local offset in between does not distort it, while the
 * start time and the test for another day use the local fields.
 */
#include "tray/OutageText.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/Utf.h"
#include "tray/History.h"

namespace tw {

namespace {

std::u16string TwoDigits(int32_t value) {
    std::u16string text = DecimalText(value);
    return text.size() < 2 ? u"0" + text : text;
}

std::u16string Length(int64_t seconds) {
    struct Unit {
        int64_t Seconds;
        const char16_t* Name;
    };
    constexpr std::array<Unit, 4> kUnits{{{86400, u"сут"}, {3600, u"ч"}, {60, u"мин"}, {1, u"с"}}};
    size_t largest = 0;
    // Stops at the largest unit that fits, or at seconds, so 0 still gives "0 с".
    while (largest + 1 < kUnits.size() && seconds < kUnits[largest].Seconds) {
        ++largest;
    }
    const Unit& unit = kUnits[largest];
    std::u16string text = DecimalText(seconds / unit.Seconds) + u' ' + unit.Name;
    // The next unit down only where it says something: "2 ч", not "2 ч 0 мин".
    if (largest + 1 < kUnits.size()) {
        const Unit& next = kUnits[largest + 1];
        // Whatever is below the second unit is dropped: 3725 gives "1 ч 2 мин", and 86405 gives
        // just "1 сут".
        const int64_t rest = seconds % unit.Seconds / next.Seconds;
        if (rest != 0) {
            text += u' ' + DecimalText(rest) + u' ' + next.Name;
        }
    }
    return text;
}

}  // namespace

std::u16string OutageLine(const ZonedTime& since, const ZonedTime& now) {
    const int64_t seconds =
        std::max<int64_t>(0, (UtcMilliseconds(now) - UtcMilliseconds(since)) / 1000);
    const SystemTime& t = since.Local;
    std::u16string start;
    if (t.Year != now.Local.Year || t.Month != now.Local.Month || t.Day != now.Local.Day) {
        start = TwoDigits(t.Day) + u'.' + TwoDigits(t.Month) + u' ';
    }
    start += TwoDigits(t.Hour) + u':' + TwoDigits(t.Minute) + u':' + TwoDigits(t.Second);
    return u"Не отвечал " + Length(seconds) + u", с " + start;
}

}  // namespace tw
