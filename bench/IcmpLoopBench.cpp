// The overshoot of a time-out as the program waits: the ICMP handle on the Qt event
// loop (bench/run-icmp prints it beside the blocking wait of tw_icmp_bench).
//
//   tw_icmp_loop_bench ADDRESS COUNT TIMEOUT_MS      median and worst wait past the timeout
//                                                   (an IPv6 ADDRESS over ICMPv6)

#include <arpa/inet.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ping/CPing.h"
#include "platform/posix/DeadlineTimer.h"
#include "platform/qt/QtIcmpHandle.h"

// Starts one echo at a time on an asynchronous handle and turns the Qt event loop until its
// callback has stored a reply, then records how far the elapsed time passed the time-out. The
// target must stay silent, as any other status ends the run with 1. Bad arguments give 2.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    in_addr address{};
    tw::Ipv6Address address6;
    const bool v6 = argc == 4 && inet_pton(AF_INET6, argv[1], address6.Bytes.data()) == 1;
    if (argc != 4 || (!v6 && inet_pton(AF_INET, argv[1], &address) != 1)) {
        std::fprintf(stderr, "usage: see the source\n");
        return 2;
    }
    const int count = std::stoi(argv[2]);
    const auto timeoutMs = static_cast<uint32_t>(std::stoi(argv[3]));
    const auto handle = tw::qt::QtIcmpService().IcmpCreateFile();
    if (!handle) {
        std::fprintf(stderr, "no ICMP socket\n");
        return 1;
    }
    std::vector<double> overshoots;
    for (int i = 0; i < count; ++i) {
        // Empty again for each probe, so the wait below cannot end on the previous reply.
        std::optional<tw::EchoReply> reply;
        const int64_t start = tw::posix::MonotonicNanos();
        // Captures locals of this turn by reference, which holds because the turn does not end
        // normally before the callback has run.
        const auto done = [&](const tw::EchoReply& r) { reply = r; };
        if (v6) {
            handle->StartEcho6(address6, tw::EchoRequestData(), timeoutMs, done);
        } else {
            handle->StartEcho(address.s_addr, tw::EchoRequestData(), timeoutMs, done);
        }
        // Sleeps inside Qt between events instead of spinning; an unrelated event merely causes
        // another turn.
        while (!reply) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const int64_t elapsed = tw::posix::MonotonicNanos() - start;
        if (reply->Status != tw::kIpReqTimedOut) {
            std::fprintf(stderr, "expected a time-out, got %d\n", reply->Status);
            return 1;
        }
        overshoots.push_back(static_cast<double>(elapsed) / 1e6 - timeoutMs);
    }
    // Sorting serves both figures: the middle gives the median and the last element the worst
    // case.
    std::sort(overshoots.begin(), overshoots.end());
    const size_t mid = overshoots.size() / 2;
    const double median =
        overshoots.size() % 2 ? overshoots[mid] : (overshoots[mid - 1] + overshoots[mid]) / 2;
    std::printf("%.3f %.3f\n", median, overshoots.back());
    return 0;
}
