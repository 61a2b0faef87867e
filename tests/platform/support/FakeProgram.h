#pragma once
// The program's end of the echo helper's socket pair, played by a test: starts the helper
// (through any command line that ends up executing it, such as `ip netns exec`) with its
// end as descriptor 0, and sends and reads frames of its own choosing.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/posix/EchoFrames.h"

namespace tw::test {

class FakeProgram {
public:
    explicit FakeProgram(const std::vector<std::string>& argv);
    ~FakeProgram();
    FakeProgram(const FakeProgram&) = delete;
    FakeProgram& operator=(const FakeProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    // The frame the helper sends first: its socket opened (status 0) or not.
    std::optional<posix::EchoReplyFrame> ReadyFrame(int timeoutMs = 5000);
    // One message of exactly these bytes.
    bool SendBytes(const void* bytes, size_t size);
    bool Send(const posix::EchoRequestFrame& frame) { return SendBytes(&frame, sizeof frame); }
    // The next reply frame; none when nothing came within the time, or not of a frame's size.
    std::optional<posix::EchoReplyFrame> Read(int timeoutMs);
    // Sends the request and waits for its reply (any other reply is skipped).
    std::optional<posix::EchoReplyFrame> Ask(const posix::EchoRequestFrame& frame, int timeoutMs);
    void CloseOurEnd();
    // The helper's exit status once it ended within the time; -1 when killed by a signal,
    // none when it still runs.
    std::optional<int> ExitWithin(int timeoutMs);

private:
    pid_t pid_ = -1;
    int channel_ = -1;
    std::optional<int> status_;
};

// An echo request of the program's shape: for IPv4 when `address` parses as IPv4.
posix::EchoRequestFrame EchoFrame(const std::string& address, uint32_t serial,
                                  uint32_t timeoutMs = 2000);

// How many echo requests a namespace's kernel has received (IPv4, ICMPv6).
long EchoesReceived(const std::vector<std::string>& inNamespace, bool v6);

}  // namespace tw::test
