/*
 * Starts the scripted echo peer in the host namespace and reads its log. The constructor leaves
 * any failure in problem_; Log() collects the lines, which Requests() and Logged() then search
 * without touching the process.
 */
#include "support/Responder.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "support/Probe.h"

namespace tw::test {

Responder::Responder(NetnsTopology& net, const std::string& mode) {
    // Otherwise the host's kernel would answer the requests as well as the peer.
    if (!net.Sysctl(net.Host(), "net.ipv4.icmp_echo_ignore_all=1") ||
        !net.Sysctl(net.Host(), "net.ipv6.icmp.echo_ignore_all=1")) {
        problem_ = net.Problem();
        return;
    }
    process_ = std::make_unique<Background>(net.InNamespace(
        net.Host(), {ProbePath(), "respond", mode, kHostAlias, kHost6Alias, "60"}, false));
    // Waits for the peer to report itself ready; an empty line, from a timeout or an early exit,
    // counts as failure.
    const std::string first = process_->ReadLine();
    if (first != "ready") {
        problem_ = "responder did not start: " + first + process_->DrainOutput();
    }
}

// Draining empties the process's buffer, so log_ keeps the earlier lines and each call returns the
// log from its start.
std::vector<std::string> Responder::Log() {
    if (process_) {
        std::istringstream lines(process_->DrainOutput());
        std::string line;
        while (std::getline(lines, line)) {
            log_.push_back(line);
        }
    }
    return log_;
}

std::vector<SeenRequest> Responder::Requests(const std::vector<std::string>& log) {
    std::vector<SeenRequest> requests;
    for (const std::string& line : log) {
        SeenRequest seen;
        if (std::sscanf(line.c_str(), "request seq=%u id=%u", &seen.Sequence, &seen.Identifier) ==
            2) {
            // "request seq=3 id=7 data=0a0b" gives 3, 7 and "0a0b"; without a data part, Data
            // stays empty.
            const size_t data = line.find(" data=");
            if (data != std::string::npos) {
                seen.Data = line.substr(data + 6);
            }
            requests.push_back(seen);
        }
    }
    return requests;
}

bool Responder::Logged(const std::vector<std::string>& log, const std::string& what,
                       unsigned sequence) {
    const std::string line = what + " seq=" + std::to_string(sequence) + " ok=1";
    return std::find(log.begin(), log.end(), line) != log.end();
}

}  // namespace tw::test
