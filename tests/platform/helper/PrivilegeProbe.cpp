// What code sharing the program's process could do with its rights, before and after the
// program gives them up, the way the program starts:
//
//   privilege-probe ADDRESS ADDRESS6      prints one "name=value" line per step
//
// before_packet, after_packet: whether a packet socket opens (CAP_NET_RAW);
// cap_eff, cap_prm, cap_inh: the sets after the drop, as /proc shows them;
// new_raw: whether a new raw ICMP socket opens after the drop;
// kind: the ICMP socket the program's handle got; detach: whether the kernel filter of
// each raw socket the process holds could be removed; status, kind6, status6: one echo
// to each address.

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

std::string CapabilityLine(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return line.substr(line.find_first_not_of(" \t", name.size() + 1));
        }
    }
    return "?";
}

// Every raw socket of the process, whoever opened it.
std::string DetachEveryRawFilter() {
    std::string result;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return "?";
    }
    while (const dirent* entry = ::readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        int type = 0;
        socklen_t size = sizeof type;
        if (entry->d_name[0] == '.' || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 ||
            type != SOCK_RAW) {
            continue;
        }
        const int unused = 0;
        const bool removed =
            ::setsockopt(fd, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused) == 0;
        result += removed ? "removed," : "refused,";
    }
    ::closedir(dir);
    return result.empty() ? "none" : result;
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
    if (!posix::DropPrivilegesAfterIcmpSockets()) {
        std::printf("dropped=no\n");
        return 3;
    }
    std::printf("after_packet=%s\n", Opens(PacketSocketOpens()));
    std::printf("cap_eff=%s\ncap_prm=%s\ncap_inh=%s\n", CapabilityLine("CapEff").c_str(),
                CapabilityLine("CapPrm").c_str(), CapabilityLine("CapInh").c_str());
    std::printf("new_raw=%s\n",
                Opens(posix::UniqueFd(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP))
                          .
                          operator bool()));
    std::printf("detach=%s\n", DetachEveryRawFilter().c_str());
    const std::unique_ptr<posix::PosixIcmpHandle> handle = posix::OpenIcmpHandle();
    if (!handle) {
        std::printf("kind=none\n");
        return 0;
    }
    std::printf("kind=%s\n", handle->Kind() == posix::IcmpSocketKind::Raw ? "raw" : "datagram");
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(kEchoRequestData),
                                        kEchoRequestSize);
    std::printf("status=%d\n", handle->SendEcho(address.s_addr, data, 2000).Status);
    const int status6 = handle->SendEcho6(address6, data, 2000).Status;
    const posix::IcmpEndpoint* v6 = handle->OpenedV6();
    std::printf("kind6=%s\nstatus6=%d\n",
                v6 == nullptr                              ? "none"
                : v6->Kind() == posix::IcmpSocketKind::Raw ? "raw"
                                                           : "datagram",
                status6);
    return 0;
}
