// The history file: its name beside the log, the header of a new file, the rotation at
// 10 MiB and the retries of a write that failed.

#include <filesystem>
#include <fstream>

#include "log/LogTest.h"
#include "log/csHistory.h"
#include "log/modLogging.h"
#include "platform/SupportPaths.h"
#include "platform/Utf.h"

namespace tw::test {
namespace {

// Drives csHistory with a fake clock, file port and timers, and checks the bytes that end up on
// disk. A recorded poll becomes a line dated by the fake clock and stays in Pending until an
// append gets through; after a failure a timer's tick makes the next attempt. Tests queue failures
// for appends and renames beforehand, then read the recorded calls, the timers and the support
// error log to see what was tried and reported. Where one test runs several cases, the files and
// call records it depends on are reset for each case, but the error log keeps growing. The last
// tests check only how an address becomes a file name.
constexpr char kHeader[] = "time,rtt_ms,status,tries\r\n";

class HistoryTest : public LogTest {
protected:
    // UTF-16, as csHistory takes it; the checks through std::filesystem convert it back to UTF-8.
    std::u16string Path() const { return Utf8ToUtf16(Joined(folder, "host.v2.csv")); }
    std::string Rotated() const { return Joined(folder, "host.v2.csv.1"); }
    // A file of `size` bytes of whole lines at the history's path.
    void Fill(const std::string& path, size_t size) {
        // A line feed stands at 99, 199 and so on, which makes lines of 100 bytes. The stream is a
        // temporary, so the file is closed and has its full size when Fill returns.
        std::string text(size, 'x');
        for (size_t at = 99; at < size; at += 100) {
            text[at] = '\n';
        }
        std::ofstream(path, std::ios::binary) << text;
    }
    // The fake clock stands still unless a test moves it, so the round trip is what tells one line
    // from another.
    void Answer(csHistory& history, int32_t rtt) { history.Record(rtt, 0, 1); }
};

// Three polls make three appends, so the header travels in the same write as the first line and a
// failure cannot leave it alone in the file.
TEST_F(HistoryTest, ANewFileGetsTheHeaderOnceThenOneLinePerPoll) {
    csHistory history(Path());
    history.Record(5, 0, 1);
    history.Record(std::nullopt, 11010, 3);
    history.Record(std::nullopt, kHistoryUnresolvedStatus, 0);
    EXPECT_EQ(FileBytes(Path()), std::string(kHeader) +
                                     "2015-03-07T09:05:02+03:00,5,0,1\r\n"
                                     "2015-03-07T09:05:02+03:00,,11010,3\r\n"
                                     "2015-03-07T09:05:02+03:00,,11050,0\r\n");
    // No byte-order mark, unlike the log.
    EXPECT_EQ(fakes.Files->Calls.size(), 3u);
}

TEST_F(HistoryTest, AnEmptyFileGetsTheHeaderAndAFileWithLinesNone) {
    // Creates a file of 0 bytes: the header has to depend on the file being empty, not on its
    // being absent.
    std::ofstream(Utf16ToUtf8(Path()), std::ios::binary).flush();
    {
        csHistory history(Path());
        Answer(history, 1);
    }
    // A second run of the program goes on after the lines of the first.
    csHistory again(Path());
    // A new object has not written anything yet, so it can only learn from the file itself that
    // the header is already there.
    Answer(again, 2);
    EXPECT_EQ(FileBytes(Path()), std::string(kHeader) +
                                     "2015-03-07T09:05:02+03:00,1,0,1\r\n"
                                     "2015-03-07T09:05:02+03:00,2,0,1\r\n");
}

// In spring the two lines are one second apart, 00:59:59 and 01:00:00 in UTC. In autumn the local
// time is the same twice and only the offset tells the lines apart.
TEST_F(HistoryTest, LinesFollowTheClockThroughBothChangesOfSummerTime) {
    csHistory history(Path());
    // Spring: the hour after 01:59:59 +01:00 is 03:00:00 +02:00. Autumn: 02:30 comes twice.
    const ZonedTime moments[] = {At(2026, 3, 29, 1, 59, 59, 60), At(2026, 3, 29, 3, 0, 0, 120),
                                 At(2026, 10, 25, 2, 30, 0, 120), At(2026, 10, 25, 2, 30, 0, 60)};
    for (const ZonedTime& moment : moments) {
        // Local time and offset change together before each poll; an offset remembered from an
        // earlier poll would give the wrong line here.
        fakes.Clock->Now = moment.Local;
        fakes.Clock->UtcOffsetMinutes = moment.UtcOffsetMinutes;
        Answer(history, 3);
    }
    EXPECT_EQ(FileBytes(Path()), std::string(kHeader) +
                                     "2026-03-29T01:59:59+01:00,3,0,1\r\n"
                                     "2026-03-29T03:00:00+02:00,3,0,1\r\n"
                                     "2026-10-25T02:30:00+02:00,3,0,1\r\n"
                                     "2026-10-25T02:30:00+01:00,3,0,1\r\n");
}

TEST_F(HistoryTest, TheFileRotatesWhenAnAppendWouldReachTenMebibytes) {
    const std::string line = "2015-03-07T09:05:02+03:00,5,0,1\r\n";
    // Written out rather than taken from csHistory, so a change of the limit shows as a failure.
    constexpr size_t kTenMebibytes = 10485760;
    struct Case {
        const char* Name;
        size_t Before;  // bytes in the file before the append
        bool Rotates;
    };
    // The line is 33 bytes. From 10485726 bytes the append ends at 10485759 and the file stays;
    // from 10485727 it ends at 10485760 and the file rotates first.
    const Case cases[] = {
        {"one byte short after the append", kTenMebibytes - line.size() - 1, false},
        {"exactly 10 MiB after the append", kTenMebibytes - line.size(), true},
        {"already over", kTenMebibytes + 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(Utf16ToUtf8(Path()));
        // An earlier rotation is already there: a rotation has to replace it, and an append below
        // the limit has to leave it alone.
        std::ofstream(Rotated(), std::ios::binary) << "older rotation\n";
        Fill(Utf16ToUtf8(Path()), c.Before);
        csHistory history(Path());
        Answer(history, 5);
        if (c.Rotates) {
            // The old file moves with its size unchanged, because the line that caused the
            // rotation goes into the new file, after a fresh header.
            EXPECT_EQ(std::filesystem::file_size(Rotated()), c.Before);
            EXPECT_EQ(FileBytes(Path()), kHeader + line);
        } else {
            EXPECT_EQ(FileBytes(Rotated()), "older rotation\n");
            EXPECT_EQ(std::filesystem::file_size(Utf16ToUtf8(Path())),
                      csHistory::kRotateAtBytes - 1);
            EXPECT_TRUE(FileBytes(Path()).ends_with(line));
        }
    }
}

// Two limits work together. From kRotateAtBytes on, every write tries the rename first; if that
// fails, lines still go into the old file as long as it ends at or below kLongestFileBytes. Beyond
// that they wait in Pending for the retry.
TEST_F(HistoryTest, ARenameThatFailsIsReportedOnceByTheRotatedNameAndTheLinesGoOnUpToTheCap) {
    const std::string line = "2015-03-07T09:05:02+03:00,5,0,1\r\n";
    const size_t cap = csHistory::kLongestFileBytes;
    struct Case {
        const char* Name;
        size_t Before;        // bytes in the file before the first append
        bool FolderInTheWay;  // a folder at the rotated name, else the rename is refused
        bool Appends;         // whether the lines go on into the full file
    };
    // The cap itself may be reached: a file of cap - 33 bytes takes the 33-byte line, and one byte
    // more refuses it.
    const Case cases[] = {
        {"due, refused", csHistory::kRotateAtBytes - 1, false, true},
        {"due, a folder at the rotated name", csHistory::kRotateAtBytes - 1, true, true},
        {"reaching the cap exactly", cap - line.size(), false, true},
        {"one byte over the cap", cap - line.size() + 1, false, false},
        {"at the cap, a folder in the way", cap, true, false},
    };
    // No timer exists until a write has to wait, so the list is checked before Last. Timers of
    // earlier cases stay in the list, so the last one must also be enabled and still have its
    // handler.
    const auto retryDue = [this] {
        return !fakes.Timers->Created.empty() && fakes.Timers->Last().Enabled &&
               fakes.Timers->Last().Tick;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(Rotated());
        std::filesystem::remove(Utf16ToUtf8(Path()));
        Fill(Utf16ToUtf8(Path()), c.Before);
        if (c.FolderInTheWay) {
            std::filesystem::create_directories(Rotated() + "/kept");
        } else {
            // One refusal for each of the two writes that follow. The folder cases queue none, as
            // the folder itself makes the rename fail.
            fakes.Files->RenameFailures.assign(
                2, {kErrPermissionDenied, u"Permission denied", {}, {}, 0});
        }
        fakes.Files->Calls.clear();
        fakes.Files->Renames.clear();
        // Reports of earlier cases are still in the log, so only the difference counts.
        const size_t reportsBefore = Count(SupportErrorLog(), "Не удалось заменить");
        const size_t failuresBefore = Count(SupportErrorLog(), "Не удалось записать файл истории.");
        csHistory history(Path());
        Answer(history, 5);
        ASSERT_EQ(fakes.Files->Renames.size(), 1u);
        if (c.Appends) {
            // A failed rename alone does not hold the line back: below the cap it is on disk at
            // once and nothing is pending.
            EXPECT_EQ(std::filesystem::file_size(Utf16ToUtf8(Path())), c.Before + line.size());
            EXPECT_TRUE(history.Pending().empty());
        } else {
            // Nothing goes into a file at its cap; the line waits for the retry.
            EXPECT_EQ(std::filesystem::file_size(Utf16ToUtf8(Path())), c.Before);
            EXPECT_TRUE(fakes.Files->Calls.empty());
            EXPECT_EQ(history.Pending(), line);
            EXPECT_TRUE(retryDue());
        }
        // The next write tries the rename again, and it fails again.
        retryDue() ? fakes.Timers->Tick() : Answer(history, 5);
        EXPECT_EQ(fakes.Files->Renames.size(), 2u);
        // In the case that reaches the cap exactly, the first line fills the file and the second
        // has to wait, so the cap holds after both writes.
        EXPECT_LE(std::filesystem::file_size(Utf16ToUtf8(Path())), cap);
        // Once, naming the file that could not be replaced, with the reason.
        const std::string errors = SupportErrorLog();
        EXPECT_EQ(Count(errors, "Не удалось заменить") - reportsBefore, 1u);
        EXPECT_EQ(Count(errors, "Не удалось записать файл истории."), failuresBefore);
        EXPECT_NE(errors.rfind(Rotated() + "\r\n\r\n"), std::string::npos);
        // The way cleared, the next write rotates and starts the new file with what waited.
        std::filesystem::remove_all(Rotated());
        fakes.Files->RenameFailures.clear();
        // Measured now, since the cases that append have grown since Before; the whole file must
        // turn up under the rotated name.
        const size_t full = std::filesystem::file_size(Utf16ToUtf8(Path()));
        // Copied before the tick, which empties Pending.
        const std::string waiting = history.Pending();
        // While a retry is due, a new poll would only queue behind it, so the tick has to come
        // first.
        if (retryDue()) {
            fakes.Timers->Tick();
        }
        Answer(history, 5);
        EXPECT_EQ(std::filesystem::file_size(Rotated()), full);
        EXPECT_EQ(FileBytes(Path()), kHeader + waiting + line);
        EXPECT_TRUE(history.Pending().empty());
    }
}

TEST_F(HistoryTest, AFailedAppendIsRetriedFromOneSecondBackingOffTo30) {
    csHistory history(Path());
    // Eight failures: one for the poll itself and seven for the ticks below, which gives the seven
    // intervals.
    fakes.Files->Failures.assign(8, kHeld);
    Answer(history, 1);
    ASSERT_EQ(fakes.Timers->Created.size(), 1u);
    std::vector<int32_t> intervals;
    while (!fakes.Files->Failures.empty()) {
        ASSERT_TRUE(fakes.Timers->Last().Enabled);
        // Read before the tick, because a failing tick sets the next interval. It doubles from
        // 1000 to 16000, and the next step, 32000, is held at 30000.
        intervals.push_back(fakes.Timers->Last().Interval);
        fakes.Timers->Tick();
    }
    EXPECT_EQ(intervals, (std::vector<int32_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    EXPECT_FALSE(std::filesystem::exists(Utf16ToUtf8(Path())));
    fakes.Timers->Tick();
    EXPECT_EQ(FileBytes(Path()), std::string(kHeader) + "2015-03-07T09:05:02+03:00,1,0,1\r\n");
    EXPECT_TRUE(history.Pending().empty());
    // A success stops the timer; left running, it would go on ticking with nothing to write.
    EXPECT_FALSE(fakes.Timers->Last().Enabled);
    // Reported once, when it began, with the file and the reason.
    const std::string errors = SupportErrorLog();
    EXPECT_EQ(Count(errors, "Не удалось записать файл истории."), 1u);
    EXPECT_NE(errors.find(Utf16ToUtf8(Path())), std::string::npos);
}

TEST_F(HistoryTest, PollsWhileARetryIsDueWaitForItAndKeepTheirOrder) {
    csHistory history(Path());
    // Only one failure is queued, so a second attempt would have succeeded; the single call shows
    // that none was made.
    fakes.Files->Failures = {kHeld};
    Answer(history, 1);
    Answer(history, 2);
    Answer(history, 3);
    // Only the first poll met the held file; the others did not wait on it.
    EXPECT_EQ(fakes.Files->Calls.size(), 1u);
    fakes.Timers->Tick();
    // All three waiting lines go out in one append, in the order of the polls and behind one
    // header.
    EXPECT_EQ(fakes.Files->Calls.size(), 2u);
    EXPECT_EQ(FileBytes(Path()), std::string(kHeader) +
                                     "2015-03-07T09:05:02+03:00,1,0,1\r\n"
                                     "2015-03-07T09:05:02+03:00,2,0,1\r\n"
                                     "2015-03-07T09:05:02+03:00,3,0,1\r\n");
    // Every append waits no longer than the log's.
    for (const auto& call : fakes.Files->Calls) {
        EXPECT_LE(call.LockWait, kAppendLockWait);
    }
    // Written again at once after the retry got through, and a new failure is reported anew.
    fakes.Files->Failures = {kHeld};
    // The success has reset both the back-off and the reporting: the interval is 1000 again, not
    // 2000, and the log holds a second report.
    Answer(history, 4);
    EXPECT_EQ(fakes.Timers->Last().Interval, 1000);
    EXPECT_EQ(Count(SupportErrorLog(), "Не удалось записать файл истории."), 2u);
}

TEST_F(HistoryTest, ABatchsLinesWaitForTheRetrysBackOffOnceAWriteFailed) {
    csHistory history(Path(), 10, 20000);
    Answer(history, 1);  // the first line of all is written at once
    Answer(history, 2);
    // Found by its interval, the constructor's third argument, because the retry has a timer of
    // its own and Last would depend on the order of creation.
    FakeTimers::State* longest = nullptr;
    for (const auto& timer : fakes.Timers->Created) {
        if (timer->Interval == 20000) {
            longest = timer.get();
        }
    }
    ASSERT_NE(longest, nullptr);
    EXPECT_TRUE(longest->Enabled);
    // A reader asks for every line now, and the file is held.
    fakes.Files->Failures = {kHeld};
    history.Flush();
    // The first line and the flush make the two calls; the second line only waited and made none.
    EXPECT_EQ(fakes.Files->Calls.size(), 2u);
    // If this timer kept running, it could write before the back-off is over.
    EXPECT_FALSE(longest->Enabled) << "only the retry writes, after its back-off";
    ASSERT_TRUE(fakes.Timers->Last().Enabled);
    EXPECT_EQ(fakes.Timers->Last().Interval, 1000);
    fakes.Timers->Tick();
    EXPECT_EQ(FileBytes(Path()), std::string(kHeader) +
                                     "2015-03-07T09:05:02+03:00,1,0,1\r\n"
                                     "2015-03-07T09:05:02+03:00,2,0,1\r\n");
}

TEST_F(HistoryTest, LinesKeptWhileTheFileFailsAreBoundedDroppingTheOldest) {
    csHistory history(Path());
    // Far more failures than there are attempts, so nothing gets through and every line has to be
    // kept or dropped.
    fakes.Files->Failures.assign(100000, kHeld);
    int32_t rtt = 0;
    while (history.Pending().size() < csHistory::kMaxPendingBytes) {
        Answer(history, ++rtt);
    }
    // These polls come when the store is already full, so older lines must make room for them.
    for (int i = 0; i < 1000; ++i) {
        Answer(history, ++rtt);
    }
    const std::string& kept = history.Pending();
    EXPECT_LE(kept.size(), csHistory::kMaxPendingBytes);
    // The lines here are shorter than 100 bytes, so a larger gap would mean that more was dropped
    // than the new line needed.
    EXPECT_GT(kept.size(), csHistory::kMaxPendingBytes - 100);
    // The kept text starts with a time, so whole lines are dropped and the reader never meets half
    // of one.
    EXPECT_TRUE(kept.starts_with("2015-03-07T09:05:02+03:00,")) << kept.substr(0, 40);
    EXPECT_TRUE(kept.ends_with("," + std::to_string(rtt) + ",0,1\r\n"));
}

TEST_F(HistoryTest, ExitWaitsForAnotherWriterAsTheLogDoesAndSaysWhenItStillCannotWrite) {
    struct Case {
        const char* Name;
        // The poll uses up the first failure. With 1 the exit's write gets through, with 2 it
        // fails as well.
        int HeldWrites;  // failures before the exit's write, the exit's included
        bool Written;
    };
    // The written case has to come first: it expects no report about the exit, and the log keeps
    // those of earlier cases.
    const Case cases[] = {
        {"free by then", 1, true},
        {"held through the exit", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(Utf16ToUtf8(Path()));
        fakes.Files->Calls.clear();
        auto history = std::make_unique<csHistory>(Path());
        fakes.Files->Failures.assign(static_cast<size_t>(c.HeldWrites), kHeld);
        Answer(*history, 1);
        history->FlushBeforeExit();
        // The exit writes at once without waiting for the retry's timer, and tries only once.
        ASSERT_EQ(fakes.Files->Calls.size(), 2u);
        // The same bound as the log's last writes together.
        EXPECT_EQ(fakes.Files->Calls[1].LockWait, csLog::kExitWait);
        const std::string errors = SupportErrorLog();
        if (c.Written) {
            EXPECT_EQ(FileBytes(Path()),
                      std::string(kHeader) + "2015-03-07T09:05:02+03:00,1,0,1\r\n");
            EXPECT_EQ(Count(errors, "перед выходом"), 0u);
        } else {
            EXPECT_EQ(FileBytes(Path()), "");
            // One poll was waiting, so the report counts one lost line.
            EXPECT_EQ(Count(errors,
                            "Не удалось записать файл истории перед выходом. Потеряно "
                            "строк: 1."),
                      1u);
        }
        // No timer outlives the end.
        EXPECT_FALSE(fakes.Timers->Last().Tick);
        const size_t calls = fakes.Files->Calls.size();
        if (c.Written) {
            history->FlushBeforeExit();
            EXPECT_EQ(fakes.Files->Calls.size(), calls);  // nothing kept, nothing written
        }
    }
}

TEST_F(HistoryTest, TheFileIsNamedAsTheLogWithCsvForLog) {
    // Asked of the running system, so the table holds on Windows and elsewhere.
    const bool devices = FileSystemReservesDeviceNames();
    struct Case {
        const char16_t* Address;
        std::string Name;
    };
    // A colon becomes "-", so 2001:db8::1 gives 2001-db8--1. A capital in the address makes the
    // extension CSV, which keeps addresses that differ only in case apart even where file names
    // ignore it.
    const Case cases[] = {
        {u"10.0.0.1", "10.0.0.1.v2.csv"},
        {u"Router.Example", "Router.Example.v2.CSV"},
        {u"2001:db8::1", "2001-db8--1.v2.csv"},
        {u"роутер.дом", "роутер.дом.v2.csv"},
        {u"nul", devices ? "nul-.v2.csv" : "nul.v2.csv"},
        {u"COM1.example", devices ? "COM1-.example.v2.CSV" : "COM1.example.v2.CSV"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U8(HistoryFileName(Folder16(), c.Address)), Joined(folder, c.Name))
            << U8(c.Address);
    }
}

// Room is kept for ".1", so the history's name is cut earlier than its own length needs. ".v2.csv"
// and ".1" take 9 bytes: with a limit of 255, an address of 246 bytes is kept whole and one of 247
// is cut.
TEST_F(HistoryTest, ALongNameLeavesRoomForTheRotatedFile) {
    for (size_t length : {240u, 246u, 247u, 248u, 300u}) {
        const std::u16string address(length, u'a');
        const std::string path = U8(HistoryFileName(Folder16(), address));
        // Drops the folder and its separator, as the limit is on the file's name and not on the
        // path.
        const std::string name = path.substr(folder.size() + 1);
        EXPECT_LE(name.size() + 2, kLongestFileName) << length;
        EXPECT_TRUE(name.ends_with(".v2.csv")) << name;
        // Names that fit keep the whole address, as the log's do.
        if (length + 9 <= kLongestFileName) {
            EXPECT_EQ(name, std::string(length, 'a') + ".v2.csv");
        } else {
            EXPECT_NE(name.find('~'), std::string::npos) << name;
        }
    }
}

}  // namespace
}  // namespace tw::test
