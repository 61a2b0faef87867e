// The two clocks the sleep detection compares, seen from outside: in a time namespace
// whose monotonic and boot-time clocks are set forward by different amounts, the awake
// clock moves with the monotonic offset and the total clock with the boot-time one.

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "support/Probe.h"
#include "support/Subprocess.h"

namespace tw::test {
namespace {

constexpr long long kSecond = 1000000000;

long long Now(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * kSecond + now.tv_nsec;
}

TEST(SleepClocks, AwakeIsTheMonotonicClockAndTotalTheBootTimeClock) {
    TW_REQUIRE_ROOT();
    if (!std::filesystem::exists("/proc/self/ns/time")) {
        GTEST_SKIP() << "this kernel has no time namespaces";
    }
    constexpr long long kMonotonicAhead = 1000;  // seconds
    constexpr long long kBootTimeAhead = 5000;
    const long long monotonicBefore = Now(CLOCK_MONOTONIC);
    const long long bootBefore = Now(CLOCK_BOOTTIME);
    const RunResult run =
        RunProgram({"unshare", "--time", "--monotonic", std::to_string(kMonotonicAhead),
                    "--boottime", std::to_string(kBootTimeAhead), "--fork", ProbePath(), "clocks"},
                   30);
    const long long monotonicAfter = Now(CLOCK_MONOTONIC);
    const long long bootAfter = Now(CLOCK_BOOTTIME);
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    long long awake = 0;
    long long total = 0;
    ASSERT_EQ(std::sscanf(run.Out.c_str(), "awake=%lld total=%lld", &awake, &total), 2) << run.Out;

    awake -= kMonotonicAhead * kSecond;
    total -= kBootTimeAhead * kSecond;
    EXPECT_GE(awake, monotonicBefore);
    EXPECT_LE(awake, monotonicAfter);
    EXPECT_GE(total, bootBefore);
    EXPECT_LE(total, bootAfter);
}

}  // namespace
}  // namespace tw::test
