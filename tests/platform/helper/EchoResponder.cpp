/*
 * Plays a scripted echo peer on raw ICMP and ICMPv6 sockets, so that a test decides which replies
 * a client sees and when. A single-threaded loop first sends whatever has fallen due, then waits
 * briefly for one request, parses it into a Request, logs it and lets the mode choose the answer.
 * Both protocols share that path: the Request records its family, and the packet builders and
 * senders branch on it. Modes that answer later keep a copy of a request between rounds of the
 * loop. The log on stdout is flushed as it goes, so a reader on a pipe can follow along.
 */
#include "helper/EchoResponder.h"

#include <arpa/inet.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/posix/DeadlineTimer.h"
#include "platform/posix/IcmpPacket.h"
#include "platform/posix/UniqueFd.h"

namespace tw::test {

namespace {

using posix::EchoAttempt;
using posix::UniqueFd;

// In "ahead" mode a request with sequence 7 leads to replies for 8, 9 and 10, sent together 450 ms
// after it arrived.
constexpr uint16_t kRepliesAhead = 3;
constexpr int64_t kAheadDelayNanos = 450'000'000;
// How far past the one request it saw the spoofer forges, and how often the blind one
// sends its whole round.
constexpr uint16_t kForgedAhead = 100;
constexpr int64_t kBlindRoundNanos = 50'000'000;

// Identifier and Sequence are copied straight from the packet and stay in network byte order.
// Arithmetic on a sequence therefore goes through ntohs and back through htons, while a reply can
// take the stored values unchanged.
struct Request {
    bool V6 = false;
    sockaddr_storage Source{};
    in6_addr Local{};  // the address an ICMPv6 request came to, which its answers come from
    uint16_t Identifier = 0;
    uint16_t Sequence = 0;
    std::vector<uint8_t> Data;
    std::vector<uint8_t> Quote;  // its IP header and first 8 ICMP bytes, as errors quote it
};

// The checksum field is part of the summed bytes, so it must be zero before the sum is taken. The
// result is stored high byte first: 0x1234 becomes 0x12 in byte 2 and 0x34 in byte 3. The packet
// must have at least four bytes.
void FillChecksum(std::vector<uint8_t>& packet) {
    packet[2] = packet[3] = 0;
    const uint16_t sum = posix::InternetChecksum(packet);
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum & 0xFF);
}

// An echo reply: the request packet with the reply type and a fresh checksum (an ICMPv6
// raw socket has the kernel fill in its checksum).
std::vector<uint8_t> ReplyPacket(const Request& to, uint16_t identifier, uint16_t sequence,
                                 const std::vector<uint8_t>& data) {
    if (to.V6) {
        std::vector<uint8_t> packet = posix::BuildEcho6Request(
            posix::Echo6Attempt{{}, identifier, sequence, std::span<const uint8_t>(data), {}});
        packet[0] = posix::kIcmp6EchoReply;
        return packet;
    }
    std::vector<uint8_t> packet = posix::BuildEchoRequest(
        EchoAttempt{0, identifier, sequence, std::span<const uint8_t>(data), {}});
    // The type byte is covered by the checksum, so the one computed for the request no longer fits
    // and is filled in again.
    packet[0] = posix::kIcmpEchoReply;
    FillChecksum(packet);
    return packet;
}

// Destination unreachable (host, or address for ICMPv6), quoting `request`.
std::vector<uint8_t> HostUnreachablePacket(const Request& request) {
    // The four bytes after the checksum stay zero from the vector's construction. With a 20-byte
    // IPv4 header the quote is 28 bytes and the packet 36; for ICMPv6 they are 48 and 56.
    std::vector<uint8_t> packet(posix::kIcmpHeaderSize + request.Quote.size());
    packet[0] = request.V6 ? posix::kIcmp6DestUnreachable : posix::kIcmpDestUnreachable;
    packet[1] = request.V6 ? 3 : 1;
    std::copy(request.Quote.begin(), request.Quote.end(), packet.begin() + posix::kIcmpHeaderSize);
    if (!request.V6) {
        FillChecksum(packet);
    }
    return packet;
}

// `fromLocal`: an ICMPv6 answer leaves from the request's own destination, as a host
// answers (else the kernel would pick among the host's addresses); the spoofer's is bound.
bool SendPacket(int fd, const Request& to, const std::vector<uint8_t>& packet,
                bool fromLocal = true) {
    // msg_name is not a const pointer, so the address is copied out of the const request. The
    // storage is large enough for either family, and msg_namelen tells the kernel which part of it
    // counts.
    sockaddr_storage name = to.Source;
    iovec io{const_cast<uint8_t*>(packet.data()), packet.size()};
    msghdr message{};
    message.msg_name = &name;
    message.msg_namelen = to.V6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    // Control messages are read and written through cmsghdr pointers, so the byte array needs that
    // type's alignment. CMSG_SPACE includes the padding that CMSG_LEN leaves out.
    alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in6_pktinfo))] = {};
    if (to.V6 && fromLocal) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IPV6;
        c->cmsg_type = IPV6_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in6_pktinfo));
        in6_pktinfo info{};
        info.ipi6_addr = to.Local;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    // A failed send is only reported to the caller, which puts it in the log as ok=0; the loop
    // carries on.
    return ::sendmsg(fd, &message, 0) > 0;
}

