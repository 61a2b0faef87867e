// Lines into the buffer, the buffer into the file, and the reports of failed writes.

#include "log/LogTest.h"
#include "platform/Utf.h"

namespace tw::test {
namespace {

using LogBufferTest = LogTest;

// Only the pair CR LF ends a line. The first event holds two texts with an empty piece between and
// after them, and gives two lines; events with nothing but separators leave the buffer as it was.
TEST_F(LogBufferTest, EventTextIsSplitOnlyAtCrLfAndEmptyPiecesAreSkipped) {
    csLog& log = LogIn(folder);
    log.MaxBufferSize(0);
    log.LogEvent(u"first\r\n\r\nsecond\r\n");
    EXPECT_EQ(U8(log.Buffer()), Line("first") + Line("second"));
    log.LogEvent(u"");
    log.LogEvent(u"\r\n\r\n");
    EXPECT_EQ(U8(log.Buffer()), Line("first") + Line("second"));
    // A CR or LF alone, and the pair in reverse order at the end, belong to the text, so this
    // whole event is one line under one stamp.
    log.LogEvent(u"lone\rcr\nand lf\n\r");
    EXPECT_EQ(U8(log.Buffer()), Line("first") + Line("second") + Line("lone\rcr\nand lf\n\r"));
}

TEST_F(LogBufferTest, EachLineReadsTheClockAgain) {
    class TickingClock final : public IClock {
    public:
        SystemTime LocalNow() override {
            SystemTime t{2015, 3, 6, 7, 9, 5, 0, 0};
            // The post-increment makes the first read second 0, the next 1, then 2. A single read
            // for the whole event would stamp all three lines with 0, and an extra read between
            // lines would leave a gap.
            t.Second = static_cast<int16_t>(reads++);
            return t;
        }
        ZonedTime ZonedNow() override { return {LocalNow(), 0}; }
        int reads = 0;
    };
    csLog& log = LogIn(folder);
    log.MaxBufferSize(0);
    // The ticking clock goes in after the settings are made, because assigning MaxBufferSize
    // rebuilds the file name and could use up ticks before the first line is stamped.
    PlatformPorts ports = fakes.Ports();
    ports.Clock = std::make_shared<TickingClock>();
    InstallPlatform(ports);
    log.LogEvent(u"a\r\nb\r\nc");
    EXPECT_EQ(U8(log.Buffer()), ExpectedLogLine(ExpectedStamp(2015, 3, 7, 9, 5, 0), "a") +
                                    ExpectedLogLine(ExpectedStamp(2015, 3, 7, 9, 5, 1), "b") +
                                    ExpectedLogLine(ExpectedStamp(2015, 3, 7, 9, 5, 2), "c"));
}

TEST_F(LogBufferTest, LimitZeroNeverWritesByItself) {
    csLog& log = LogIn(folder);
    log.MaxBufferSize(0);
    for (int i = 0; i < 50; ++i) {
        log.LogEvent(u"event");
    }
    EXPECT_TRUE(fakes.Files->Calls.empty());
    EXPECT_EQ(log.Buffer().size(), 50 * Line("event").size());
}

TEST_F(LogBufferTest, LimitOneWritesEveryEventAtOnce) {
    csLog& log = LogIn(folder);
    log.MaxBufferSize(1);
    log.LogEvent(u"one");
    EXPECT_EQ(FileBytes(log.FileName()), kBom + Line("one"));
    log.LogEvent(u"two\r\nthree");
    EXPECT_EQ(FileBytes(log.FileName()), kBom + Line("one") + Line("two") + Line("three"));
    // The event with two lines costs one write, not two: the limit is looked at after the whole
    // event is in the buffer.
    EXPECT_EQ(fakes.Files->Calls.size(), 2u);
    EXPECT_TRUE(log.Buffer().empty());
    log.LogEvent(u"");
    EXPECT_EQ(fakes.Files->Calls.size(), 2u);  // nothing to write, nothing written
}

TEST_F(LogBufferTest, LargeLimitWritesOnceTheBufferReachesIt) {
    csLog& log = LogIn(folder);
    const size_t lineLength = Line("event").size();  // in UTF-16 units, all ASCII here
    // Two events fill two thirds of the limit and stay in memory. The third brings the buffer to
    // exactly the limit, which shows that reaching it is enough and that it need not be exceeded.
    log.MaxBufferSize(static_cast<int32_t>(3 * lineLength));
    log.LogEvent(u"event");
    log.LogEvent(u"event");
    EXPECT_TRUE(fakes.Files->Calls.empty());
    log.LogEvent(u"event");
    ASSERT_EQ(fakes.Files->Calls.size(), 1u);
    EXPECT_EQ(FileBytes(log.FileName()), kBom + Line("event") + Line("event") + Line("event"));
}

TEST_F(LogBufferTest, LimitCountsUtf16UnitsNotBytes) {
    csLog& log = LogIn(folder);
    const std::u16string line = U16(Line("Сеть"));
    log.MaxBufferSize(static_cast<int32_t>(line.size()));
    log.LogEvent(u"Сеть");
    EXPECT_EQ(fakes.Files->Calls.size(), 1u);
}

TEST_F(LogBufferTest, EmptyEventStillWritesLeftoverThatReachedTheLimit) {
    csLog& log = LogIn(folder);
    log.MaxBufferSize(1);
    // Each record queued here makes one write fail and is then used up, so the write after it
    // succeeds.
    fakes.Files->Failures.push_back({kErrPermissionDenied, u"Permission denied", {}, {}, 0});
    log.LogEvent(u"kept");
    EXPECT_EQ(U8(log.Buffer()), Line("kept"));
    // The empty event adds no line, yet the buffer is still measured against the limit. The kept
    // line is longer than 1, so it is written now; with an empty buffer the same call would write
    // nothing.
    log.LogEvent(u"");
    EXPECT_TRUE(log.Buffer().empty());
    EXPECT_EQ(FileBytes(log.FileName()), kBom + Line("kept"));
}

TEST_F(LogBufferTest, StartLineNamesTitleAndVersionInEitherLanguage) {
    csLog& log = LogIn(folder);
    log.MaxBufferSize(0);
    log.Start(true);
    log.Start(false);
    EXPECT_EQ(U8(log.Buffer()),
              Line(ExpectedStartLine()) + Line(ExpectedStartLine(kStartVerbEnglish)));
}

// The second argument of Dump adds the delimiter line, and that line alone is reason enough for a
// write. Without it an empty buffer leaves the file as it is.
TEST_F(LogBufferTest, DumpWithDelimiterOnAnEmptyBufferWritesJustTheDelimiter) {
    csLog& log = LogIn(folder);
    log.Dump(false, true);
    EXPECT_EQ(FileBytes(log.FileName()), kBom + Line(kDelimiterLine));
    log.Dump(false, false);
    EXPECT_EQ(FileBytes(log.FileName()), kBom + Line(kDelimiterLine));
}

// The mark depends on the file's length, not on whether the file exists: the 0-byte file made here
// still gets it. The second write must pass on the bytes of its line and nothing more.
TEST_F(LogBufferTest, MarkGoesOnlyToAMissingOrEmptyFileAndNeverTwice) {
    csLog& log = LogIn(folder);
    log.MaxBufferSize(1);
    { std::ofstream(U8(log.FileName()), std::ios::binary); }  // exists, 0 bytes
    log.LogEvent(u"a");
    log.LogEvent(u"b");
    log.Dump(false, true);
    EXPECT_EQ(FileBytes(log.FileName()), kBom + Line("a") + Line("b") + Line(kDelimiterLine));
    ASSERT_EQ(fakes.Files->Calls.size(), 3u);
    EXPECT_EQ(fakes.Files->Calls[1].Bytes.size(), Line("b").size());
}

// Dump puts the delimiter into the buffer before it tries to write, so after a failure the
// delimiter is kept along with the old text. The caller gets no exception; the failure shows up in
// the debugger output and the support library's error log.
TEST_F(LogBufferTest, FailedWriteIsReportedOnceAndKeepsTheTextForTheNextDump) {
    csLog& log = LogIn(folder);
    log.MaxBufferSize(0);
    log.LogEvent(u"old");
    fakes.Files->Failures.push_back({kErrPermissionDenied, u"Permission denied", {}, {}, 0});
    ::testing::internal::CaptureStderr();
    log.Dump(true, true);
    const std::string debug = ::testing::internal::GetCapturedStderr();

    // The queued record has no source, help file or help context. The report then names csLog as
    // the source and leaves out both help lines.
    const std::string message = U8(log.FileName()) +
                                "\r\n\r\nНе удалось записать файл с сообщениями.\r\n\r\n"
                                "Error number: 70\r\n"
                                "Description:  Permission denied\r\n\r\n"
                                "Source:       csLog";
    // Comparing the whole captured text, not searching in it, also proves that Dump printed
    // nothing else.
    EXPECT_EQ(debug, "csLog::Dump() ==> " + message + "\n");
    const std::string errors = SupportErrorLog();
    EXPECT_NE(errors.find(message), std::string::npos) << errors;
    EXPECT_EQ(errors.find(message), errors.rfind(message));  // one report per Dump
    EXPECT_EQ(fakes.Files->Calls.size(), 1u);                // no retry within the Dump
    EXPECT_EQ(U8(log.Buffer()), Line("old") + Line(kDelimiterLine));
    EXPECT_TRUE(fakes.Shell->ExecutedEx.empty());  // not opened after a failure
    EXPECT_TRUE(fakes.MessageBox->Shown.empty());  // never a window

    // The new line goes behind the kept text, so the file ends up in the order old, delimiter,
    // new. This Dump asks for no second delimiter, and its first argument opens the file once the
    // write is through.
    log.LogEvent(u"new");
    log.Dump(true, false);
    EXPECT_EQ(FileBytes(log.FileName()), kBom + Line("old") + Line(kDelimiterLine) + Line("new"));
    EXPECT_TRUE(log.Buffer().empty());
    ASSERT_EQ(fakes.Shell->ExecutedEx.size(), 1u);  // opened after the write
    EXPECT_EQ(fakes.Shell->ExecutedEx[0].File, log.FileName());
}

TEST_F(LogBufferTest, ReportCarriesEveryFieldOfTheFailure) {
    csLog& log = LogIn(folder);
    // Unlike a bare record, this one fills every field: its own source replaces csLog, and both
    // help lines appear. The line break inside the description becomes one blank, which keeps the
    // report's layout of one field per line.
    fakes.Files->Failures.push_back({-5, u"two\r\nlines", u"Writer", u"h.hlp", 99});
    ::testing::internal::CaptureStderr();
    log.Dump(false, true);
    const std::string debug = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(debug.find("\r\n\r\nError number: -5\r\n"
                         "Description:  two lines\r\n\r\n"
                         "Source:       Writer\r\n"
                         "Help file:    h.hlp\r\n"
                         "Help context: 99\n"),
              std::string::npos)
        << debug;
}

TEST_F(LogBufferTest, FailingClockLosesOnlyTheDelimiterAndTheWriteStillRuns) {
    class BrokenClock final : public IClock {
    public:
        // ZonedNow calls this too, so the clock fails whichever way it is read.
        SystemTime LocalNow() override { RaiseError(kErrInvalidCall, u"Clock"); }
        ZonedTime ZonedNow() override { return {LocalNow(), 0}; }
    };
    csLog& log = LogIn(folder);
    log.MaxBufferSize(0);
    log.LogEvent(u"before");
    PlatformPorts ports = fakes.Ports();
    ports.Clock = std::make_shared<BrokenClock>();
    InstallPlatform(ports);
    // LogEvent lets the clock's error through to its caller, while the Dump below must not throw.
    // Its delimiter needs a stamp and is lost, but the text stamped before the clock broke still
    // reaches the file.
    EXPECT_THROW(log.LogEvent(u"lost"), RuntimeError);
    log.Dump(false, true);
    EXPECT_EQ(FileBytes(log.FileName()), kBom + Line("before"));
}

TEST_F(LogBufferTest, LinesAddedBeforeAFailureInTheSameCallStay) {
    class FailsSecondTime final : public IClock {
    public:
        SystemTime LocalNow() override {
            // Only the second read fails. The first line gets the usual stamp of 09:05:02 and is
            // in the buffer by the time the stamp for the second raises the error; nothing takes
            // it out again.
            if (reads++ == 1) {
                RaiseError(kErrInvalidCall, u"Clock");
            }
            return {2015, 3, 6, 7, 9, 5, 2, 0};
        }
        ZonedTime ZonedNow() override { return {LocalNow(), 0}; }
        int reads = 0;
    };
    csLog& log = LogIn(folder);
    log.MaxBufferSize(0);
    PlatformPorts ports = fakes.Ports();
    ports.Clock = std::make_shared<FailsSecondTime>();
    InstallPlatform(ports);
    EXPECT_THROW(log.LogEvent(u"one\r\ntwo"), RuntimeError);
    EXPECT_EQ(U8(log.Buffer()), Line("one"));
}

}  // namespace
}  // namespace tw::test
