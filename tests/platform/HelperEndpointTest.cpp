// The program's side of the echo helper, in a child in a network namespace of its own
// (loopback up, the ping range closed, root): the helper is started for the address
// asked (or before, while the toolkit starts), restarted for another one and after it
// died, always behind the descriptor number the event loop watches, and a dead helper's
// attempt fails at once.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ping/CPing.h"
#include "platform/posix/IcmpSocket.h"
#include "support/Probe.h"

namespace tw::test {
namespace {

using posix::EchoEndpoint;
using posix::IcmpFamily;

std::span<const uint8_t> Data() {
    return {reinterpret_cast<const uint8_t*>(kEchoRequestData), kEchoRequestSize};
}

// The processes this one started and has not reaped.
std::vector<pid_t> Children() {
    std::vector<pid_t> children;
    const std::string self = "PPid:\t" + std::to_string(::getpid());
    DIR* dir = ::opendir("/proc");
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line == self) {
                children.push_back(std::atoi(entry->d_name));
            }
        }
    }
    if (dir) {
        ::closedir(dir);
    }
    return children;
}

// Waits on the endpoint's descriptor as the event loop does, until the attempt ends.
std::optional<EchoReply> Wait(EchoEndpoint& endpoint, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        pollfd fd{endpoint.Fd(), POLLIN, 0};
        if (::poll(&fd, 1, 10) > 0) {
            if (auto reply = endpoint.Collect((fd.revents & POLLERR) != 0)) {
                return reply;
            }
        }
    }
    return std::nullopt;
}

int32_t Echo(EchoEndpoint& endpoint, const char* address) {
    if (const auto over = endpoint.Begin(::inet_addr(address), Data(), 2000)) {
        return over->Status;
    }
    const auto reply = Wait(endpoint, 3000);
    return reply ? reply->Status : -1;
}

void SetSysctl(const char* path, const char* value) {
    std::ofstream(path) << value;
}

// `body` in a forked child in a namespace of its own; its return value is the child's status.
int InOwnNamespace(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0) {
            _exit(10);
        }
        SetSysctl("/proc/sys/net/ipv4/ping_group_range", "1 0");
        _exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(HelperEndpoint, AnotherAddressGetsAnotherHelperBehindTheSameDescriptor) {
    TW_REQUIRE_ROOT();
    EXPECT_EQ(InOwnNamespace([] {
                  const auto endpoint = posix::OpenIcmpEndpoint(IcmpFamily::V4);
                  if (!endpoint || endpoint->Kind() != posix::IcmpSocketKind::Helper) {
                      return 11;
                  }
                  const int fd = endpoint->Fd();
                  if (Echo(*endpoint, "127.0.0.1") != kIpSuccess) {
                      return 12;
                  }
                  const std::vector<pid_t> first = Children();
                  if (first.size() != 1) {
                      return 13;
                  }
                  if (Echo(*endpoint, "127.0.0.2") != kIpSuccess) {
                      return 14;
                  }
                  const std::vector<pid_t> second = Children();
                  // One helper at a time, the first one gone and reaped.
                  if (second.size() != 1 || second == first) {
                      return 15;
                  }
                  return endpoint->Fd() == fd ? 0 : 16;
              }),
              0);
}

TEST(HelperEndpoint, AHelperThatDiesFailsItsAttemptAtOnceAndTheNextStartsAnother) {
    TW_REQUIRE_ROOT();
    EXPECT_EQ(InOwnNamespace([] {
                  const auto endpoint = posix::OpenIcmpEndpoint(IcmpFamily::V4);
                  if (!endpoint || endpoint->Kind() != posix::IcmpSocketKind::Helper) {
                      return 11;
                  }
                  const int fd = endpoint->Fd();
                  SetSysctl("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1");
                  if (endpoint->Begin(::inet_addr("127.0.0.1"), Data(), 60000)) {
                      return 12;
                  }
                  const std::vector<pid_t> helpers = Children();
                  if (helpers.size() != 1 || ::kill(helpers[0], SIGKILL) != 0) {
                      return 13;
                  }
                  const auto reply = Wait(*endpoint, 1000);
                  if (!reply || reply->Status != kIpGeneralFailure) {
                      return 14;
                  }
                  // Quiet now: nothing wakes the loop until the next attempt.
                  pollfd quiet{endpoint->Fd(), POLLIN, 0};
                  if (::poll(&quiet, 1, 100) != 0) {
                      return 15;
                  }
                  SetSysctl("/proc/sys/net/ipv4/icmp_echo_ignore_all", "0");
                  if (Echo(*endpoint, "127.0.0.1") != kIpSuccess) {
                      return 16;
                  }
                  return endpoint->Fd() == fd ? 0 : 17;
              }),
              0);
}

TEST(HelperEndpoint, TheHelperStartedBeforeTheToolkitIsTheOneTheFirstEndpointTakes) {
    TW_REQUIRE_ROOT();
    EXPECT_EQ(InOwnNamespace([] {
                  posix::StartEchoHelperEarly();
                  const std::vector<pid_t> early = Children();
                  if (early.size() != 1) {
                      return 11;
                  }
                  const auto endpoint = posix::OpenIcmpEndpoint(IcmpFamily::V4);
                  if (!endpoint || endpoint->Kind() != posix::IcmpSocketKind::Helper) {
                      return 12;
                  }
                  if (Echo(*endpoint, "127.0.0.1") != kIpSuccess) {
                      return 13;
                  }
                  return Children() == early ? 0 : 14;
              }),
              0);
}

TEST(HelperEndpoint, AnEndpointThatEndsLeavesNoHelperBehind) {
    TW_REQUIRE_ROOT();
    EXPECT_EQ(InOwnNamespace([] {
                  pid_t helper = -1;
                  {
                      const auto endpoint = posix::OpenIcmpEndpoint(IcmpFamily::V4);
                      if (!endpoint || Echo(*endpoint, "127.0.0.1") != kIpSuccess) {
                          return 11;
                      }
                      const std::vector<pid_t> helpers = Children();
                      if (helpers.size() != 1) {
                          return 12;
                      }
                      helper = helpers[0];
                  }
                  // Reaped by the endpoint's end: no such process any more.
                  return ::kill(helper, 0) != 0 && Children().empty() ? 0 : 13;
              }),
              0);
}

}  // namespace
}  // namespace tw::test
