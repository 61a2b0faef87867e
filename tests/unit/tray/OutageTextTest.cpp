// The line a back-online popup carries: how long the host was away, and since when.

#include <gtest/gtest.h>

#include "platform/Utf.h"
#include "tray/OutageText.h"

namespace tw::test {
namespace {

ZonedTime At(int16_t day, int16_t hour, int16_t minute, int16_t second, int32_t offset = 180) {
    return {{2027, 1, 0, day, hour, minute, second, 0}, offset};
}

TEST(OutageLine, SaysTheLengthInItsTwoLargestUnitsAndTheStartInLocalTime) {
    const struct {
        ZonedTime Since, Now;
        const char* Expected;
    } rows[] = {
        {At(3, 3, 12, 5), At(3, 3, 12, 12), "Не отвечал 7 с, с 03:12:05"},
        {At(3, 3, 12, 5), At(3, 3, 12, 5), "Не отвечал 0 с, с 03:12:05"},
        {At(3, 3, 12, 5), At(3, 3, 13, 4), "Не отвечал 59 с, с 03:12:05"},
        {At(3, 3, 12, 5), At(3, 3, 13, 5), "Не отвечал 1 мин, с 03:12:05"},
        {At(3, 3, 12, 5), At(3, 3, 14, 6), "Не отвечал 2 мин 1 с, с 03:12:05"},
        {At(3, 3, 12, 5), At(3, 4, 12, 4), "Не отвечал 59 мин 59 с, с 03:12:05"},
        {At(3, 3, 12, 5), At(3, 5, 12, 6), "Не отвечал 2 ч, с 03:12:05"},
        {At(3, 3, 12, 5), At(3, 5, 15, 5), "Не отвечал 2 ч 3 мин, с 03:12:05"},
        // Another day: its date too.
        {At(2, 23, 59, 58), At(3, 0, 0, 3), "Не отвечал 5 с, с 02.01 23:59:58"},
        {At(1, 3, 0, 0), At(3, 9, 0, 0), "Не отвечал 2 сут 6 ч, с 01.01 03:00:00"},
        // The length is between the moments, whatever the zone did meanwhile.
        {At(3, 3, 0, 0, 180), At(3, 2, 0, 30, 120), "Не отвечал 30 с, с 03:00:00"},
        // A clock set back says no time at all rather than a negative one.
        {At(3, 3, 12, 5), At(3, 3, 11, 0), "Не отвечал 0 с, с 03:12:05"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Utf16ToUtf8(OutageLine(row.Since, row.Now)), row.Expected);
    }
}

}  // namespace
}  // namespace tw::test
