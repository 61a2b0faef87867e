// Another writer holding the log's lock for a while: the text waits for it, a bounded
// time, and nothing is lost or torn, also when several programs start at once.

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "RealLogTest.h"
#include "log/csLog.h"
#include "platform/Utf.h"

extern char** environ;

namespace tw::test {
namespace {

// A process that holds the exclusive lock on `path` for `ms` milliseconds from the moment
// this returns.
pid_t HoldLock(const std::string& path, int ms) {
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        const char state = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'L' : 'E';
        ssize_t ignored = write(ready[1], &state, 1);
        static_cast<void>(ignored);
        usleep(static_cast<useconds_t>(ms) * 1000);
        _exit(0);
    }
    char state = 0;
    const bool locked = child > 0 && read(ready[0], &state, 1) == 1 && state == 'L';
    close(ready[0]);
    close(ready[1]);
    return locked ? child : -1;
}

// Points the log at host.v2.log in `folder`, which already holds one line, and gives its
// path; every event is written at once.
std::string StartLogWithOneLine(csLog& log, const std::string& folder) {
    log.Path(Utf8ToUtf16(folder));
    log.FileNamePrefix(u"host");
    log.FileNameExtension(u"v2.log");
    log.FileStyle(5);
    log.MaxBufferSize(1);
    const std::string path = Utf16ToUtf8(log.FileName());
    WriteAll(path, kBom + Line("old"));
    return path;
}

class LockWaitTest : public RealLogTest, public ::testing::WithParamInterface<int> {};

// The offline line is due while another program holds the file, then the user chooses
// Exit: the form's closing Dump and the last attempt at the end of the program.
TEST_P(LockWaitTest, LineAndDelimiterAreThereOnceTheHolderLetsGo) {
    csLog& log = gLog();
    const std::string path = StartLogWithOneLine(log, scratch);
    const pid_t holder = HoldLock(path, GetParam());
    ASSERT_GT(holder, 0);
    const auto start = std::chrono::steady_clock::now();
    ::testing::internal::CaptureStderr();
    log.LogEvent(U16(kOfflineLine));
    log.Dump(false, true);
    FlushLogBeforeExit();
    const std::string debug = ::testing::internal::GetCapturedStderr();
    const auto waited = std::chrono::steady_clock::now() - start;
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_EQ(ReadAll(path), kBom + Line("old") + Line(kOfflineLine) + Line(kDelimiterLine));
    EXPECT_TRUE(log.Buffer().empty());
    // Nothing waits beyond the five seconds of the end, whoever holds the file.
    EXPECT_LT(waited, std::chrono::milliseconds(5500));
    // A hold within the normal wait is no failure at all; a longer one was reported.
    EXPECT_EQ(debug.find("csLog::Dump()") == std::string::npos, GetParam() < 2000) << debug;
}

INSTANTIATE_TEST_SUITE_P(HoldMs, LockWaitTest, ::testing::Values(1500, 4500));

TEST_F(RealLogTest, WriterHoldingTheFileBeyondTheEndLosesOnlyWhatCouldNotBeWaitedFor) {
    csLog& log = gLog();
    const std::string path = StartLogWithOneLine(log, scratch);
    const pid_t holder = HoldLock(path, 8000);
    ASSERT_GT(holder, 0);
    const auto start = std::chrono::steady_clock::now();
    ::testing::internal::CaptureStderr();
    log.Dump(false, true);
    FlushLogBeforeExit();
    const std::string debug = ::testing::internal::GetCapturedStderr();
    const auto waited = std::chrono::steady_clock::now() - start;
    kill(holder, SIGKILL);
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_LT(waited, std::chrono::milliseconds(5500));
    EXPECT_EQ(ReadAll(path), kBom + Line("old"));
    EXPECT_NE(debug.find("Error number: 70"), std::string::npos) << debug;
}

// Eight programs start at once with one address while the file is held for a moment.
TEST_F(RealLogTest, EightWritersStartedAtOnceLeaveEightStartLinesOneMarkAndWholeLines) {
    const std::string path = scratch + "/host.v2.log";
    WriteAll(path, "");
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);  // the writers must not inherit it
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    std::vector<pid_t> writers;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        const std::string seedText = std::to_string(seed);
        char count[] = "20";
        std::vector<char*> argv = {const_cast<char*>(TW_LOG_WRITER),
                                   const_cast<char*>(scratch.c_str()),
                                   const_cast<char*>(seedText.c_str()), count, nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, TW_LOG_WRITER, nullptr, nullptr, argv.data(), environ), 0);
        writers.push_back(pid);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    close(fd);
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string content = ReadAll(path);
    ASSERT_EQ(content.rfind(kBom, 0), 0u);
    EXPECT_EQ(content.find(kBom, 1), std::string::npos);
    const std::regex start(kStampPattern + RegexQuoted(ExpectedStartLine()));
    const std::regex event(kStampPattern + std::string(R"(событие ([0-9]+) ([0-9]+) (.*))"));
    int starts = 0;
    int events = 0;
    size_t at = 3;
    while (at < content.size()) {
        const size_t end = content.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "torn last line";
        const std::string line = content.substr(at, end - at);
        std::smatch m;
        if (std::regex_match(line, start)) {
            ++starts;
        } else if (std::regex_match(line, m, event)) {
            ++events;
            EXPECT_EQ(Utf8ToUtf16(m[3].str()).size(), std::stoul(m[2].str())) << line.substr(0, 80);
        } else {
            ADD_FAILURE() << "not a whole line: " << line.substr(0, 80);
        }
        at = end + 2;
    }
    EXPECT_EQ(starts, 8);
    EXPECT_EQ(events, 8 * 20);
}

}  // namespace
}  // namespace tw::test
