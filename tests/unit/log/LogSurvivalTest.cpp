// What users and other programs do to the log's files while the program runs: the folder
// removed, and the support library's error log that cannot take a report for a while.

#include <filesystem>
#include <fstream>
#include <functional>

#include "log/ErrorReports.h"
#include "log/LogTest.h"
#include "log/csHistory.h"
#include "platform/Utf.h"

namespace tw::test {
namespace {

constexpr char kHistoryLine[] = "2015-03-07T09:05:02+03:00,5,0,1\r\n";
constexpr char kHistoryHeader[] = "time,rtt_ms,status,tries\r\n";

class LogSurvivalTest : public LogTest {
protected:
    // The log and the history, driven alike: one event each, and what the file holds
    // after `events` of them all went in.
    struct Writer {
        const char* Name;
        std::function<void(LogSurvivalTest&, const std::string& where)> Open;
        std::function<void(LogSurvivalTest&)> Event;
        std::function<std::string(int events)> Expected;
        std::string File;
    };

    std::unique_ptr<csHistory> history_;

    std::vector<Writer> Writers() {
        return {
            {"log",
             [](LogSurvivalTest& t, const std::string& where) { t.LogIn(where).MaxBufferSize(1); },
             [](LogSurvivalTest&) { gLog().LogEvent(u"событие"); },
             [](int events) {
                 std::string text = kBom;
                 for (int i = 0; i < events; ++i) {
                     text += Line("событие");
                 }
                 return text;
             },
             "host.log"},
            {"history",
             [](LogSurvivalTest& t, const std::string& where) {
                 t.history_ =
                     std::make_unique<csHistory>(Utf8ToUtf16(Joined(where, "host.v2.csv")));
             },
             [](LogSurvivalTest& t) { t.history_->Record(5, 0, 1); },
             [](int events) {
                 std::string text = kHistoryHeader;
                 for (int i = 0; i < events; ++i) {
                     text += kHistoryLine;
                 }
                 return text;
             },
             "host.v2.csv"},
        };
    }
};

TEST_F(LogSurvivalTest, AFolderRemovedWhileRunningIsMadeAgainAndGetsItsTextAtOnce) {
    struct Case {
        const char* Name;
        std::string Folder;   // where the file goes
        std::string Removed;  // what the user removes after the first event
    };
    const Case cases[] = {
        {"the folder", stateHome + "/a/logs", stateHome + "/a/logs"},
        {"the folder and its parent", stateHome + "/b/logs", stateHome + "/b"},
    };
    for (const Case& c : cases) {
        for (Writer& w : Writers()) {
            SCOPED_TRACE(std::string(c.Name) + ", " + w.Name);
            std::filesystem::remove_all(c.Removed);
            std::filesystem::create_directories(c.Folder);
            w.Open(*this, c.Folder);
            const std::string file = Joined(c.Folder, w.File);
            w.Event(*this);
            ASSERT_EQ(FileBytes(file), w.Expected(1));
            std::filesystem::remove_all(c.Removed);
            const size_t errors = SupportErrorLog().size();
            w.Event(*this);
            // A new file: its first bytes as any new file's.
            EXPECT_EQ(FileBytes(file), w.Expected(1));
            EXPECT_TRUE(std::filesystem::is_directory(c.Folder));
            // Nothing was lost, so nothing is reported and nothing waits.
            EXPECT_EQ(SupportErrorLog().size(), errors);
            EXPECT_TRUE(fakes.Timers->Created.empty() || !fakes.Timers->Last().Enabled);
            w.Event(*this);
            EXPECT_EQ(FileBytes(file), w.Expected(2));
            history_.reset();
        }
    }
}

TEST_F(LogSurvivalTest, AFolderThatCannotBeMadeAgainKeepsTheTextUntilItCan) {
    for (Writer& w : Writers()) {
        SCOPED_TRACE(w.Name);
        const std::string parent = stateHome + "/" + w.Name;
        const std::string where = parent + "/logs";
        std::filesystem::create_directories(where);
        w.Open(*this, where);
        w.Event(*this);
        // A file stands where the parent was: the folder cannot be made.
        std::filesystem::remove_all(parent);
        std::ofstream(parent) << "in the way";
        w.Event(*this);
        w.Event(*this);
        const std::string file = Joined(where, w.File);
        EXPECT_EQ(FileBytes(file), "");
        ASSERT_FALSE(fakes.Timers->Created.empty());
        ASSERT_TRUE(fakes.Timers->Last().Enabled);
        std::filesystem::remove(parent);
        fakes.Timers->Tick();
        // The two kept events, in a folder made by the retry.
        EXPECT_EQ(FileBytes(file), w.Expected(2));
        history_.reset();
    }
    // The log reports each failed Dump, the history a failure once.
    EXPECT_EQ(Count(SupportErrorLog(), "Не удалось записать файл с сообщениями."), 2u);
    EXPECT_EQ(Count(SupportErrorLog(), "Не удалось записать файл истории."), 1u);
}

// The error log's own file made unwritable: a folder stands at its name.
class ErrorReportsTest : public LogTest {
protected:
    std::string ErrorLogPath() const {
        return Joined(stateHome, "Orvantis Works\\support-errors.log");
    }
    void BlockErrorLog() {
        std::filesystem::remove(ErrorLogPath());
        std::filesystem::create_directories(ErrorLogPath() + "/x");
    }
    void UnblockErrorLog() { std::filesystem::remove_all(ErrorLogPath()); }
};

TEST_F(ErrorReportsTest, AReportTheErrorLogCouldNotTakeGoesInAheadOfTheNextOrAtExit) {
    if (!OwnAppDataFolder()) {
        GTEST_SKIP() << "the error log is the user's real one here";
    }
    struct Case {
        const char* Name;
        std::function<void()> Then;  // what writes the kept report
    };
    const Case cases[] = {
        {"the next report", [] { LogErrorReport(u"второй отчёт"); }},
        {"the exit", [] { FlushLogBeforeExit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetErrorReports();
        BlockErrorLog();
        csLog& log = LogIn(folder);
        log.MaxBufferSize(1);
        fakes.Files->Failures = {kHeld};
        log.LogEvent(u"offline");
        EXPECT_EQ(KeptErrorReports(), 1u);
        UnblockErrorLog();
        c.Then();
        EXPECT_EQ(KeptErrorReports(), 0u);
        const std::string errors = FileBytes(ErrorLogPath());
        const size_t first = errors.find("Не удалось записать файл с сообщениями.");
        ASSERT_NE(first, std::string::npos) << errors;
        EXPECT_EQ(Count(errors, "Не удалось записать файл с сообщениями."), 1u);
        if (std::string(c.Name) == "the next report") {
            EXPECT_GT(errors.find("второй отчёт"), first) << "the kept one goes first";
        }
        ResetLog();
    }
}

TEST_F(ErrorReportsTest, ReportsKeptWhileTheErrorLogFailsAreBoundedDroppingTheOldest) {
    if (!OwnAppDataFolder()) {
        GTEST_SKIP() << "the error log is the user's real one here";
    }
    BlockErrorLog();
    const size_t made = kMaxKeptReports + 5;
    for (size_t i = 0; i < made; ++i) {
        EXPECT_FALSE(LogErrorReport(u"отчёт " + Utf8ToUtf16(std::to_string(i)) + u";"));
    }
    EXPECT_EQ(KeptErrorReports(), kMaxKeptReports);
    UnblockErrorLog();
    FlushErrorReports();
    const std::string errors = FileBytes(ErrorLogPath());
    EXPECT_EQ(errors.find("отчёт 4;"), std::string::npos);
    EXPECT_NE(errors.find("отчёт 5;"), std::string::npos);
    EXPECT_LT(errors.find("отчёт 5;"), errors.find("отчёт " + std::to_string(made - 1) + ";"));
    EXPECT_EQ(KeptErrorReports(), 0u);
}

}  // namespace
}  // namespace tw::test
