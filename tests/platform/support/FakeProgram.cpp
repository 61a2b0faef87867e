/*
 * Starts a program with one end of a socket pair as its descriptor 0 and exchanges fixed-size
 * frames with it over the other end. Requests go out through SendBytes, replies come in through
 * Read, and Ask joins the two by serial number. The exit status is collected once and kept,
 * because a child can be reaped only once. Two free functions build request frames and read a
 * namespace's echo counters.
 */
#include "support/FakeProgram.h"

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "platform/posix/IcmpPacket.h"
#include "support/Subprocess.h"

extern char** environ;

namespace tw::test {

FakeProgram::FakeProgram(const std::vector<std::string>& argv) {
    int pair[2] = {-1, -1};
    // SOCK_SEQPACKET keeps message boundaries, so one send arrives as one receive. Close-on-exec
    // keeps the original descriptors out of the child.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        return;
    }
    channel_ = pair[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 has no close-on-exec flag, so descriptor 0 survives a chain of
    // programs such as `ip netns exec`.
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        pid_ = pid;
    }
    // The child's end is closed here as well, otherwise this process would hold it open and never
    // see the child hang up.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
}

FakeProgram::~FakeProgram() {
    // Closing first gives the child an end of file to exit on. It has two seconds for that before
    // it is killed and reaped.
    CloseOurEnd();
    if (pid_ > 0 && !status_) {
        if (!ExitWithin(2000)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
}

std::optional<posix::EchoReplyFrame> FakeProgram::ReadyFrame(int timeoutMs) {
    // This is simply the next message, so call it before Ask, which discards frames with other
    // serials.
    return Read(timeoutMs);
}

bool FakeProgram::SendBytes(const void* bytes, size_t size) {
    // MSG_NOSIGNAL turns a send to an ended child into a false result instead of a SIGPIPE that
    // would kill the test.
    return ::send(channel_, bytes, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

std::optional<posix::EchoReplyFrame> FakeProgram::Read(int timeoutMs) {
    pollfd fd{channel_, POLLIN, 0};
    if (channel_ < 0 || ::poll(&fd, 1, timeoutMs) <= 0 || !(fd.revents & POLLIN)) {
        return std::nullopt;
    }
    posix::EchoReplyFrame frame;
    // The spare byte exposes oversized messages: one that is too long fills the buffer to frame
    // size plus one and is rejected, where an exact buffer would cut it to a valid length.
    uint8_t buffer[sizeof frame + 1];
    const ssize_t n = ::recv(channel_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n != static_cast<ssize_t>(sizeof frame)) {
        return std::nullopt;
    }
    std::memcpy(&frame, buffer, sizeof frame);
    return frame;
}

std::optional<posix::EchoReplyFrame> FakeProgram::Ask(const posix::EchoRequestFrame& frame,
                                                      int timeoutMs) {
    if (!Send(frame)) {
        return std::nullopt;
    }
    // One deadline covers the whole wait, so skipped replies do not extend it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // The cast rounds down, so 0.4 ms left would become a poll of 0; adding one makes it wait.
        const auto reply = Read(static_cast<int>(left.count()) + 1);
        if (reply && reply->Serial == frame.Serial) {
            return reply;
        }
    }
    return std::nullopt;
}

void FakeProgram::CloseOurEnd() {
    if (channel_ >= 0) {
        ::close(channel_);
        channel_ = -1;
    }
}

std::optional<int> FakeProgram::ExitWithin(int timeoutMs) {
    // After a successful waitpid the pid may belong to another process, so the stored status is
    // returned instead of asking again.
    if (status_ || pid_ <= 0) {
        return status_;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // Checked before the deadline, so a timeout of 0 still makes one attempt.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return status_;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

posix::EchoRequestFrame EchoFrame(const std::string& address, uint32_t serial, uint32_t timeoutMs) {
    posix::EchoRequestFrame frame;
    frame.Op = static_cast<uint8_t>(posix::EchoOp::Echo);
    frame.Serial = serial;
    frame.TimeoutMs = timeoutMs;
    if (::inet_pton(AF_INET, address.c_str(), frame.Address) == 1) {
        frame.IcmpType = posix::kIcmpEchoRequest;
    } else {
        ::inet_pton(AF_INET6, address.c_str(), frame.Address);
        frame.IcmpType = posix::kIcmp6EchoRequest;
    }
    return frame;
}

// The file is read by a `cat` started inside the namespace, because /proc/net shows the reader's
// own network namespace. The result is -1 when the counter is not found.
long EchoesReceived(const std::vector<std::string>& inNamespace, bool v6) {
    std::vector<std::string> argv = inNamespace;
    argv.push_back("cat");
    argv.push_back(v6 ? "/proc/net/snmp6" : "/proc/net/snmp");
    const RunResult r = RunProgram(argv, 10);
    std::istringstream lines(r.Out);
    std::string line;
    if (v6) {
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string name;
            long value = -1;
            if (fields >> name >> value && name == "Icmp6InEchos") {
                return value;
            }
        }
        return -1;
    }
    // Two "Icmp:" lines: the names, then the values.
    std::string names;
    while (std::getline(lines, line)) {
        if (line.rfind("Icmp:", 0) != 0) {
            continue;
        }
        if (names.empty()) {
            names = line;
            continue;
        }
        std::istringstream n(names);
        std::istringstream v(line);
        std::string name;
        std::string value;
        // Walks both lines in step, label included: "Icmp: InMsgs InEchos" over "Icmp: 7 3"
        // returns 3. Pairing by name keeps it independent of the column order.
        while (n >> name && v >> value) {
            if (name == "InEchos") {
                return std::stol(value);
            }
        }
    }
    return -1;
}

}  // namespace tw::test
