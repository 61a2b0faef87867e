/*
 * Reads a number in one pass from left to right: blanks, sign, whole digits, fraction. The
 * magnitude is rounded first, then signed, then checked against the range. Text left unread at the
 * end makes the whole input invalid.
 */
#include "startup/NumberConversion.h"

#include <limits>

namespace tw {

namespace {
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
}  // namespace

std::optional<int32_t> TextToLong(const std::u16string& text) {
    size_t i = 0;
    size_t end = text.size();
    while (i < end && IsBlank(text[i])) {
        ++i;
    }
    while (end > i && IsBlank(text[end - 1])) {
        --end;
    }
    bool negative = false;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Magnitude, capped just above the range so long inputs cannot overflow it.
    constexpr int64_t kCap = int64_t{1} << 32;
    int64_t whole = 0;
    size_t digits = 0;
    for (; i < end && IsDigit(text[i]); ++i, ++digits) {
        whole = whole * 10 + (text[i] - u'0');
        if (whole > kCap) {
            whole = kCap;
        }
    }
    // The fraction decides the rounding: below, exactly or above one half.
    int fractionVsHalf = -1;
    size_t fractionDigits = 0;
    if (i < end && (text[i] == u'.' || text[i] == u',')) {
        ++i;
        bool first = true;
        bool restNonZero = false;
        int firstDigit = 0;
        for (; i < end && IsDigit(text[i]); ++i, ++fractionDigits) {
            if (first) {
                firstDigit = text[i] - u'0';
                first = false;
            } else if (text[i] != u'0') {
                // Trailing zeros keep an exact half: 2.50 is a tie, 2.501 lies above it.
                restNonZero = true;
            }
        }
        if (fractionDigits > 0) {
            fractionVsHalf = firstDigit > 5 || (firstDigit == 5 && restNonZero) ? 1
                             : firstDigit == 5                                  ? 0
                                                                                : -1;
        }
    }
    // One digit on either side is enough: "5." gives 5 and ".5" gives 0, but "-", "." and "1e3"
    // give nothing.
    if (i != end || digits + fractionDigits == 0) {
        return std::nullopt;
    }
    // A tie moves only an odd number: 2.5 gives 2, 3.5 gives 4, -3.5 gives -4.
    if (fractionVsHalf > 0 || (fractionVsHalf == 0 && (whole % 2) != 0)) {
        ++whole;
    }
    const int64_t value = negative ? -whole : whole;
    // Rounding can cross the limit: 2147483647.5 becomes 2147483648 and is refused, while
    // -2147483648.5 ties to the even -2147483648 and passes.
    if (value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

}  // namespace tw
