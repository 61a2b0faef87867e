// Opening the log file and the log folder through the shell.

#include "log/LogTest.h"
#include "log/modLogging.h"
#include "platform/Utf.h"

namespace tw::test {
namespace {

using OpenLogTest = LogTest;

// ActiveWindowHandle gets a value of its own, so the Owner check below proves that the handle is
// read from the shell and not left at zero.
TEST_F(OpenLogTest, LogFileIsOpenedAsTextWithTheExtendedCall) {
    fakes.Shell->ActiveWindowHandle = 4242;
    csLog& log = LogIn(folder);
    log.OpenInApp();
    // ASSERT stops the test here when nothing was recorded, because the next line takes a
    // reference to element 0.
    ASSERT_EQ(fakes.Shell->ExecutedEx.size(), 1u);
    const ShellExecuteInfo& info = fakes.Shell->ExecutedEx[0];
    EXPECT_EQ(info.Mask, 1089u);
    EXPECT_EQ(info.Owner, 4242);
    EXPECT_EQ(info.Verb, u"open");
    EXPECT_EQ(info.File, log.FileName());
    EXPECT_EQ(info.Show, 10);
    EXPECT_EQ(info.Class, u".txt");
    // ExecutedEx records the extended calls and Executed the plain ones, so a fallback to the
    // plain call after the extended one would show up here.
    EXPECT_TRUE(fakes.Shell->Executed.empty());
}

struct OpenFailure {
    int32_t Code;
    const char* Text;
};

// TEST_P needs a fixture that carries the parameter, so the log set-up of LogTest is combined with
// WithParamInterface here.
class OpenInAppFailures : public LogTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenInAppFailures, AreReportedWithTheCodesTextAndShownInAnErrorBox) {
    csLog& log = LogIn(folder);
    // The outcome must be in place before OpenInApp() runs. The pair holds the success flag and
    // the code whose text is expected in the message.
    fakes.Shell->ExecuteExOutcome = {false, GetParam().Code};
    ::testing::internal::CaptureStderr();
    log.OpenInApp();
    // Taking the captured text also ends the capture. It has to happen before the checks, or their
    // own output could be swallowed.
    const std::string debug = ::testing::internal::GetCapturedStderr();
    const std::string message =
        U8(log.FileName()) +
        "\r\n\r\nНе удаётся открыть файл с сообщениями в ассоциированной программе (" +
        GetParam().Text + ").";
    EXPECT_EQ(debug, "csLog::OpenLogFileInApp() ==> " + message + "\n");
    // The error log may hold more than the message, so this looks for it as a part, while stderr
    // above must match as a whole.
    EXPECT_NE(SupportErrorLog().find(message), std::string::npos);
    ASSERT_EQ(fakes.MessageBox->Shown.size(), 1u);
    EXPECT_EQ(U8(fakes.MessageBox->Shown[0].Text), message);
    EXPECT_EQ(fakes.MessageBox->Shown[0].Icon, MessageIcon::Error);
}

// Codes with a text of their own show that text. For 0 and 1234 the number itself is shown, so the
// message ends in "(Error code: 1234).".
INSTANTIATE_TEST_SUITE_P(Table, OpenInAppFailures,
                         ::testing::Values(OpenFailure{2, "File not found"},
                                           OpenFailure{3, "Path not found"},
                                           OpenFailure{5, "Access denied"},
                                           OpenFailure{27,
                                                       "File association information not "
                                                       "complete"},
                                           OpenFailure{31, "File association not available"},
                                           OpenFailure{0, "Error code: 0"},
                                           OpenFailure{1234, "Error code: 1234"}));

// No outcome is set here, so the fake's default must count as success for all three outputs to
// stay empty.
TEST_F(OpenLogTest, SuccessfulOpeningReportsNothing) {
    csLog& log = LogIn(folder);
    ::testing::internal::CaptureStderr();
    log.OpenInApp();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(SupportErrorLog(), "");
    EXPECT_TRUE(fakes.MessageBox->Shown.empty());
}

TEST_F(OpenLogTest, LogsFolderIsOpenedWithThePlainCall) {
    fakes.Shell->ActiveWindowHandle = 7;
    // The returned log is not needed; the call matters because it sets up logging in the folder
    // that OpenLogsFolder() then opens.
    LogIn(folder);
    OpenLogsFolder();
    ASSERT_EQ(fakes.Shell->Executed.size(), 1u);
    const FakeShell::Call& call = fakes.Shell->Executed[0];
    EXPECT_EQ(call.Owner, 7);
    EXPECT_EQ(call.Verb, u"open");
    EXPECT_EQ(call.File, Folder16());
    EXPECT_EQ(call.Parameters, u"");
    EXPECT_EQ(call.Directory, u"");
    EXPECT_EQ(call.Show, 10);
    EXPECT_TRUE(fakes.MessageBox->Shown.empty());
}

TEST_F(OpenLogTest, LogsFolderFailureShowsTheErrorBox) {
    LogIn(folder);
    // Results up to 32 count as failure, including 0 and negative ones. The list holds the upper
    // limit 32 and values below it, and 33 after the loop is the lowest success.
    for (int32_t result : {32, 31, 2, 0, -1}) {
        // Boxes from the round before would add up, so the list is emptied to let the size check
        // count this call alone.
        fakes.MessageBox->Shown.clear();
        fakes.Shell->ExecuteResult = result;
        OpenLogsFolder();
        ASSERT_EQ(fakes.MessageBox->Shown.size(), 1u) << result;
        EXPECT_EQ(U8(fakes.MessageBox->Shown[0].Text),
                  folder + "\r\n\r\nНе удалось открыть каталог журналов.");
        EXPECT_EQ(fakes.MessageBox->Shown[0].Icon, MessageIcon::Error);
    }
    fakes.MessageBox->Shown.clear();
    fakes.Shell->ExecuteResult = 33;
    OpenLogsFolder();
    EXPECT_TRUE(fakes.MessageBox->Shown.empty());
}

}  // namespace
}  // namespace tw::test
