#pragma once
// The echo helper as the program starts it: its own executable beside the program's
// (never one found through PATH), an empty environment, and one end of a SOCK_SEQPACKET
// socket pair. It ends when the program closes its end.

#include <sys/types.h>

#include <string>

#include "platform/posix/EchoEndpoint.h"
#include "platform/posix/UniqueFd.h"

namespace tw::posix {

// The helper's path: the folder of /proc/self/exe; empty when it cannot be read.
std::string EchoHelperPath();

class EchoHelperProcess {
public:
    EchoHelperProcess() = default;
    EchoHelperProcess(EchoHelperProcess&& other) noexcept;
    EchoHelperProcess& operator=(EchoHelperProcess&& other) noexcept;
    EchoHelperProcess(const EchoHelperProcess&) = delete;
    EchoHelperProcess& operator=(const EchoHelperProcess&) = delete;
    // Ends the helper and waits for it.
    ~EchoHelperProcess();

    // Starts the helper at `path` for `family` and waits for it to say its socket is open;
    // not Running() when it could not start or did not get its socket.
    static EchoHelperProcess Start(const std::string& path, IcmpFamily family);
    // The same in two steps, so that the helper opens its socket while the program does
    // other work: Spawn returns at once, WaitReady waits for the helper's word.
    static EchoHelperProcess Spawn(const std::string& path, IcmpFamily family);
    bool WaitReady();

    bool Running() const { return pid_ > 0; }
    // The program's end of the socket pair, non-blocking, close-on-exec.
    UniqueFd TakeChannel() { return std::move(channel_); }

private:
    void End();

    pid_t pid_ = -1;
    UniqueFd channel_;
};

}  // namespace tw::posix
