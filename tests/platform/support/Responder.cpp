#include "support/Responder.h"

#include <sstream>

#include "support/Probe.h"

namespace tw::test {

Responder::Responder(NetnsTopology& net, const std::string& mode) {
    if (!net.Sysctl(net.Host(), "net.ipv4.icmp_echo_ignore_all=1")) {
        problem_ = net.Problem();
        return;
    }
    process_ = std::make_unique<Background>(
        net.InNamespace(net.Host(), {ProbePath(), "respond", mode, kHostAlias, "60"}, false));
    const std::string first = process_->ReadLine();
    if (first != "ready") {
        problem_ = "responder did not start: " + first + process_->DrainOutput();
    }
}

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

}  // namespace tw::test
