#pragma once
// A scripted peer for the client's echo requests, run in the test host's namespace with
// the kernel's own echo answers switched off (net.ipv4.icmp_echo_ignore_all=1 and
// net.ipv6.icmp.echo_ignore_all=1). It answers ICMP and ICMPv6 requests alike, each in
// its own protocol.

#include <string>

namespace tw::test {

// Modes:
//   answer  - a correct reply to every request
//   twice   - two identical correct replies to every request
//   ahead   - never answers a request, but 450 ms after each one sends correct replies
//             for the next three sequence numbers, as if answering them in advance
//   late    - answers each request only when the next one arrives
//   late-error - host-unreachable about each request, only when the next one arrives
//   decoys  - for each request: replies another program or another attempt would get,
//             and one from a second local address; never the right one
//   decoys-then-answer - the decoys, then the right reply
//   spoof   - never answers; keeps the first request it sees, and answers each later one
//             up to 100 sequence numbers on with a reply carrying that request's
//             identifier and data
//   spoof-blind - the same spoofer without sight of later requests: after the first one,
//             replies for its next 100 sequence numbers, every 50 ms (one log line a round)
// `alias` and `alias6` are the second local addresses for the spoofed-source decoy. Logs one
// line per request seen (with its data in hex) and per packet sent to stdout. Returns the
// process exit status.
int RunEchoResponder(const std::string& mode, const std::string& alias, const std::string& alias6,
                     int seconds);

}  // namespace tw::test
