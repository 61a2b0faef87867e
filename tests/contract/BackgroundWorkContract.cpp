// Work that throws, or a continuation that throws: either way the error is raised on the
// UI thread and reaches the top-level handler; the process is not ended from a worker.

#include "BackgroundWorkContract.h"

#include <gtest/gtest.h>

#include <atomic>

namespace tw::test {
namespace {

struct ThrowCase {
    const char* Name;
    bool WorkThrows;  // else the continuation throws
};

class BackgroundWorkContract : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(BackgroundWorkContract, ErrorIsRaisedOnTheUiThreadAndReachesTheTopLevelHandler) {
    std::unique_ptr<BackgroundWorkHarness> harness = MakeBackgroundWorkHarness();
    const bool workThrows = GetParam().WorkThrows;
    std::atomic<bool> worked{false};
    bool continued = false;
    harness->Work().Run(
        [&worked, workThrows] {
            worked = true;
            if (workThrows) {
                RaiseError(kErrSubscriptOutOfRange, u"CPing", u"Subscript out of range");
            }
        },
        [&continued, workThrows] {
            continued = true;
            if (!workThrows) {
                RaiseError(kErrSubscriptOutOfRange, u"frmTray", u"Subscript out of range");
            }
        });
    const std::optional<UncaughtError> error =
        harness->RunUntilUncaughtError(std::chrono::seconds(5));
    ASSERT_TRUE(error.has_value()) << "no error reached the top-level handler";
    EXPECT_TRUE(worked);
    EXPECT_EQ(error->Record.Number, kErrSubscriptOutOfRange);
    EXPECT_EQ(error->Record.Source, workThrows ? u"CPing" : u"frmTray");
    EXPECT_EQ(error->Record.Description, u"Subscript out of range");
    EXPECT_EQ(error->Thread, std::this_thread::get_id());
    // The continuation was written for work that succeeded: it never sees a failed one.
    EXPECT_EQ(continued, !workThrows);
}

INSTANTIATE_TEST_SUITE_P(Table, BackgroundWorkContract,
                         ::testing::Values(ThrowCase{"WorkThrows", true},
                                           ThrowCase{"ContinuationThrows", false}),
                         [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
}  // namespace tw::test
