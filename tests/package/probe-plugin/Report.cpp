// Runs as the library is loaded, before the toolkit asks it for anything: appends one line
// to $TW_PROBE_REPORT with the process's capability sets, whether a packet socket (which
// sees every interface's traffic) opens, and whether the kernel filter of each raw socket
// the process holds can be taken off.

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

std::string DetachRawFilters() {
    std::string result;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return "?";
    }
    while (const dirent* entry = ::readdir(dir)) {
        int type = 0;
        socklen_t size = sizeof type;
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 ||
            type != SOCK_RAW) {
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
                             " detach=" + DetachRawFilters() + "\n";
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
        ::close(fd);
    }
}

}  // namespace
