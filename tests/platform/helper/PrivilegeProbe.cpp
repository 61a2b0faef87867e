// What code sharing the program's process could do with its rights, the way the program
// starts, and what its echo helper holds meanwhile:
//
//   privilege-probe ADDRESS ADDRESS6      prints one "name=value" line per step
//
// before_packet, after_packet: whether a packet socket opens (CAP_NET_RAW) before and
// after the program's start clears its capabilities;
// cap_eff, cap_prm, cap_inh: the sets after that, as /proc shows them;
// new_raw: whether a raw ICMP socket opens then;
// kind, status, kind6, status6: the handle's endpoints and one echo to each address;
// raw_fds: the raw sockets the process holds after the echoes (none, or how many);
// helpers: the echo helpers running for it; helper_cap_eff, helper_cap_prm,
// helper_nnp: the first one's effective and permitted sets and no-new-privileges flag.

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/if_ether.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ping/CPing.h"
#include "platform/posix/IcmpSocket.h"
#include "platform/posix/PosixIcmpHandle.h"
#include "platform/posix/Privileges.h"
#include "platform/posix/UniqueFd.h"

namespace {

using namespace tw;

const char* Opens(bool opened) {
    return opened ? "opens" : "refused";
}

bool PacketSocketOpens() {
    return posix::UniqueFd(::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL)))
        .
        operator bool();
}

std::string StatusLine(const std::string& pid, const std::string& name) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return line.substr(line.find_first_not_of(" \t", name.size() + 1));
        }
    }
    return "?";
}

std::string RawSockets() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return "?";
    }
    while (const dirent* entry = ::readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        int type = 0;
        socklen_t size = sizeof type;
        if (entry->d_name[0] != '.' && ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 &&
            type == SOCK_RAW) {
            ++count;
        }
    }
    ::closedir(dir);
    return count == 0 ? "none" : std::to_string(count);
}

// The processes whose parent is this one.
std::vector<std::string> Children() {
    std::vector<std::string> children;
    const std::string self = std::to_string(::getpid());
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) {
        return children;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        if (StatusLine(entry->d_name, "PPid") == self) {
            children.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    return children;
}

const char* KindName(const posix::EchoEndpoint* endpoint) {
    if (endpoint == nullptr) {
        return "none";
    }
    switch (endpoint->Kind()) {
        case posix::IcmpSocketKind::Datagram: return "datagram";
        case posix::IcmpSocketKind::Raw: return "raw";
        case posix::IcmpSocketKind::Helper: return "helper";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    in_addr address{};
    Ipv6Address address6;
    if (argc != 3 || ::inet_pton(AF_INET, argv[1], &address) != 1 ||
        ::inet_pton(AF_INET6, argv[2], address6.Bytes.data()) != 1) {
        return 2;
    }
    std::printf("before_packet=%s\n", Opens(PacketSocketOpens()));
    if (!posix::ClearCapabilities()) {
        std::printf("dropped=no\n");
        return 3;
    }
    std::printf("after_packet=%s\n", Opens(PacketSocketOpens()));
    std::printf("cap_eff=%s\ncap_prm=%s\ncap_inh=%s\n", StatusLine("self", "CapEff").c_str(),
                StatusLine("self", "CapPrm").c_str(), StatusLine("self", "CapInh").c_str());
    std::printf("new_raw=%s\n",
                Opens(posix::UniqueFd(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP))
                          .
                          operator bool()));
    std::fflush(stdout);
    const std::unique_ptr<posix::PosixIcmpHandle> handle = posix::OpenIcmpHandle();
    if (!handle) {
        std::printf("kind=none\nraw_fds=%s\n", RawSockets().c_str());
        return 0;
    }
    std::printf("kind=%s\n", KindName(&handle->V4()));
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(kEchoRequestData),
                                        kEchoRequestSize);
    std::printf("status=%d\n", handle->SendEcho(address.s_addr, data, 2000).Status);
    const int status6 = handle->SendEcho6(address6, data, 2000).Status;
    std::printf("kind6=%s\nstatus6=%d\n", KindName(handle->OpenedV6()), status6);
    std::printf("raw_fds=%s\n", RawSockets().c_str());
    const std::vector<std::string> helpers = Children();
    std::printf("helpers=%zu\n", helpers.size());
    if (!helpers.empty()) {
        std::printf("helper_cap_eff=%s\nhelper_cap_prm=%s\nhelper_nnp=%s\n",
                    StatusLine(helpers[0], "CapEff").c_str(),
                    StatusLine(helpers[0], "CapPrm").c_str(),
                    StatusLine(helpers[0], "NoNewPrivs").c_str());
    }
    return 0;
}
