// A writer killed with SIGKILL at random moments, many times, leaves a file that is still
// valid UTF-8 with one mark, made of whole lines.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <regex>
#include <thread>

#include "RealLogTest.h"
#include "platform/Utf.h"

extern char** environ;

namespace tw::test {
namespace {

pid_t StartWriter(const std::string& folder, unsigned seed, const char* count) {
    const std::string seedText = std::to_string(seed);
    std::vector<char*> argv = {const_cast<char*>(TW_LOG_WRITER), const_cast<char*>(folder.c_str()),
                               const_cast<char*>(seedText.c_str())};
    if (count != nullptr) {
        argv.push_back(const_cast<char*>(count));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, TW_LOG_WRITER, nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

using DurabilityTest = RealLogTest;

TEST_F(DurabilityTest, KilledWritersLeaveValidUtf8WithOneMarkAndWholeLines) {
    constexpr int kKills = 150;
    // How long a writer takes to start and write its start line here (much longer under a
    // sanitizer): the kills fall around that moment and in the events after it.
    std::filesystem::create_directories(scratch + "/calibration");
    const auto begun = std::chrono::steady_clock::now();
    const pid_t first = StartWriter(scratch + "/calibration", 0, "0");
    ASSERT_GT(first, 0);
    int firstStatus = 0;
    ASSERT_EQ(waitpid(first, &firstStatus, 0), first);
    const auto startUp = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - begun);
    std::mt19937 random(12345);
    for (int i = 0; i < kKills; ++i) {
        const pid_t pid = StartWriter(scratch, static_cast<unsigned>(i), nullptr);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(startUp / 2 + std::chrono::microseconds(random() % 15000));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    // One writer that ends normally, as the next start of the program would.
    const pid_t last = StartWriter(scratch, 999, "20");
    int status = 0;
    ASSERT_EQ(waitpid(last, &status, 0), last);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::string file = ReadAll(scratch + "/host.v2.log");
    ASSERT_EQ(file.rfind(kBom, 0), 0u);
    EXPECT_EQ(file.find(kBom, 1), std::string::npos) << "a second mark";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(file)), file) << "not valid UTF-8";
    ASSERT_GE(file.size(), 5u);
    EXPECT_EQ(file.substr(file.size() - 2), "\r\n");

    const std::regex start(kStampPattern + RegexQuoted(ExpectedStartLine()));
    const std::regex event(kStampPattern + std::string(R"(событие (\d+) (\d+) (.*))"));
    std::vector<std::string> lines;
    size_t begin = 3;
    while (begin < file.size()) {
        const size_t end = file.find("\r\n", begin);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(file.substr(begin, end - begin));
        begin = end + 2;
    }
    int starts = 0;
    int events = 0;
    int torn = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << i;
        std::smatch m;
        if (std::regex_match(line, start)) {
            ++starts;
            continue;
        }
        if (std::regex_match(line, m, event) &&
            Utf8ToUtf16(m[3].str()).size() == std::stoul(m[2].str())) {
            ++events;
            continue;
        }
        // A line cut short can only be the last write of a killed writer: the next line
        // is then the start line of the next one, which ended the torn line first.
        ++torn;
        ASSERT_LT(i + 1, lines.size()) << "torn last line";
        EXPECT_TRUE(std::regex_match(lines[i + 1], start)) << "line " << i << " is not whole";
    }
    EXPECT_LE(starts, kKills + 1);
    EXPECT_GT(starts, kKills / 2);
    EXPECT_GT(events, kKills);
    EXPECT_LE(torn, kKills);
    std::printf(
        "%d kills: %d start lines, %d events, %d lines cut by a kill (each ended by the "
        "next writer); a writer starts in %lld us\n",
        kKills, starts, events, torn, static_cast<long long>(startUp.count()));
}

}  // namespace
}  // namespace tw::test
