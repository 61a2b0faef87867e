// Measures our ICMP echo port; bench/run-icmp runs it next to iputils ping and fping.
//
//   tw_icmp_bench rtt ADDRESS COUNT INTERVAL_MS     median round trip, ms
//   tw_icmp_bench overshoot ADDRESS COUNT TIMEOUT_MS median and worst wait past the timeout
//   tw_icmp_bench cpu ADDRESS COUNT                 CPU per probe: ours, spawning ping -c1,
//                                                   and sleeping as long as one probe
//   tw_icmp_bench path ADDRESS COUNT                per probe: the CPU (ms) and wake-ups of
//                                                   this process and of its echo helpers
//                                                   (0 on the datagram path), then the kind
// An IPv6 ADDRESS is probed over ICMPv6 (and ping is spawned with -6).

#include <arpa/inet.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ping/CPing.h"
#include "platform/posix/DeadlineTimer.h"
#include "platform/posix/IcmpSocket.h"
#include "platform/posix/PosixIcmpHandle.h"

// Runs one of three measurements against a single target, which main parses once and passes on
// together with the count. Each measurement opens one ICMP handle through OpenOrSay before its
// clocks are read and reuses it for every probe, so the cost of opening stays out of the figures.
// Results go to stdout as one line of numbers separated by spaces, and complaints go to stderr.
// The exit status is 0 for a full measurement, 1 for one that failed and 2 for arguments that
// cannot be used.
extern char** environ;

namespace {

using namespace tw;

// A view of the constant payload, not a copy; both address families send the same bytes.
const std::span<const uint8_t> kData(reinterpret_cast<const uint8_t*>(kEchoRequestData),
                                     kEchoRequestSize);

// Sorts its own copy, so the caller's order is kept. An even count averages the two middle values:
// 9, 1, 4, 2 gives (2 + 4) / 2 = 3. Rtt relies on the 0 for an empty list when no probe was
// answered.
double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// User plus system time so far, so callers subtract two readings. With RUSAGE_CHILDREN the kernel
// counts only children that have ended and been waited for.
double CpuMs(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The host probed: IPv4 or IPv6.
struct Target {
    // Chooses which of the two addresses below Echo uses.
    bool V6 = false;
    // In network byte order, as inet_pton writes it.
    uint32_t Address = 0;
    Ipv6Address Address6;
};

EchoReply Echo(IIcmpHandle& handle, const Target& target, uint32_t timeoutMs) {
    return target.V6 ? handle.SendEcho6(target.Address6, kData, timeoutMs)
                     : handle.SendEcho(target.Address, kData, timeoutMs);
}

std::unique_ptr<IIcmpHandle> OpenOrSay() {
    auto handle = posix::PosixIcmpService().IcmpCreateFile();
    if (!handle) {
        std::fprintf(stderr, "no ICMP socket\n");
    }
    return handle;
}

// The echo helpers this process started: their time on the CPU (ns, from schedstat, which
// is exact where /proc's ticks are 10 ms) and their voluntary context switches.
struct ChildUse {
    double CpuMs = 0;
    long Wakes = 0;
};

ChildUse HelperUse() {
    ChildUse use;
    const std::string self = "PPid:\t" + std::to_string(::getpid());
    DIR* dir = ::opendir("/proc");
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        const std::string folder = std::string("/proc/") + entry->d_name;
        std::ifstream status(folder + "/status");
        std::string line;
        bool child = false;
        long wakes = 0;
        while (std::getline(status, line)) {
            child = child || line == self;
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                wakes = std::stol(line.substr(line.find(':') + 1));
            }
        }
        if (child) {
            long long nanos = 0;
            std::ifstream(folder + "/schedstat") >> nanos;
            use.CpuMs += static_cast<double>(nanos) / 1e6;
            use.Wakes += wakes;
        }
    }
    if (dir) {
        ::closedir(dir);
    }
    return use;
}

long OwnWakes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

int Path(const Target& address, int count) {
    const auto handle = OpenOrSay();
    if (!handle) {
        return 1;
    }
    // One probe first, so that the ICMPv6 helper is started before the measurement.
    Echo(*handle, address, 2000);
    const double before = CpuMs(RUSAGE_SELF);
    const long wakesBefore = OwnWakes();
    const ChildUse helperBefore = HelperUse();
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        answered += Echo(*handle, address, 2000).Status == kIpSuccess;
        // The program's polls are a second apart at the least; a millisecond keeps the
        // helper's try spacing out of the figures.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double own = (CpuMs(RUSAGE_SELF) - before) / count;
    const double wakes = static_cast<double>(OwnWakes() - wakesBefore) / count;
    const ChildUse helperAfter = HelperUse();
    const auto* posixHandle = dynamic_cast<const posix::PosixIcmpHandle*>(handle.get());
    const bool helper = posixHandle && posixHandle->Kind() == posix::IcmpSocketKind::Helper;
    std::printf("%.4f %.4f %.2f %.2f %s\n", own, (helperAfter.CpuMs - helperBefore.CpuMs) / count,
                wakes, static_cast<double>(helperAfter.Wakes - helperBefore.Wakes) / count,
                helper ? "helper" : "datagram");
    return answered == count ? 0 : 1;
}

