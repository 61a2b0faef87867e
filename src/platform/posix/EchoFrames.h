#pragma once
// The frames between the program and its echo helper (tarnwell-watch-echo) over a
// SOCK_SEQPACKET socket pair: one frame a message, each of a fixed size, both ends on the
// same machine and build, so in memory order.
//
// helper -> program, once at start: a reply frame with serial 0 (status 0: its socket is
// open and its capabilities are gone; otherwise it ends).
// program -> helper: an echo request or a cancel; helper -> program: one reply frame per
// request, answered, failed or refused.

#include <cstdint>
#include <string_view>

namespace tw::posix {

inline constexpr uint32_t kEchoFrameMagic = 0x31455754;  // "TWE1"

enum class EchoOp : uint8_t {
    Echo = 1,    // send one echo request and report its outcome
    Cancel = 2,  // the program gave up on the attempt of this serial: nothing more is sent
};

struct EchoRequestFrame {
    uint32_t Magic = kEchoFrameMagic;
    uint8_t Op = 0;        // an EchoOp
    uint8_t IcmpType = 0;  // the type asked for: an echo request of the helper's family
    uint16_t Reserved = 0;
    uint32_t Serial = 0;  // the program's number for the attempt, never 0
    uint32_t TimeoutMs = 0;
    uint8_t Address[16]{};  // IPv4: the first four bytes, the rest zero
    uint32_t ScopeId = 0;   // IPv6 only
};

enum class EchoOutcome : uint32_t {
    Done = 0,     // Status says how the attempt ended
    Refused = 1,  // the request broke a rule (Status: the RefusalReason); nothing was sent
};

enum class RefusalReason : int32_t {
    Malformed = 1,  // not a frame of ours
    OtherType = 2,  // not an echo request of the helper's family
    OtherAddress = 3,
    Busy = 4,  // an attempt is pending or held already
    BadTimeout = 5,
};

struct EchoReplyFrame {
    uint32_t Magic = kEchoFrameMagic;
    uint32_t Serial = 0;
    uint32_t Outcome = 0;  // an EchoOutcome
    int32_t Status = 0;
    int64_t RoundTripNanos = 0;  // from the kernel's receive stamp
};

// The helper's limits, the program's own: a try's timeout lies within the program's
// bounds (MIN_TIMEOUT, MAX_TIMEOUT); at most one try is outstanding, and the next one
// follows its outcome or its timeout, a millisecond at the least. A try that comes sooner
// (after an error that came back at once) is held for the rest of that millisecond, not
// refused.
inline constexpr uint32_t kHelperMinTimeoutMs = 1;
inline constexpr uint32_t kHelperMaxTimeoutMs = 86400000;
inline constexpr int64_t kHelperTrySpacingNanos = 1000000;

// The payload of every request the helper sends: the program's, and no other.
inline constexpr std::string_view kHelperEchoData = "Konnichi-wa ~desu! ^_^";

// The helper's file name, beside the program's executable.
inline constexpr char kEchoHelperName[] = "tarnwell-watch-echo";
// The descriptor the helper's end of the socket pair is given at start.
inline constexpr int kEchoHelperChannelFd = 0;

}  // namespace tw::posix
