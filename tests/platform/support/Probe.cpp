/*
 * Gives the paths of the probe and the program, fixed at build time, and turns the probe's printed
 * lines into a ProbeReport.
 */
#include "support/Probe.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

namespace tw::test {

std::string ProbePath() {
    return TW_PROBE_PATH;
}
std::string ProgramPath() {
    return TW_PROGRAM_PATH;
}

ProbeReport ParseProbe(RunResult raw) {
    ProbeReport report;
    std::istringstream lines(raw.Out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("kind6=", 0) == 0) {
            report.Kind6 = line.substr(6);
            continue;
        }
        if (line.rfind("kind=", 0) == 0) {
            report.Kind = line.substr(5);
            continue;
        }
        ProbeEcho echo;
        // All four numbers must be read for the line to count, so "status=0 rtt=1" alone adds no
        // echo. Lines of another form are skipped, but stay readable in Raw.
        if (std::sscanf(line.c_str(), "status=%d rtt=%d nanos=%lld elapsed=%lld", &echo.Status,
                        &echo.RoundTripTime, &echo.RoundTripNanos, &echo.ElapsedNanos) == 4) {
            report.Echoes.push_back(echo);
        }
    }
    report.Raw = std::move(raw);
    return report;
}

}  // namespace tw::test