// Unanswered probes add no sample, so the second number printed tells how many replies the median
// rests on.
int Rtt(const Target& address, int count, int intervalMs) {
    const auto handle = OpenOrSay();
    if (!handle) {
        return 1;
    }
    std::vector<double> rtts;
    for (int i = 0; i < count; ++i) {
        const EchoReply reply = Echo(*handle, address, 2000);
        if (reply.Status == kIpSuccess) {
            rtts.push_back(static_cast<double>(reply.RoundTripNanos) / 1e6);
        }
        // The pause follows the reply, so with an interval of 20 ms and a round trip of 5 ms
        // probes leave about 25 ms apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    }
    std::printf("%.3f %zu\n", Median(rtts), rtts.size());
    return rtts.empty() ? 1 : 0;
}

// Needs an address that stays silent: any status but a time-out ends the run, since a reply would
// say nothing about the wait.
int Overshoot(const Target& address, int count, int timeoutMs) {
    const auto handle = OpenOrSay();
    if (!handle) {
        return 1;
    }
    std::vector<double> overshoots;
    for (int i = 0; i < count; ++i) {
        const int64_t start = posix::MonotonicNanos();
        const EchoReply reply = Echo(*handle, address, static_cast<uint32_t>(timeoutMs));
        const int64_t elapsed = posix::MonotonicNanos() - start;
        if (reply.Status != kIpReqTimedOut) {
            std::fprintf(stderr, "expected a time-out, got %d\n", reply.Status);
            return 1;
        }
        // A wait of 100.35 ms on a time-out of 100 ms is kept as 0.35.
        overshoots.push_back(static_cast<double>(elapsed) / 1e6 - timeoutMs);
    }
    std::printf("%.3f %.3f\n", Median(overshoots),
                *std::max_element(overshoots.begin(), overshoots.end()));
    return 0;
}

// Takes the target twice: parsed for our own probes, and as text for the ping command line.
int Cpu(const Target& address, const std::string& dotted, int count) {
    const auto handle = OpenOrSay();
    if (!handle) {
        return 1;
    }
    const double before = CpuMs(RUSAGE_SELF);
    const int64_t wallBefore = posix::MonotonicNanos();
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        answered += Echo(*handle, address, 2000).Status == kIpSuccess;
    }
    const double ours = (CpuMs(RUSAGE_SELF) - before) / count;
    // The mean wall time of a probe, unanswered ones included; the sleeping loop below waits this
    // long each turn.
    const int64_t wallPerProbe = (posix::MonotonicNanos() - wallBefore) / count;

    // The floor: merely sleeping as long as a probe waits costs this much CPU here (a
    // virtual CPU woken from idle is slow to resume).
    const double sleepBefore = CpuMs(RUSAGE_SELF);
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(wallPerProbe));
    }
    const double floor = (CpuMs(RUSAGE_SELF) - sleepBefore) / count;

    const double selfBefore = CpuMs(RUSAGE_SELF);
    const double childrenBefore = CpuMs(RUSAGE_CHILDREN);
    int pingOk = 0;
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> args{"ping", address.V6 ? "-6" : "-4", "-c1", "-W2", "-n", "-q",
                                      dotted};
        // These pointers lead into the strings of args, which must stay alive and unchanged until
        // the spawn call has returned.
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Applies to the child alone, and keeps ping's output out of the result line on stdout.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "ping", &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            // Besides giving the exit status, this wait is what adds the child's time to
            // RUSAGE_CHILDREN; without it the spawned figure would miss ping's own work.
            waitpid(pid, &status, 0);
            pingOk += WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    // Our share is the cost of spawning and waiting, the children's share is ping itself: 30 ms
    // and 170 ms over 100 runs make 2 ms a probe.
    const double spawned =
        (CpuMs(RUSAGE_SELF) - selfBefore + CpuMs(RUSAGE_CHILDREN) - childrenBefore) / count;
    std::printf("%.4f %.4f %.4f %d %d\n", ours, spawned, floor, answered, pingOk);
    // One lost probe on either side fails the run, because a time-out would distort the averages.
    return answered == count && pingOk == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 &&
        !(argc == 4 && (std::string(argv[1]) == "cpu" || std::string(argv[1]) == "path"))) {
        std::fprintf(stderr, "usage: see the source\n");
        return 2;
    }
    const std::string mode = argv[1];
    Target address;
    address.V6 = inet_pton(AF_INET6, argv[2], address.Address6.Bytes.data()) == 1;
    if (!address.V6 && inet_pton(AF_INET, argv[2], &address.Address) != 1) {
        return 2;
    }
    const int count = std::stoi(argv[3]);
    if (mode == "rtt") {
        return Rtt(address, count, std::stoi(argv[4]));
    }
    if (mode == "overshoot") {
        return Overshoot(address, count, std::stoi(argv[4]));
    }
    if (mode == "cpu") {
        return Cpu(address, argv[2], count);
    }
    if (mode == "path") {
        return Path(address, count);
    }
    return 2;
}