// Sends and logs the packet as `what` for `sequence`.
void Send(int fd, const Request& to, const std::vector<uint8_t>& packet, const char* what,
          uint16_t sequence, bool fromLocal = true) {
    const bool ok = SendPacket(fd, to, packet, fromLocal);
    std::printf("sent %s seq=%u ok=%d\n", what, ntohs(sequence), ok ? 1 : 0);
    std::fflush(stdout);
}

// The high half of each byte comes first, so 0xAF gives "af" and empty data gives an empty string.
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (const uint8_t b : bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

// An IPv4 raw socket delivers the IP header along with the message. Returns nothing for a packet
// that is too short, is not IPv4 or is not an echo request, so other ICMP traffic is dropped here.
std::optional<Request> ParseRequest(const uint8_t* bytes, size_t size) {
    if (size < 20 || (bytes[0] >> 4) != 4) {
        return std::nullopt;
    }
    // The low half of the first byte counts 32-bit words: 0x45 gives 5 * 4 = 20 bytes, which puts
    // the ICMP header at offset 20 and the data at 28. Options make the header longer, so the
    // offset is computed and the size checked again.
    const size_t header = static_cast<size_t>(bytes[0] & 0x0F) * 4;
    if (size < header + posix::kIcmpHeaderSize || bytes[header] != posix::kIcmpEchoRequest) {
        return std::nullopt;
    }
    Request request;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    std::memcpy(&source.sin_addr, bytes + 12, 4);
    // The source port stays zero, as ICMP has none; the whole sockaddr_in is copied so that
    // SendPacket can use it as the destination.
    std::memcpy(&request.Source, &source, sizeof source);
    std::memcpy(&request.Identifier, bytes + header + 4, 2);
    std::memcpy(&request.Sequence, bytes + header + 6, 2);
    request.Data.assign(bytes + header + posix::kIcmpHeaderSize, bytes + size);
    request.Quote.assign(bytes, bytes + header + posix::kIcmpHeaderSize);
    return request;
}

// An ICMPv6 raw socket gives the message without the IPv6 header; the quote an error
// carries is rebuilt from the addresses.
std::optional<Request> ParseRequest6(const uint8_t* bytes, size_t size, const sockaddr_in6& from,
                                     const in6_addr& local) {
    // Offsets count from the ICMPv6 header itself here, unlike in ParseRequest, where the IP
    // header comes first.
    if (size < posix::kIcmpHeaderSize || bytes[0] != posix::kIcmp6EchoRequest) {
        return std::nullopt;
    }
    Request request;
    request.V6 = true;
    request.Local = local;
    std::memcpy(&request.Source, &from, sizeof from);
    std::memcpy(&request.Identifier, bytes + 4, 2);
    std::memcpy(&request.Sequence, bytes + 6, 2);
    request.Data.assign(bytes + posix::kIcmpHeaderSize, bytes + size);
    std::vector<uint8_t>& quote = request.Quote;
    quote.assign(40 + posix::kIcmpHeaderSize, 0);
    quote[0] = 0x60;
    // The payload length is that of the whole ICMPv6 message, high byte first, although only its
    // header is quoted: a 300-byte message gives 0x01 and 0x2C.
    quote[4] = static_cast<uint8_t>(size >> 8);
    quote[5] = static_cast<uint8_t>(size & 0xFF);
    quote[6] = 58;  // ICMPv6
    quote[7] = 63;
    // The quote describes the request as it travelled, so the client is the source at offset 8 and
    // this host the destination at offset 24.
    std::memcpy(quote.data() + 8, &from.sin6_addr, 16);
    std::memcpy(quote.data() + 24, &local, 16);
    std::memcpy(quote.data() + 40, bytes, posix::kIcmpHeaderSize);
    return request;
}

// Opens a raw socket whose packets leave from `alias`. An empty alias gives an unbound socket; an
// address that does not parse or cannot be bound gives an empty descriptor, which RunEchoResponder
// turns into exit status 2.
UniqueFd BoundTo(int family, int protocol, const std::string& alias) {
    UniqueFd fd(::socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol));
    if (!fd || alias.empty()) {
        return fd;
    }
    sockaddr_storage local{};
    socklen_t size = 0;
    if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&local);
        in->sin_family = AF_INET;
        // A size of zero marks an address that did not parse, so the check below handles that and
        // a failed bind together.
        size = inet_pton(AF_INET, alias.c_str(), &in->sin_addr) == 1 ? sizeof *in : 0;
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&local);
        in6->sin6_family = AF_INET6;
        size = inet_pton(AF_INET6, alias.c_str(), &in6->sin6_addr) == 1 ? sizeof *in6 : 0;
    }
    if (size == 0 || ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&local), size) != 0) {
        std::perror("bind alias");
        return UniqueFd();
    }
    return fd;
}

