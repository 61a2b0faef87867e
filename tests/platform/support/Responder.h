#pragma once
// The scripted echo peer (helper/EchoResponder.h) running in the test host's namespace.

#include <memory>
#include <string>
#include <vector>

#include "support/NetnsTopology.h"
#include "support/Subprocess.h"

namespace tw::test {

// A request the responder logged seeing.
struct SeenRequest {
    unsigned Sequence = 0;
    unsigned Identifier = 0;
    std::string Data;  // its data in hex
};

class Responder {
public:
    // Switches the host's own echo answers off and starts the peer in `mode`; Problem()
    // says what went wrong, if anything.
    Responder(NetnsTopology& net, const std::string& mode);

    const std::string& Problem() const { return problem_; }
    // What it has logged so far, one line per request seen or packet sent.
    std::vector<std::string> Log();

    // The requests in a log, in order.
    static std::vector<SeenRequest> Requests(const std::vector<std::string>& log);
    // Whether the log has `what` sent for `sequence`, successfully.
    static bool Logged(const std::vector<std::string>& log, const std::string& what,
                       unsigned sequence);

private:
    std::unique_ptr<Background> process_;
    std::vector<std::string> log_;
    std::string problem_;
};

}  // namespace tw::test
