// Cost of one LogEvent that goes to disk at once (the program's setting), on a fresh log
// and on a log that already holds 1 GB (sparse): appending must not read the file, so the
// ratio stays near 1. Also prints the bytes read per event and a bare append as a floor.
// Usage: tw_log_bench [EVENTS_PER_ROUND] [ROUNDS]

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log/csLog.h"
#include "platform/Platform.h"
#include "platform/Utf.h"
#include "platform/posix/PosixPlatform.h"

namespace {

using Clock = std::chrono::steady_clock;

long long ReadCharacters() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return -1;
}

void PointLogAt(const std::string& folder) {
    tw::ResetLog();
    tw::csLog& log = tw::gLog();
    log.Path(tw::Utf8ToUtf16(folder));
    log.FileNamePrefix(u"host");
    log.FileNameExtension(u"v2.log");
    log.FileStyle(5);
    log.MaxBufferSize(1);
}

// Microseconds per event for `events` events into the log at `folder`.
double LogRound(const std::string& folder, int events, long long* readPerEvent) {
    PointLogAt(folder);
    const std::u16string text = u"Компьютер 192.168.0.1 снова в сети (ответ 12 мс)";
    const long long readBefore = ReadCharacters();
    const auto begin = Clock::now();
    for (int i = 0; i < events; ++i) {
        tw::gLog().LogEvent(text);
    }
    const auto end = Clock::now();
    if (readPerEvent != nullptr) {
        *readPerEvent = (ReadCharacters() - readBefore) / events;
    }
    return std::chrono::duration<double, std::micro>(end - begin).count() / events;
}

// The floor: open, append the same bytes, close, with nothing else around it.
double BareRound(const std::string& path, int events) {
    const std::string line =
        "[12:00:00] [01.01.2026] Компьютер 192.168.0.1 снова в сети (ответ 12 мс)\r\n";
    const auto begin = Clock::now();
    for (int i = 0; i < events; ++i) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, line.data(), line.size()) < 0) {
            std::perror("bare append");
            std::exit(1);
        }
        close(fd);
    }
    const auto end = Clock::now();
    return std::chrono::duration<double, std::micro>(end - begin).count() / events;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int events = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    std::string scratch = (std::filesystem::temp_directory_path() / "tw-log-bench-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string fresh = scratch + "/fresh";
    const std::string big = scratch + "/big";
    std::filesystem::create_directories(fresh);
    std::filesystem::create_directories(big);
    setenv("XDG_STATE_HOME", scratch.c_str(), 1);  // where failures would be reported

    // 1 GB, sparse, ending with a whole line as a long-used log does.
    const std::string bigFile = big + "/host.v2.log";
    {
        const std::string last = "[12:00:00] [01.01.2026] последняя строка\r\n";
        std::ofstream(bigFile, std::ios::binary) << "\xEF\xBB\xBF";
        std::filesystem::resize_file(bigFile, (1ull << 30) - last.size());
        std::ofstream(bigFile, std::ios::binary | std::ios::app) << last;
    }

    tw::InstallPlatform(tw::posix::MakePosixPorts(argc, argv));
    std::vector<double> freshTimes, bigTimes, bareTimes;
    long long freshRead = 0, bigRead = 0;
    for (int r = 0; r < rounds; ++r) {
        // A fresh log each round: its file starts missing.
        std::filesystem::remove(fresh + "/host.v2.log");
        freshTimes.push_back(LogRound(fresh, events, &freshRead));
        bigTimes.push_back(LogRound(big, events, &bigRead));
        bareTimes.push_back(BareRound(scratch + "/bare.log", events));
    }
    tw::ResetLog();
    tw::InstallPlatform({});

    const double f = Median(freshTimes), b = Median(bigTimes), floor = Median(bareTimes);
    std::printf("LogEvent + flush, median of %d rounds x %d events:\n", rounds, events);
    std::printf("  fresh log        %8.2f us/event  (%lld bytes read per event)\n", f, freshRead);
    std::printf("  log of 1 GB      %8.2f us/event  (%lld bytes read per event)\n", b, bigRead);
    std::printf("  bare append      %8.2f us/event  (open, write, close: the floor)\n", floor);
    std::printf("ratio 1 GB / fresh: %.2f\n", b / f);
    std::printf("ratio fresh / bare append: %.2f\n", f / floor);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return 0;
}
