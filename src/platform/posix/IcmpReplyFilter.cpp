#include "platform/posix/IcmpReplyFilter.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>

#include <array>

namespace tw::posix {

namespace {

constexpr uint32_t kKeep = 0xFFFF;
constexpr uint32_t kDrop = 0;
// In an error, the quoted request's IP header starts after the 8-byte ICMP header.
constexpr uint32_t kQuote = 8;

constexpr sock_filter Statement(uint16_t code, uint32_t k) {
    return sock_filter{code, 0, 0, k};
}

constexpr sock_filter Jump(uint16_t code, uint32_t k, uint8_t ifTrue, uint8_t ifFalse) {
    return sock_filter{code, ifTrue, ifFalse, k};
}

template <size_t N>
bool Attach(int fd, const std::array<sock_filter, N>& program) {
    sock_fprog fprog{static_cast<unsigned short>(program.size()),
                     const_cast<sock_filter*>(program.data())};
    return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &fprog, sizeof fprog) == 0;
}

}  // namespace

bool AttachReplyFilter(int fd, uint16_t identifier) {
    // The filter reads words in network order; the identifier goes out as it is in memory.
    const uint32_t wire = ntohs(identifier);
    // A raw IPv4 socket's packets start with the IP header; X holds its length, then that
    // of the quoted header on top. A load past the end of a packet drops it.
    const std::array<sock_filter, 18> program = {{
        /* 0 */ Statement(BPF_LDX | BPF_B | BPF_MSH, 0),
        /* 1 */ Statement(BPF_LD | BPF_B | BPF_IND, 0),  // ICMP type
        /* 2 */ Jump(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHOREPLY, 0, 2),
        /* 3 */ Statement(BPF_LD | BPF_H | BPF_IND, 4),  // the reply's identifier
        /* 4 */ Jump(BPF_JMP | BPF_JEQ | BPF_K, wire, 11, 12),
        // An error (the only other types the ICMP filter lets through): the quoted
        // request must be an ICMP echo request with our identifier.
        /* 5 */ Statement(BPF_LD | BPF_B | BPF_IND, kQuote + 9),  // quoted protocol
        /* 6 */ Jump(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_ICMP, 0, 10),
        /* 7 */ Statement(BPF_LD | BPF_B | BPF_IND, kQuote),  // quoted version, length
        /* 8 */ Statement(BPF_ALU | BPF_AND | BPF_K, 0x0F),
        /* 9 */ Statement(BPF_ALU | BPF_LSH | BPF_K, 2),
        /* 10 */ Statement(BPF_ALU | BPF_ADD | BPF_X, 0),
        /* 11 */ Statement(BPF_MISC | BPF_TAX, 0),
        /* 12 */ Statement(BPF_LD | BPF_B | BPF_IND, kQuote),  // quoted ICMP type
        /* 13 */ Jump(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHO, 0, 3),
        /* 14 */ Statement(BPF_LD | BPF_H | BPF_IND, kQuote + 4),  // quoted identifier
        /* 15 */ Jump(BPF_JMP | BPF_JEQ | BPF_K, wire, 0, 1),
        /* 16 */ Statement(BPF_RET | BPF_K, kKeep),
        /* 17 */ Statement(BPF_RET | BPF_K, kDrop),
    }};
    return Attach(fd, program);
}

bool AttachReplyFilter6(int fd, uint16_t identifier) {
    const uint32_t wire = ntohs(identifier);
    // A raw ICMPv6 socket's packets start with the ICMPv6 header. An error quotes our
    // request from its fixed 40-byte IPv6 header on; requests we send carry no extension
    // headers, so the quoted next header is ICMPv6 itself.
    constexpr uint32_t kQuotedNext = kQuote + 6;
    constexpr uint32_t kQuotedIcmp = kQuote + 40;
    const std::array<sock_filter, 12> program = {{
        /* 0 */ Statement(BPF_LD | BPF_B | BPF_ABS, 0),  // ICMPv6 type
        /* 1 */ Jump(BPF_JMP | BPF_JEQ | BPF_K, ICMP6_ECHO_REPLY, 0, 2),
        /* 2 */ Statement(BPF_LD | BPF_H | BPF_ABS, 4),  // the reply's identifier
        /* 3 */ Jump(BPF_JMP | BPF_JEQ | BPF_K, wire, 6, 7),
        /* 4 */ Statement(BPF_LD | BPF_B | BPF_ABS, kQuotedNext),
        /* 5 */ Jump(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_ICMPV6, 0, 5),
        /* 6 */ Statement(BPF_LD | BPF_B | BPF_ABS, kQuotedIcmp),  // quoted ICMPv6 type
        /* 7 */ Jump(BPF_JMP | BPF_JEQ | BPF_K, ICMP6_ECHO_REQUEST, 0, 3),
        /* 8 */ Statement(BPF_LD | BPF_H | BPF_ABS, kQuotedIcmp + 4),  // quoted identifier
        /* 9 */ Jump(BPF_JMP | BPF_JEQ | BPF_K, wire, 0, 1),
        /* 10 */ Statement(BPF_RET | BPF_K, kKeep),
        /* 11 */ Statement(BPF_RET | BPF_K, kDrop),
    }};
    return Attach(fd, program);
}

}  // namespace tw::posix
