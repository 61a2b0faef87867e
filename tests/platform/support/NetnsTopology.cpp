/*
 * Builds the client, router and host namespaces by running ip, sysctl and nft as child processes,
 * and deletes them again. The constructor picks the names and calls Build(), which stops at the
 * first failure and leaves its text in problem_; TearDown() then undoes what was made. Each
 * namespace enters made_ as soon as it exists, so TearDown() knows what to remove however far
 * Build() got. InClient() and InNamespace() start nothing: they return a command line for the
 * caller to run.
 */
#include "support/NetnsTopology.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/Probe.h"
#include "support/Subprocess.h"

namespace tw::test {

namespace {

// Numbers the topologies of this process, so that several alive at once have different names.
std::atomic<int> gCounter{0};

// Process ids wrap round (32768 here) within one CI run, and a namespace left behind by a
// test that was killed keeps its name; a random part keeps such a name from being met again.
std::string RunTag() {
    // Drawn on the first call only; later calls in the process return the same tag.
    static const std::string tag = [] {
        std::ostringstream out;
        out << std::hex << std::random_device{}();
        return out.str();
    }();
    return tag;
}

std::string Joined(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv) {
        line += (line.empty() ? "" : " ") + a;
    }
    return line;
}

}  // namespace

// With process id 4242, tag 9f3a and counter 0 the client is named tw-pt42429f3a-0-cli. A failed
// build does not throw, so callers must check Problem() before they use the topology.
NetnsTopology::NetnsTopology() {
    const std::string stem =
        "tw-pt" + std::to_string(getpid()) + RunTag() + "-" + std::to_string(gCounter++) + "-";
    client_ = stem + "cli";
    router_ = stem + "rtr";
    host_ = stem + "host";
    if (!Build()) {
        TearDown();
    }
}

NetnsTopology::~NetnsTopology() {
    TearDown();
}

// Any exit code but 0 is a failure, including the -1 that RunProgram gives at the 30 second limit.
// A later success does not clear problem_, so read it right after a false.
bool NetnsTopology::In(const std::string& ns, std::vector<std::string> argv) {
    std::vector<std::string> full{"ip", "netns", "exec", ns};
    full.insert(full.end(), argv.begin(), argv.end());
    const RunResult r = RunProgram(full, 30);
    if (r.ExitCode != 0) {
        problem_ = Joined(full) + ": " + r.Out + r.Err;
        return false;
    }
    return true;
}

bool NetnsTopology::Sysctl(const std::string& ns, const std::string& setting) {
    return In(ns, {"sysctl", "-qw", setting});
}

// The ruleset goes to nft over standard input ("-f -"), so no temporary file is needed.
bool NetnsTopology::Nft(const std::string& ns, const std::string& ruleset) {
    const RunResult r = RunProgram({"ip", "netns", "exec", ns, "nft", "-f", "-"}, 30, ruleset);
    if (r.ExitCode != 0) {
        problem_ = "nft in " + ns + ": " + r.Out + r.Err;
        return false;
    }
    return true;
}

bool NetnsTopology::ReachHost6() {
    // With a deadline (-w) ping does not stop after one request: it sends one every 0.2 seconds
    // until one reply has come (-c 1) or 10 seconds have passed.
    return In(client_,
              {"ping", "-6", "-n", "-q", "-c", "1", "-i", "0.2", "-w", "10", kHost6Address});
}

bool NetnsTopology::SilenceHost() {
    // Only echo requests are dropped. Neighbour discovery still passes, so the router can resolve
    // the host and a ping ends in silence, not in an unreachable error.
    return Nft(host_,
               "table inet tw_silence {\n"
               "  chain input {\n"
               "    type filter hook input priority 0; policy accept;\n"
               "    icmp type echo-request drop\n"
               "    icmpv6 type echo-request drop\n"
               "  }\n"
               "}\n");
}

