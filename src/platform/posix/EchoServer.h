#pragma once
// The echo helper's work once its socket is open and its capabilities are gone: serves
// the program's frames (EchoFrames.h) until the program's end of the socket pair closes.
// Everything read is checked; a frame that breaks a rule is refused and changes nothing.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/posix/EchoFrames.h"
#include "platform/posix/IcmpEndpoint.h"
#include "platform/posix/UniqueFd.h"

namespace tw::posix {

class EchoServer {
public:
    // `channel`: the helper's end of the socket pair; `endpoint`: its raw socket.
    EchoServer(UniqueFd channel, std::unique_ptr<IcmpEndpoint> endpoint);

    // Tells the program the helper is ready, then serves until the program's end closes.
    void Run();

private:
    // False once the program's end has closed.
    bool ReadChannel();
    void Handle(const EchoRequestFrame& frame);
    void Refuse(uint32_t serial, RefusalReason reason);
    void SendNow();
    void Reply(uint32_t serial, EchoOutcome outcome, int32_t status, int64_t nanos);
    // Milliseconds until the held request is due or the pending one times out; -1: none.
    int WaitMs() const;

    UniqueFd channel_;
    std::unique_ptr<IcmpEndpoint> endpoint_;
    uint8_t echoType_;
    bool bound_ = false;  // the first request's address is the only one served
    std::array<uint8_t, 16> address_{};
    uint32_t scopeId_ = 0;
    EchoRequestFrame current_;  // pending on the socket, or held
    bool held_ = false;
    int64_t notBefore_ = 0;  // monotonic: the next send's earliest time
};

}  // namespace tw::posix
