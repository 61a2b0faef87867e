// Runs the real POSIX layer for the platform tests, inside whatever namespace and under
// whatever user the test started it with, and prints what it saw, one line per step.
//
//   probe open
//   probe echo ADDRESS,TIMEOUT_MS | sleep,MS | cancel,MS ...
//                                                    one handle for all attempts; cancel
//                                                    cuts the next attempt's wait after MS;
//                                                    an IPv6 ADDRESS goes over ICMPv6, and
//                                                    the ICMPv6 socket's kind ends the output
//   probe respond MODE ALIAS ALIAS6 SECONDS                 see EchoResponder.h
//   probe resolve NAME
//   probe watch NAME TIMEOUT_MS                      one poll per "poll" line on stdin
//   probe clocks                                     the sleep detection's two clocks

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "helper/EchoResponder.h"
#include "ping/CPing.h"
#include "ping/InetAddress.h"
#include "platform/Platform.h"
#include "platform/Utf.h"
#include "platform/posix/DeadlineTimer.h"
#include "platform/posix/IcmpSocket.h"
#include "platform/posix/NetworkChangeSocket.h"
#include "platform/posix/PosixIcmpHandle.h"
#include "platform/posix/PosixSockets.h"

namespace {

using namespace tw;

const char* KindName(posix::IcmpSocketKind kind) {
    switch (kind) {
        case posix::IcmpSocketKind::Datagram: return "datagram";
        case posix::IcmpSocketKind::Raw: return "raw";
        case posix::IcmpSocketKind::Helper: return "helper";
    }
    return "?";
}

// A null handle, which is what a failed open leaves, becomes "none". A handle that is not a
// PosixIcmpHandle is reported as "datagram".
const char* KindName(const IIcmpHandle* handle) {
    if (handle == nullptr) {
        return "none";
    }
    const auto* posixHandle = dynamic_cast<const posix::PosixIcmpHandle*>(handle);
    return KindName(posixHandle ? posixHandle->Kind() : posix::IcmpSocketKind::Datagram);
}

// The ICMPv6 socket's kind, once an IPv6 echo has opened it.
void PrintKind6(const IIcmpHandle& handle) {
    const auto* posixHandle = dynamic_cast<const posix::PosixIcmpHandle*>(&handle);
    // An IPv4-only run leaves OpenedV6() null and prints no kind6 line at all, so a reader must
    // accept its absence.
    if (posixHandle && posixHandle->OpenedV6()) {
        std::printf("kind6=%s\n", KindName(posixHandle->OpenedV6()->Kind()));
    }
}

int Open() {
    posix::PosixIcmpService service;
    const auto handle = service.IcmpCreateFile();
    std::printf("kind=%s\n", KindName(handle.get()));
    return handle ? 0 : 3;
}

int Echo(int argc, char** argv) {
    posix::PosixIcmpService service;
    const auto handle = service.IcmpCreateFile();
    std::printf("kind=%s\n", KindName(handle.get()));
    // Stdout is fully buffered when it is a pipe. Flushing here and after each echo lets a reader
    // see the results while later steps still wait.
    std::fflush(stdout);
    if (!handle) {
        return 3;
    }
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(kEchoRequestData),
                                        kEchoRequestSize);
    // Negative means no cancel is pending. The value survives a sleep step, a second cancel
    // replaces it, and the next echo uses it up; "cancel,0" still counts as pending.
    long cancelAfter = -1;
    for (int i = 0; i < argc; ++i) {
        const std::string step = argv[i];
        const size_t comma = step.find(',');
        if (comma == std::string::npos) {
            return 2;
        }
        const std::string head = step.substr(0, comma);
        // For "sleep,50" the comma is at index 5, so the head is "sleep" and the value 50.
        // std::stol throws when no number follows the comma, and main turns that into exit status
        // 4.
        const long value = std::stol(step.substr(comma + 1));
        if (head == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(value));
            continue;
        }
        if (head == "cancel") {
            cancelAfter = value;
            continue;
        }
        in_addr address{};
        Ipv6Address address6;
        // IPv6 is tried first and IPv4 only if that fails. Host names are not looked up:
        // "localhost,1000" fits neither family and returns 2.
        const bool v6 = inet_pton(AF_INET6, head.c_str(), address6.Bytes.data()) == 1;
        if (!v6 && inet_pton(AF_INET, head.c_str(), &address) != 1) {
            return 2;
        }
        std::thread canceller;
        // The delay runs from just before the send, since the thread starts ahead of the call it
        // is to interrupt. Without a pending cancel the thread object stays empty and is not
        // joinable.
        if (cancelAfter >= 0) {
            canceller = std::thread([&handle, cancelAfter] {
                std::this_thread::sleep_for(std::chrono::milliseconds(cancelAfter));
                handle->CancelWait();
            });
            cancelAfter = -1;
        }
        // This measures the whole call on a monotonic clock, so a change of the system time cannot
        // distort it. It is printed beside the reply's own times.
        const int64_t start = posix::MonotonicNanos();
        const EchoReply reply =
            v6 ? handle->SendEcho6(address6, data, static_cast<uint32_t>(value))
               : handle->SendEcho(address.s_addr, data, static_cast<uint32_t>(value));
        const int64_t elapsed = posix::MonotonicNanos() - start;
        // Destroying a joinable thread would terminate the process, and this one holds a reference
        // to the handle. If the echo ends before the delay is over, the join waits out the rest,
        // which is why elapsed is taken first.
        if (canceller.joinable()) {
            canceller.join();
        }
        // A failed echo prints its status here too. Each address step that reaches this point
        // gives one line, while sleep and cancel give none, and EchoFixture::Probe checks the
        // count on that basis.
        std::printf("status=%d rtt=%d nanos=%lld elapsed=%lld\n", reply.Status, reply.RoundTripTime,
                    static_cast<long long>(reply.RoundTripNanos), static_cast<long long>(elapsed));
        std::fflush(stdout);
    }
    PrintKind6(*handle);
    return 0;
}