bool NetnsTopology::Build() {
    for (const std::string& ns : {client_, router_, host_}) {
        const RunResult r = RunProgram({"ip", "netns", "add", ns}, 30);
        if (r.ExitCode != 0) {
            problem_ = "ip netns add " + ns + ": " + r.Err;
            return false;
        }
        // Noted at once, so that a failure in a later step still gets this namespace deleted.
        made_.push_back(ns);
    }
    const std::vector<std::vector<std::string>> steps = {
        {"link", "add", "c0", "netns", client_, "type", "veth", "peer", "name", "r0", "netns",
         router_},
        {"link", "add", "r1", "netns", router_, "type", "veth", "peer", "name", "h0", "netns",
         host_},
        {"-n", client_, "addr", "add", "10.203.0.2/24", "dev", "c0"},
        {"-n", router_, "addr", "add", "10.203.0.1/24", "dev", "r0"},
        {"-n", router_, "addr", "add", "10.203.1.1/24", "dev", "r1"},
        {"-n", host_, "addr", "add", "10.203.1.2/24", "dev", "h0"},
        {"-n", host_, "addr", "add", "10.203.1.3/24", "dev", "h0"},
        {"-n", client_, "link", "set", "lo", "up"},
        {"-n", router_, "link", "set", "lo", "up"},
        {"-n", host_, "link", "set", "lo", "up"},
        {"-n", client_, "link", "set", "c0", "up"},
        {"-n", router_, "link", "set", "r0", "up"},
        {"-n", router_, "link", "set", "r1", "up"},
        {"-n", host_, "link", "set", "h0", "up"},
        {"-n", client_, "route", "add", "default", "via", "10.203.0.1"},
        {"-n", host_, "route", "add", "default", "via", "10.203.1.1"},
        {"-n", router_, "route", "add", "unreachable", "10.203.9.0/24"},
        {"-n", router_, "route", "add", "prohibit", "10.203.8.0/24"},
        {"-n", router_, "route", "add", "blackhole", "10.203.7.0/24"},
        {"-n", client_, "addr", "add", "fd00:203::2/64", "dev", "c0", "nodad"},
        {"-n", router_, "addr", "add", "fd00:203::1/64", "dev", "r0", "nodad"},
        {"-n", router_, "addr", "add", "fd00:203:1::1/64", "dev", "r1", "nodad"},
        {"-n", host_, "addr", "add", "fd00:203:1::2/64", "dev", "h0", "nodad"},
        {"-n", host_, "addr", "add", "fd00:203:1::3/64", "dev", "h0", "nodad"},
        {"-n", client_, "-6", "route", "add", "default", "via", "fd00:203::1"},
        {"-n", host_, "-6", "route", "add", "default", "via", "fd00:203:1::1"},
        {"-n", router_, "-6", "route", "add", "unreachable", "fd00:203:9::/48"},
        {"-n", router_, "-6", "route", "add", "prohibit", "fd00:203:8::/48"},
        {"-n", router_, "-6", "route", "add", "blackhole", "fd00:203:7::/48"},
    };
    for (std::vector<std::string> step : steps) {
        step.insert(step.begin(), "ip");
        const RunResult r = RunProgram(step, 30);
        if (r.ExitCode != 0) {
            problem_ = Joined(step) + ": " + r.Err;
            return false;
        }
    }
    // Without the rate limits off only a handful of ICMP errors get through, then one a
    // second; ICMPv6 has its own.
    for (const std::string& ns : {client_, router_, host_}) {
        if (!Sysctl(ns, "net.ipv4.icmp_ratelimit=0") || !Sysctl(ns, "net.ipv6.icmp.ratelimit=0")) {
            return false;
        }
    }
    // Without forwarding the router would not pass packets between its two subnets, and no echo
    // from the client would reach the host.
    return Sysctl(router_, "net.ipv4.ip_forward=1") &&
           Sysctl(router_, "net.ipv6.conf.all.forwarding=1");
}

// Called by the destructor, and by the constructor after a failed build. It empties made_ and
// resets madeEtc_, so the second call finds nothing to do.
void NetnsTopology::TearDown() {
    for (const std::string& ns : made_) {
        // Programs the test left running in it would keep nothing alive, but end them.
        const RunResult pids = RunProgram({"ip", "netns", "pids", ns}, 10);
        size_t start = 0;
        // One process id per line: "12\n34\n" kills 12, then 34, and then start equals the size
        // and the loop ends. A last line without a newline is handled before the break.
        while (start < pids.Out.size()) {
            const size_t end = pids.Out.find('\n', start);
            const std::string pid = pids.Out.substr(start, end - start);
            if (!pid.empty()) {
                RunProgram({"kill", "-KILL", pid}, 10);
            }
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        RunProgram({"ip", "netns", "del", ns}, 10);
    }
    made_.clear();
    if (madeEtc_) {
        // The overload with an error code reports failure without throwing, which matters because
        // this runs in a destructor.
        std::error_code ignored;
        std::filesystem::remove_all("/etc/netns/" + client_, ignored);
        madeEtc_ = false;
    }
}

std::vector<std::string> NetnsTopology::InClient(std::vector<std::string> argv,
                                                 bool asNobody) const {
    return InNamespace(client_, std::move(argv), asNobody);
}

std::vector<std::string> NetnsTopology::InNamespace(const std::string& ns,
                                                    std::vector<std::string> argv,
                                                    bool asNobody) const {
    // setpriv comes after "ip netns exec", since entering a namespace needs root: only the program
    // itself runs as nobody, without root's supplementary groups.
    std::vector<std::string> full{"ip", "netns", "exec", ns};
    if (asNobody) {
        full.insert(full.end(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    }
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

// "ip netns exec" mounts the files found under /etc/netns/NAME over their namesakes in /etc, for
// the program it starts only.
std::string NetnsTopology::ClientHostsPath() const {
    return "/etc/netns/" + client_ + "/hosts";
}

// Call this before starting the program that should see the files, since the mounts are set up
// when it starts.
bool NetnsTopology::WriteClientResolver(const std::string& hosts) {
    const std::filesystem::path dir = "/etc/netns/" + client_;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        problem_ = "cannot make " + dir.string() + ": " + error.message();
        return false;
    }
    // Set before the files are written, so that TearDown() removes the directory even if a write
    // fails.
    madeEtc_ = true;
    std::ofstream(dir / "hosts") << hosts;
    // Nothing listens on loopback port 53 in the namespace: a DNS query fails at once.
    std::ofstream(dir / "resolv.conf") << "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
    return std::filesystem::exists(dir / "resolv.conf");
}

}  // namespace tw::test
