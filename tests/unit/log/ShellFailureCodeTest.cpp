// The shell code a failed extended shell call is reported with.

#include <gtest/gtest.h>

#include "log/ErrorInfo.h"
#include "platform/Shell.h"
#include "platform/Utf.h"

namespace tw::test {
namespace {

struct FailureCase {
    int32_t InstApp;
    uint32_t SystemError;
    int32_t Expected;
};

class ShellFailureCodes : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ShellFailureCodes, ComeFromTheShellOrElseTheSystemError) {
    EXPECT_EQ(ShellFailureCode(GetParam().InstApp, GetParam().SystemError), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShellFailureCodes,
    ::testing::Values(
        // The shell's own code wins over the system error.
        FailureCase{kSeErrFileNotFound, 5, kSeErrFileNotFound},
        FailureCase{kSeErrDllNotFound, 0, kSeErrDllNotFound},
        FailureCase{kSeErrNoAssoc, 1155, kSeErrNoAssoc},
        // No shell code (0, or a value above 32): from the system error.
        FailureCase{0, 0, kSeErrNoAssoc}, FailureCase{42, 0, kSeErrNoAssoc},
        FailureCase{0, 2, kSeErrFileNotFound}, FailureCase{0, 3, kSeErrPathNotFound},
        FailureCase{0, 5, kSeErrAccessDenied}, FailureCase{0, 8, kSeErrOutOfMemory},
        FailureCase{0, 14, kSeErrOutOfMemory}, FailureCase{0, 32, kSeErrShare},
        FailureCase{0, 1155, kSeErrNoAssoc}, FailureCase{0, 1156, kSeErrDdeFail},
        FailureCase{0, 1157, kSeErrDllNotFound},
        // Anything else keeps its number, shown as "Error code: N".
        FailureCase{0, 1223, 1223}, FailureCase{-1, 87, 87}));

TEST(ShellFailureCode, FailureWithoutAnyErrorReadsAsNoAssociatedProgram) {
    EXPECT_EQ(Utf16ToUtf8(ShellErrorText(ShellFailureCode(0, 0))),
              "File association not available");
}

}  // namespace
}  // namespace tw::test