// The next request on either socket; nothing when none came within a poll's wait.
std::optional<Request> NextRequest(int listener, int listener6) {
    // The wait is at most 20 ms, so the caller's loop gets back to its timed sends and its end
    // time even when no request comes.
    pollfd fds[2] = {{listener, POLLIN, 0}, {listener6, POLLIN, 0}};
    if (::poll(fds, 2, 20) <= 0) {
        return std::nullopt;
    }
    uint8_t buffer[4096];
    // One packet is read per call. When both sockets are ready the IPv4 one goes first, and the
    // ICMPv6 message stays queued for a later call.
    if (fds[0].revents & POLLIN) {
        const ssize_t n = ::recv(listener, buffer, sizeof buffer, 0);
        return n > 0 ? ParseRequest(buffer, static_cast<size_t>(n)) : std::nullopt;
    }
    // recvmsg is needed because the address the request came to arrives as a control message, and
    // the IPv6 header that would carry it is not delivered.
    sockaddr_in6 from{};
    alignas(cmsghdr) uint8_t control[256];
    iovec io{buffer, sizeof buffer};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(listener6, &message, 0);
    if (n <= 0) {
        return std::nullopt;
    }
    // Found only because RunEchoResponder switches on IPV6_RECVPKTINFO; it becomes the source
    // address of the replies.
    in6_addr local{};
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
            in6_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            local = info.ipi6_addr;
        }
    }
    return ParseRequest6(buffer, static_cast<size_t>(n), from, local);
}

}  // namespace