// A name that does not resolve prints "address=none" and still exits with 0, so callers must read
// the text, not the status.
int Resolve(const std::string& name) {
    posix::PosixSocketLibrary sockets;
    const auto address = sockets.ResolveName(Utf8ToUtf16(name));
    std::string text = "none";
    if (address) {
        // get_if gives null when the variant does not hold an IPv4 address, and the other branch
        // then takes it as an Ipv6Address.
        const uint32_t* v4 = std::get_if<uint32_t>(&*address);
        text = v4 ? InetNtoa(*v4) : Inet6Ntop(std::get<Ipv6Address>(*address));
    }
    std::printf("address=%s\n", text.c_str());
    return 0;
}

// The system resolver, counting the lookups the core asks for.
class CountingSockets final : public ISocketLibrary {
public:
    int32_t Startup(uint16_t version) override { return real_.Startup(version); }
    int32_t Cleanup() override { return real_.Cleanup(); }
    std::optional<HostAddress> ResolveName(const std::u16string& name) override {
        // Counted before the real lookup, so failed lookups are included.
        ++Lookups;
        return real_.ResolveName(name);
    }
    // Atomic, so Watch can read it even while a lookup runs on another thread.
    std::atomic<int> Lookups{0};

private:
    posix::PosixSocketLibrary real_;
};

// Messages go to stderr to keep stdout to the result lines, and the answer is an immediate OK, so
// nobody has to dismiss a dialog.
class StderrMessageBox final : public IMessageBox {
public:
    int32_t Show(const std::u16string& text, MessageIcon) override {
        std::fprintf(stderr, "%s\n", Utf16ToUtf8(text).c_str());
        return kIdOk;
    }
};

int Watch(const std::string& name, int timeout) {
    // Watch keeps its own share of this object, beside the one in the ports, to read the counter
    // after each poll.
    auto sockets = std::make_shared<CountingSockets>();
    PlatformPorts ports;
    ports.Sockets = sockets;
    ports.Icmp = std::make_shared<posix::PosixIcmpService>();
    ports.MessageBox = std::make_shared<StderrMessageBox>();
    InstallPlatform(ports);
    int status = 0;
    {
        // The ports must be installed before this object is set up. The inner scope destroys it
        // before they are replaced by empty ones below.
        CPing ping;
        if (!ping.Init(Utf8ToUtf16(name), timeout, 1)) {
            std::printf("init=failed\n");
            status = 3;
        } else {
            std::printf("init=ok\n");
            std::fflush(stdout);
            std::string line;
            // The test sets the pace by writing lines, and closing stdin ends the loop. Lines
            // other than "poll" are ignored without an answer.
            while (std::getline(std::cin, line)) {
                if (line != "poll") {
                    continue;
                }
                ping.Ping();
                // The lookup count is a running total: the same number on two successive lines
                // means the later poll asked for no new lookup. The flush lets the test wait for
                // this line before it sends the next "poll".
                std::printf("icon=%d ipstr=%s formatted=%s error=%d lookups=%d\n", ping.IconIndex(),
                            Utf16ToUtf8(ping.IPStr()).c_str(),
                            Utf16ToUtf8(ping.GetFormattedAddress()).c_str(), ping.ErrorCode(),
                            sockets->Lookups.load());
                std::fflush(stdout);
            }
        }
    }
    InstallPlatform({});
    return status;
}

}  // namespace

// Exit status 2 means wrong usage, 3 that the handle or the watch could not be set up, and 4 an
// exception. Otherwise the command's own status is returned.
int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    const std::string command = argv[1];
    try {
        if (command == "open") {
            return Open();
        }
        if (command == "echo") {
            // Skips the program name and the command. With no steps left, Echo only opens the
            // handle and prints its kind.
            return Echo(argc - 2, argv + 2);
        }
        // Six counts the program name, the command and its four arguments. Any other number
        // matches no branch and ends in status 2.
        if (command == "respond" && argc == 6) {
            return tw::test::RunEchoResponder(argv[2], argv[3], argv[4], std::stoi(argv[5]));
        }
        if (command == "resolve" && argc == 3) {
            return Resolve(argv[2]);
        }
        if (command == "watch" && argc == 4) {
            return Watch(argv[2], std::stoi(argv[3]));
        }
        if (command == "clocks") {
            const SleepClocks clocks = posix::ReadSleepClocks();
            std::printf("awake=%lld total=%lld\n", static_cast<long long>(clocks.Awake),
                        static_cast<long long>(clocks.Total));
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "probe: %s\n", e.what());
        return 4;
    }
    return 2;
}
