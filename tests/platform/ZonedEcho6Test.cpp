// A link-local IPv6 address with its zone, pinged through the whole path the program takes
// (the resolver, the ping object, the ICMPv6 socket) from the client namespace. The client
// has two links, each with a route for fe80::/64; the address answers on one of them only,
// so the echo reaches it only when the zone picks the link.

#include <gtest/gtest.h>

#include <string>

#include "support/EchoFixture.h"

namespace tw::test {
namespace {

constexpr char kRouterLinkLocal[] = "fe80::203:1";

class ZonedEcho6 : public EchoFixture {
protected:
    void SetUp() override {
        EchoFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(net_->In(
            net_->Router(),
            {"ip", "addr", "add", std::string(kRouterLinkLocal) + "/64", "dev", "r0", "nodad"}))
            << net_->Problem();
        // A second link to the router, on which nobody has that address.
        ASSERT_TRUE(net_->In(net_->Client(), {"ip", "link", "add", "z0", "type", "veth", "peer",
                                              "name", "z1", "netns", net_->Router()}))
            << net_->Problem();
        ASSERT_TRUE(net_->In(net_->Client(), {"ip", "link", "set", "z0", "up"})) << net_->Problem();
        ASSERT_TRUE(net_->In(net_->Router(), {"ip", "link", "set", "z1", "up"})) << net_->Problem();
    }

    // One poll of the ping object watching `address`, as the probe prints it.
    std::string Poll(const std::string& address, int timeoutMs) {
        Background watch(
            net_->InClient({ProbePath(), "watch", address, std::to_string(timeoutMs)}, Nobody()));
        EXPECT_EQ(watch.ReadLine(), "init=ok");
        watch.WriteLine("poll");
        return watch.ReadLine(30);
    }
};

TEST_P(ZonedEcho6, ALinkLocalAddressIsPingedOnTheLinkItsZoneNames) {
    const std::string onLink = std::string(kRouterLinkLocal) + "%c0";
    const std::string otherLink = std::string(kRouterLinkLocal) + "%z0";
    EXPECT_EQ(Poll(onLink, 2000),
              "icon=2 ipstr=" + onLink + " formatted=" + onLink + " error=0 lookups=1");
    // On the other link the neighbour never answers: red, and the address still shown
    // with the zone it was given.
    const std::string silent = Poll(otherLink, 1000);
    EXPECT_EQ(silent.rfind("icon=1 ipstr=" + otherLink + " formatted=" + otherLink + " error=", 0),
              0u)
        << silent;
    EXPECT_EQ(silent.find(" error=0 "), std::string::npos) << silent;
    // The first link again, after the other: the zone is taken each time, not kept.
    EXPECT_EQ(Poll(onLink, 2000),
              "icon=2 ipstr=" + onLink + " formatted=" + onLink + " error=0 lookups=1");
}

INSTANTIATE_TEST_SUITE_P(BothSockets, ZonedEcho6, testing::ValuesIn(EchoSettings({true})),
                         EchoSettingName);

}  // namespace
}  // namespace tw::test
