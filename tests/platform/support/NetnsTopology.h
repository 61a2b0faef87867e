#pragma once
// Three network namespaces, client - router - host, made for one test and removed after
// it, whatever the test's outcome:
//
//   client 10.203.0.2/24 -- 10.203.0.1 router 10.203.1.1 -- 10.203.1.2 host
//                                                           (10.203.1.3 a second address)
//
// The router answers 10.203.9.0/24 with host-unreachable, 10.203.8.0/24 with
// administratively prohibited, drops 10.203.7.0/24 silently, and has no route at all for
// anything else outside its two subnets (net unreachable).
//
// The same over IPv6 (addresses without duplicate detection, so they work at once):
//
//   client fd00:203::2/64 -- fd00:203::1 router fd00:203:1::1 -- fd00:203:1::2 host
//                                                               (fd00:203:1::3 as well)
//
// with fd00:203:9::/48 unreachable (ICMPv6 no route), fd00:203:8::/48 prohibited,
// fd00:203:7::/48 dropped, and nothing routed elsewhere.

#include <string>
#include <vector>

namespace tw::test {

inline constexpr char kHostAddress[] = "10.203.1.2";
inline constexpr char kHostAlias[] = "10.203.1.3";
inline constexpr char kHostUnreachable[] = "10.203.9.5";
inline constexpr char kHostProhibited[] = "10.203.8.5";
inline constexpr char kRouterBlackhole[] = "10.203.7.5";
inline constexpr char kNoRouteAtRouter[] = "10.203.6.5";
inline constexpr char kUnusedOnLink[] = "10.203.0.77";

inline constexpr char kHost6Address[] = "fd00:203:1::2";
inline constexpr char kHost6Alias[] = "fd00:203:1::3";
inline constexpr char kHost6Unreachable[] = "fd00:203:9::5";
inline constexpr char kHost6Prohibited[] = "fd00:203:8::5";
inline constexpr char kRouter6Blackhole[] = "fd00:203:7::5";
inline constexpr char kNoRoute6AtRouter[] = "fd00:203:6::5";
inline constexpr char kUnusedOnLink6[] = "fd00:203::77";

class NetnsTopology {
public:
    NetnsTopology();
    ~NetnsTopology();
    NetnsTopology(const NetnsTopology&) = delete;
    NetnsTopology& operator=(const NetnsTopology&) = delete;

    // Empty when everything was built; otherwise what failed.
    const std::string& Problem() const { return problem_; }

    const std::string& Client() const { return client_; }
    const std::string& Router() const { return router_; }
    const std::string& Host() const { return host_; }

    // Runs a command inside a namespace; false (with the output in Problem) on failure.
    bool In(const std::string& ns, std::vector<std::string> argv);
    bool Sysctl(const std::string& ns, const std::string& setting);
    // Loads an nft ruleset (its text) in a namespace.
    bool Nft(const std::string& ns, const std::string& ruleset);
    // Waits until the host answers the client over IPv6 (at most a few seconds): the
    // router sends no neighbour solicitation before its link-local address has passed
    // duplicate detection, so the first packets through it wait a second or two.
    bool ReachHost6();
    // The host answers nothing: its input drops echo requests, ICMP and ICMPv6.
    bool SilenceHost();

    // The command line that runs `argv` in the client namespace, as root or as nobody.
    std::vector<std::string> InClient(std::vector<std::string> argv, bool asNobody) const;
    std::vector<std::string> InNamespace(const std::string& ns, std::vector<std::string> argv,
                                         bool asNobody) const;

    // Writes /etc/netns/CLIENT/hosts and resolv.conf (nameserver on loopback, where
    // nothing listens), seen by programs started with InClient.
    bool WriteClientResolver(const std::string& hosts);
    std::string ClientHostsPath() const;

private:
    bool Build();
    void TearDown();

    std::string client_, router_, host_;
    std::vector<std::string> made_;
    bool madeEtc_ = false;
    std::string problem_;
};

}  // namespace tw::test
