#pragma once
// The scripted echo peer (helper/EchoResponder.h) running in the test host's namespace.

#include <memory>
#include <string>
#include <vector>

#include "support/NetnsTopology.h"
#include "support/Subprocess.h"

namespace tw::test {

class Responder {
public:
    // Switches the host's own echo answers off and starts the peer in `mode`; Problem()
    // says what went wrong, if anything.
    Responder(NetnsTopology& net, const std::string& mode);

    const std::string& Problem() const { return problem_; }
    // What it has logged so far, one line per request seen or packet sent.
    std::vector<std::string> Log();

private:
    std::unique_ptr<Background> process_;
    std::vector<std::string> log_;
    std::string problem_;
};

}  // namespace tw::test