// Runs for `seconds` and returns 0, or 2 when a socket cannot be set up. The mode is compared as
// plain text: one that matches no branch still logs requests and sends nothing.
int RunEchoResponder(const std::string& mode, const std::string& alias, const std::string& alias6,
                     int seconds) {
    UniqueFd listener(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    UniqueFd spoofer = BoundTo(AF_INET, IPPROTO_ICMP, alias);
    UniqueFd listener6(::socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6));
    UniqueFd spoofer6 = BoundTo(AF_INET6, IPPROTO_ICMPV6, alias6);
    if (!listener || !spoofer || !listener6 || !spoofer6) {
        std::perror("socket");
        return 2;
    }
    // The listener lets in echo requests alone, which keeps neighbour discovery and the like out
    // of its queue. The spoofer only sends, so it blocks everything; nobody reads that socket.
    icmp6_filter requests{};
    ICMP6_FILTER_SETBLOCKALL(&requests);
    ICMP6_FILTER_SETPASS(ICMP6_ECHO_REQUEST, &requests);
    icmp6_filter nothing{};
    ICMP6_FILTER_SETBLOCKALL(&nothing);
    const int on = 1;
    if (::setsockopt(listener6.Get(), IPPROTO_ICMPV6, ICMP6_FILTER, &requests, sizeof requests) !=
            0 ||
        ::setsockopt(spoofer6.Get(), IPPROTO_ICMPV6, ICMP6_FILTER, &nothing, sizeof nothing) != 0 ||
        ::setsockopt(listener6.Get(), IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on) != 0) {
        std::perror("setsockopt");
        return 2;
    }
    // Printed once the sockets are open and the filters set, so a test that waits for this line
    // can send at once without losing a request.
    std::printf("ready\n");
    std::fflush(stdout);

    // The cast comes before the multiplication, as 3 seconds in nanoseconds would already overflow
    // a 32-bit int.
    const int64_t end = posix::MonotonicNanos() + int64_t{seconds} * 1000000000;
    std::optional<Request> previous;
    // The request whose successors' replies are due at `aheadDue` ("ahead").
    std::optional<Request> ahead;
    int64_t aheadDue = 0;
    // The one request the spoofer saw, and when the blind one sends its next round.
    std::optional<Request> seen;
    int64_t blindDue = 0;
    // Replies leave through the listener of the request's own protocol; the bound sockets serve
    // the spoofed source only.
    const auto socketFor = [&](const Request& to) {
        return to.V6 ? listener6.Get() : listener.Get();
    };
    while (posix::MonotonicNanos() < end) {
        // Checked once a round, so the replies may go out a poll's wait after they fall due. A
        // request that arrives before then replaces the pending one and starts the delay again.
        if (ahead && posix::MonotonicNanos() >= aheadDue) {
            for (uint16_t next = 1; next <= kRepliesAhead; ++next) {
                // The cast to 16 bits makes the sequence wrap as the client's would: after 65534
                // come 65535, 0 and 1.
                const uint16_t sequence =
                    htons(static_cast<uint16_t>(ntohs(ahead->Sequence) + next));
                Send(socketFor(*ahead), *ahead,
                     ReplyPacket(*ahead, ahead->Identifier, sequence, ahead->Data), "ahead",
                     sequence);
            }
            // Cleared so that one request leads to one batch.
            ahead.reset();
        }
        if (mode == "spoof-blind" && seen && posix::MonotonicNanos() >= blindDue) {
            // Replies for the next sequence numbers, again and again, so that one lands
            // in every attempt's wait; one log line a round keeps the pipe from filling.
            int sent = 0;
            for (uint16_t next = 1; next <= kForgedAhead; ++next) {
                const uint16_t sequence =
                    htons(static_cast<uint16_t>(ntohs(seen->Sequence) + next));
                const std::vector<uint8_t> packet =
                    ReplyPacket(*seen, seen->Identifier, sequence, seen->Data);
                // SendPacket is called directly, as Send would print a line for each packet. The
                // round is logged as ok only when all its packets went out.
                sent += SendPacket(socketFor(*seen), *seen, packet) ? 1 : 0;
            }
            const uint16_t first = static_cast<uint16_t>(ntohs(seen->Sequence) + 1);
            std::printf("sent blind seq=%u ok=%d\n", first, sent == kForgedAhead ? 1 : 0);
            std::fflush(stdout);
            blindDue = posix::MonotonicNanos() + kBlindRoundNanos;
        }
        const std::optional<Request> request = NextRequest(listener.Get(), listener6.Get());
        if (!request) {
            continue;
        }
        const Request& r = *request;
        const int spoof = r.V6 ? spoofer6.Get() : spoofer.Get();
        std::printf("request seq=%u id=%u data=%s\n", ntohs(r.Sequence), ntohs(r.Identifier),
                    Hex(r.Data).c_str());
        if (mode == "answer" || mode == "twice") {
            Send(socketFor(r), r, ReplyPacket(r, r.Identifier, r.Sequence, r.Data), "answer",
                 r.Sequence);
            if (mode == "twice") {
                Send(socketFor(r), r, ReplyPacket(r, r.Identifier, r.Sequence, r.Data), "again",
                     r.Sequence);
            }
        } else if (mode == "ahead") {
            // The request itself gets no answer; it is only a source for the identifier, data and
            // sequence of the later batch.
            ahead = r;
            aheadDue = posix::MonotonicNanos() + kAheadDelayNanos;
        } else if (mode == "late") {
            // The first request has no predecessor, so nothing is sent for it until the second
            // arrives. The last one is never answered.
            if (previous) {
                const Request& p = *previous;
                Send(socketFor(p), p, ReplyPacket(p, p.Identifier, p.Sequence, p.Data), "late",
                     p.Sequence);
            }
            previous = r;
        } else if (mode == "late-error") {
            if (previous) {
                Send(socketFor(*previous), *previous, HostUnreachablePacket(*previous),
                     "error-about", previous->Sequence);
            }
            previous = r;
        } else if (mode == "spoof" || mode == "spoof-blind") {
            if (!seen) {
                seen = r;
            } else if (mode == "spoof") {
                // The 16-bit difference stays right across the wrap: a first sequence of 65530 and
                // a current one of 4 give 10. A repeat of the first request gives 0 and is passed
                // over, as is anything more than 100 ahead.
                const auto past = static_cast<uint16_t>(ntohs(r.Sequence) - ntohs(seen->Sequence));
                if (past >= 1 && past <= kForgedAhead) {
                    // Address and sequence come from the current request, identifier and data from
                    // the first. The reply matches only if the client used the same identifier and
                    // data for both attempts.
                    Send(socketFor(r), r, ReplyPacket(r, seen->Identifier, r.Sequence, seen->Data),
                         "forged", r.Sequence);
                }
            }
        } else if (mode == "decoys" || mode == "decoys-then-answer") {
            // Each decoy differs from the right reply in one respect. Here a single bit of the
            // last byte is flipped, so the length stays the same and only a comparison of the
            // contents tells them apart; back() on an empty vector would be undefined, hence the
            // guard.
            std::vector<uint8_t> otherData = r.Data;
            if (!otherData.empty()) {
                otherData.back() ^= 0x20;
            }
            // XOR with a nonzero constant always yields another identifier, whatever the request's
            // was.
            const uint16_t otherId = static_cast<uint16_t>(r.Identifier ^ 0x5A5A);
            // A sequence of 0 wraps to 65535.
            const uint16_t earlierSeq = htons(static_cast<uint16_t>(ntohs(r.Sequence) - 1));
            Send(socketFor(r), r, ReplyPacket(r, otherId, r.Sequence, r.Data), "other-identifier",
                 r.Sequence);
            Send(socketFor(r), r, ReplyPacket(r, r.Identifier, earlierSeq, r.Data),
                 "earlier-sequence", earlierSeq);
            Send(socketFor(r), r, ReplyPacket(r, r.Identifier, r.Sequence, otherData), "other-data",
                 r.Sequence);
            // `fromLocal` is false because naming the request's own destination as the source
            // would override the alias an ICMPv6 spoofer is bound to.
            Send(spoof, r, ReplyPacket(r, r.Identifier, r.Sequence, r.Data), "other-source",
                 r.Sequence, false);
            if (mode == "decoys-then-answer") {
                Send(socketFor(r), r, ReplyPacket(r, r.Identifier, r.Sequence, r.Data), "answer",
                     r.Sequence);
            }
        }
        // Send flushes its own lines, but a request that got no answer has only its "request"
        // line, which would otherwise sit in the buffer of a pipe.
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace tw::test
