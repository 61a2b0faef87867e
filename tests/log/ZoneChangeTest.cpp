// Local times follow a change of the time zone while the program runs: the zone's file
// replaced or rewritten under TZ, as a test on a desktop would see it in the log's lines.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "RealLogTest.h"
#include "platform/posix/PosixClock.h"

namespace tw::test {
namespace {

// Checks that the UTC offset the posix clock reports follows the zone's file while the process
// runs. Two tests copy a real zone to a path that TZ leads to, read the offset, change the file
// with TZ untouched and read again; the third measures what this following costs per conversion.
// The first reading matters as much as the second: it makes the process load the old zone, without
// which the new one could be found simply by loading it for the first time.
constexpr char kZones[] = "/usr/share/zoneinfo/";

class ZoneChangeTest : public RealLogTest {
protected:
    // A new clock for each reading, so nothing kept in a clock object can carry the offset from
    // one reading to the next.
    int32_t OffsetNow() { return posix::PosixClock().ZonedNow().UtcOffsetMinutes; }
};

TEST_F(ZoneChangeTest, TheNextTimeAfterTheZonesFileChangedHasTheNewOffset) {
    if (!std::filesystem::exists(std::string(kZones) + "Asia/Tokyo")) {
        GTEST_SKIP() << "no zone files here";
    }
    const std::string zone = scratch + "/zone";
    struct Case {
        const char* Name;
        std::string Tz;
        bool InPlace;  // rewritten in its file, else a new file renamed over it
    };
    const Case cases[] = {
        {"TZ names the file, replaced", zone, false},
        {"TZ with a colon, replaced", ":" + zone, false},
        {"TZ names the file, rewritten in place", zone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // All cases share this path, and copy_file fails on an existing file unless told to
        // overwrite it.
        std::filesystem::copy_file(std::string(kZones) + "Europe/Moscow", zone,
                                   std::filesystem::copy_options::overwrite_existing);
        ScopedEnv tz("TZ", c.Tz.c_str());
        EXPECT_EQ(OffsetNow(), 180);
        const std::string tokyo = ReadAll(std::string(kZones) + "Asia/Tokyo");
        if (c.InPlace) {
            // The path keeps its file here, and only the contents change.
            WriteAll(zone, tokyo);
        } else {
            // Written beside the zone and renamed over it, so the path leads to a different file
            // and is never seen half written.
            WriteAll(zone + ".new", tokyo);
            std::filesystem::rename(zone + ".new", zone);
        }
        // Tokyo is nine hours ahead of UTC: 9 * 60 = 540 minutes, against Moscow's 3 * 60 = 180.
        EXPECT_EQ(OffsetNow(), 540);
        // And back, as the next change would be.
        std::filesystem::copy_file(std::string(kZones) + "Europe/Moscow", zone + ".new",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(zone + ".new", zone);
        EXPECT_EQ(OffsetNow(), 180);
    }
}

TEST_F(ZoneChangeTest, AZoneNamedRelativeToTheZoneFolderFollowsTZDIR) {
    if (!std::filesystem::exists(std::string(kZones) + "Asia/Tokyo")) {
        GTEST_SKIP() << "no zone files here";
    }
    const std::string dir = scratch + "/zones";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::string(kZones) + "Asia/Tokyo", dir + "/Here");
    // "Here" exists only in this folder, so the right offset proves that TZDIR was used.
    ScopedEnv tzdir("TZDIR", dir.c_str());
    ScopedEnv tz("TZ", "Here");
    EXPECT_EQ(OffsetNow(), 540);
    WriteAll(dir + "/Here.new", ReadAll(std::string(kZones) + "America/Sao_Paulo"));
    std::filesystem::rename(dir + "/Here.new", dir + "/Here");
    // West of UTC the minutes are negative: -3 * 60.
    EXPECT_EQ(OffsetNow(), -180);
}

TEST_F(ZoneChangeTest, FollowingTheZoneCostsLittleBesideTheConversion) {
    ScopedEnv tz("TZ", (std::string(kZones) + "Europe/Moscow").c_str());
    constexpr int kRounds = 20000;
    const timespec instant{1767225600, 0};
    // Gives the mean microseconds per call: 100 ms for the 20000 rounds would be 5.
    const auto time = [&](auto&& convert) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i) {
            convert();
        }
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                   .count() /
               kRounds;
    };
    // POSIX does not require localtime_r to look at TZ again, so this loop stands for the
    // conversion alone.
    const double bare = time([&] {
        tm local{};
        localtime_r(&instant.tv_sec, &local);
    });
    const double followed = time([&] { posix::ZonedTimeAt(instant); });
    // Both figures are recorded, but only the followed one is judged, against a fixed limit and
    // not as a ratio to the bare one.
    RecordProperty("bare_us", std::to_string(bare));
    RecordProperty("followed_us", std::to_string(followed));
    std::printf("localtime_r %.3f us, with the zone followed %.3f us\n", bare, followed);
    // A stat a call: microseconds, against a poll's write of some hundred.
    EXPECT_LT(followed, 50.0);
}

}  // namespace
}  // namespace tw::test
