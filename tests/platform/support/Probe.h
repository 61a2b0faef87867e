#pragma once
// The probe helper (helper/PlatformProbe.cpp) as the tests run it, and what it prints.

#include <unistd.h>

#include <string>
#include <vector>

#include "support/Subprocess.h"

namespace tw::test {

// Tests that need namespaces or raw sockets say so and skip when not root.
#define TW_REQUIRE_ROOT()                                                              \
    do {                                                                               \
        if (geteuid() != 0) {                                                          \
            GTEST_SKIP() << "needs root: creates network namespaces and ICMP sockets"; \
        }                                                                              \
    } while (false)

std::string ProbePath();
std::string ProgramPath();
// A copy of the binary at `path` that an unprivileged user can run even when the build
// tree lies under a private folder; removed when the test process ends.
std::string RunnableByNobody(const std::string& path);

// One echo attempt as the probe reported it.
struct ProbeEcho {
    int Status = -1;
    int RoundTripTime = -1;
    long long RoundTripNanos = -1;
    long long ElapsedNanos = -1;
};

struct ProbeReport {
    RunResult Raw;
    std::string Kind;   // "datagram", "helper" or "none"
    std::string Kind6;  // the ICMPv6 socket's, when an IPv6 echo opened one
    std::vector<ProbeEcho> Echoes;
};

// Parses the probe's output of an `echo` run.
ProbeReport ParseProbe(RunResult raw);

// "ADDRESS,TIMEOUT" for one attempt.
inline std::string Attempt(const std::string& address, int timeoutMs) {
    return address + "," + std::to_string(timeoutMs);
}

}  // namespace tw::test
