// Runs as the library is loaded, before the toolkit asks it for anything: appends one line
// to $TW_PROBE_REPORT with the process's capability sets, whether a packet socket (which
// sees every interface's traffic) opens, the descriptors whose sockets the kernel lists as
// raw IPv4 or IPv6 ones, and whether the kernel filter of each raw socket the process
// holds can be taken off.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string StatusField(const char* name) {
    std::string result = "?";
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return result;
    }
    char line[256];
    const size_t length = std::strlen(name);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
            result = std::string(line + length + 1);
            result.erase(0, result.find_first_not_of(" \t"));
            result.erase(result.find_last_not_of(" \t\n") + 1);
        }
    }
    std::fclose(status);
    return result;
}

// The inodes of the namespace's raw sockets, from the kernel's tables, as " N " each.
std::string RawInodes() {
    std::string inodes = " ";
    for (const char* table : {"/proc/net/raw", "/proc/net/raw6"}) {
        FILE* file = std::fopen(table, "r");
        if (file == nullptr) {
            return "?";
        }
        char line[512];
        bool header = true;
        while (std::fgets(line, sizeof line, file) != nullptr) {
            unsigned long inode = 0;
            // sl local remote st tx:rx tr:when retrnsmt uid timeout inode
            if (!header &&
                std::sscanf(line, "%*s %*s %*s %*s %*s %*s %*s %*s %*s %lu", &inode) == 1) {
                inodes += std::to_string(inode) + " ";
            }
            header = false;
        }
        std::fclose(file);
    }
    return inodes;
}

// The process's descriptors whose socket is one of the raw sockets, as "3,4,", or "none".
std::string RawDescriptors() {
    const std::string raw = RawInodes();
    if (raw == "?") {
        return "?";
    }
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return "?";
    }
    std::string result;
    while (const dirent* entry = ::readdir(dir)) {
        char target[64] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        unsigned long inode = 0;
        if (length > 0 && std::sscanf(target, "socket:[%lu]", &inode) == 1 &&
            raw.find(" " + std::to_string(inode) + " ") != std::string::npos) {
            result += std::string(entry->d_name) + ",";
        }
    }
    ::closedir(dir);
    return result.empty() ? "none" : result;
}

std::string DetachRawFilters() {
    std::string result;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return "?";
    }
    while (const dirent* entry = ::readdir(dir)) {
        int type = 0;
        int domain = 0;
        socklen_t size = sizeof type;
        socklen_t domain_size = sizeof domain;
        const int fd = std::atoi(entry->d_name);
        // Netlink sockets are raw too; only the IP ones send packets.
        if (entry->d_name[0] == '.' || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 ||
            type != SOCK_RAW ||
            ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &domain_size) != 0 ||
            (domain != AF_INET && domain != AF_INET6)) {
            continue;
        }
        const int unused = 0;
        result += ::setsockopt(fd, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused) == 0
                      ? "removed,"
                      : "refused,";
    }
    ::closedir(dir);
    return result.empty() ? "none" : result;
}

__attribute__((constructor)) void Report() {
    const char* path = std::getenv("TW_PROBE_REPORT");
    if (path == nullptr) {
        return;
    }
    const int packet = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (packet >= 0) {
        ::close(packet);
    }
    const std::string line = std::string("kind=") + TW_KIND + " cap_eff=" + StatusField("CapEff") +
                             " cap_prm=" + StatusField("CapPrm") +
                             " packet=" + (packet >= 0 ? "opens" : "refused") +
                             " raw=" + RawDescriptors() + " detach=" + DetachRawFilters() + "\n";
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
        ::close(fd);
    }
}

}  // namespace
