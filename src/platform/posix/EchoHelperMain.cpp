// tarnwell-watch-echo 4|6: the program's echo helper, the one file given CAP_NET_RAW where
// unprivileged ICMP sockets are not admitted. The program starts it with its end of a
// socket pair as descriptor 0 and an empty environment. It opens and locks its raw
// socket, gives up every capability, then sends only echo requests of its own to the
// one address it is first asked for (EchoServer.h). It reads no environment variable and
// loads nothing at run time.

#include <sys/socket.h>

#include <cstring>
#include <memory>

#include "platform/posix/EchoFrames.h"
#include "platform/posix/EchoServer.h"
#include "platform/posix/Privileges.h"
#include "platform/posix/RawIcmpSocket.h"

namespace {

using namespace tw::posix;

constexpr int kExitServed = 0;
constexpr int kExitNoSocket = 1;
constexpr int kExitMisused = 2;

void SayNotReady(int channel) {
    EchoReplyFrame frame;
    frame.Status = tw::kIpGeneralFailure;
    [[maybe_unused]] const ssize_t sent =
        ::send(channel, &frame, sizeof frame, MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace

int main(int argc, char** argv) {
    int type = 0;
    socklen_t size = sizeof type;
    if (argc != 2 || (std::strcmp(argv[1], "4") != 0 && std::strcmp(argv[1], "6") != 0) ||
        ::getsockopt(kEchoHelperChannelFd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 ||
        type != SOCK_SEQPACKET) {
        return kExitMisused;
    }
    UniqueFd channel(kEchoHelperChannelFd);
    std::unique_ptr<IcmpEndpoint> endpoint =
        OpenRawIcmpEndpoint(argv[1][0] == '4' ? IcmpFamily::V4 : IcmpFamily::V6);
    // Whatever happened, nothing goes on with a capability.
    const bool dropped = ClearCapabilities() && ForbidNewPrivileges();
    if (!endpoint || !dropped) {
        SayNotReady(channel.Get());
        return kExitNoSocket;
    }
    EchoServer(std::move(channel), std::move(endpoint)).Run();
    return kExitServed;
}
