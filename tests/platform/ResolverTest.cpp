// The system resolver and the ping object's lookups, in a client namespace whose hosts
// file and resolv.conf the test wrote (no DNS server: lookups fail at once).

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "support/NetnsTopology.h"
#include "support/Probe.h"

namespace tw::test {
namespace {

class ResolverInNamespace : public testing::Test {
protected:
    void SetUp() override {
        TW_REQUIRE_ROOT();
        net_ = std::make_unique<NetnsTopology>();
        ASSERT_EQ(net_->Problem(), "");
        ASSERT_TRUE(
            net_->WriteClientResolver("127.0.0.1 localhost\n"
                                      "::1 localhost\n"
                                      "10.203.1.2 tw-known.test\n"
                                      "2001:db8:1::2 tw-v6only.test\n"
                                      "2001:db8:1::2 tw-both.test\n"
                                      "10.203.1.3 tw-both.test\n"
                                      // роутер.дом in its ASCII form, as DNS holds it
                                      "10.203.1.2 xn--e1arfcif.xn--d1aqf\n"
                                      "2001:db8:1::3 xn--b1afb6bcb.test\n"))
            << net_->Problem();
    }

    std::string Resolve(const std::string& name) {
        return RunProgram(net_->InClient({ProbePath(), "resolve", name}, false), 30).Out;
    }

    std::unique_ptr<NetnsTopology> net_;
};

TEST_F(ResolverInNamespace, NamesResolveThroughTheHostsFileAndDottedAddressesToThemselves) {
    EXPECT_EQ(Resolve("tw-known.test"), "address=10.203.1.2\n");
    EXPECT_EQ(Resolve("localhost"), "address=127.0.0.1\n");
    EXPECT_EQ(Resolve("10.203.1.3"), "address=10.203.1.3\n");
    EXPECT_EQ(Resolve("tw-missing.test"), "address=none\n");
    EXPECT_EQ(Resolve(""), "address=none\n");
}

TEST_F(ResolverInNamespace, NameWithoutIpv4GivesItsIpv6AddressAndNameWithBothGivesIpv4) {
    EXPECT_EQ(Resolve("tw-v6only.test"), "address=2001:db8:1::2\n");
    // The IPv6 line comes first in the hosts file; IPv4 still wins.
    EXPECT_EQ(Resolve("tw-both.test"), "address=10.203.1.3\n");
    EXPECT_EQ(Resolve("localhost"), "address=127.0.0.1\n");
}

TEST_F(ResolverInNamespace, Ipv6LiteralsAreTakenAsTheyAreWithoutAnyLookup) {
    EXPECT_EQ(Resolve("2001:db8:1::2"), "address=2001:db8:1::2\n");
    EXPECT_EQ(Resolve("2001:DB8:1:0::2"), "address=2001:db8:1::2\n");
    EXPECT_EQ(Resolve("::1"), "address=::1\n");
    // The zone names an interface of this namespace; lo is always number 1.
    EXPECT_EQ(Resolve("fe80::1%lo"), "address=fe80::1%1\n");
    EXPECT_EQ(Resolve("fe80::1%tw-nosuch"), "address=none\n");
    // Colons never make a name: a bad literal is not looked up in the hosts file.
    EXPECT_EQ(Resolve("2001:db8:1::2::3"), "address=none\n");
}

// The probe never sets a locale, so this also shows that the name's UTF-8 reaches the
// IDN conversion in the C locale.
TEST_F(ResolverInNamespace, InternationalNameReachesItsAsciiFormInTheHostsFile) {
    EXPECT_EQ(Resolve("роутер.дом"), "address=10.203.1.2\n");
    EXPECT_EQ(Resolve("РОУТЕР.ДОМ"), "address=10.203.1.2\n");
    EXPECT_EQ(Resolve("xn--e1arfcif.xn--d1aqf"), "address=10.203.1.2\n");
    EXPECT_EQ(Resolve("сервер.test"), "address=2001:db8:1::3\n");
    EXPECT_EQ(Resolve("роутер.нет"), "address=none\n");
}

TEST_F(ResolverInNamespace, InternationalAndIpv6NamesAreShownWithTheirAddress) {
    for (const auto& [name, shown] :
         {std::pair<std::string, std::string>{"роутер.дом", "роутер.дом [10.203.1.2]"},
          {"tw-v6only.test", "tw-v6only.test [2001:db8:1::2]"},
          {"[2001:db8:1::2]", "2001:db8:1::2"}}) {
        Background watch(net_->InClient({ProbePath(), "watch", name, "200"}, false));
        ASSERT_EQ(watch.ReadLine(), "init=ok");
        watch.WriteLine("poll");
        const std::string line = watch.ReadLine();
        EXPECT_NE(line.find(" formatted=" + shown + " error="), std::string::npos) << line;
    }
}

TEST_F(ResolverInNamespace, NameThatStartsResolvingIsPickedUpAtTheNextPollAndKept) {
    Background watch(net_->InClient({ProbePath(), "watch", "tw-late.test", "2000"}, false));
    ASSERT_EQ(watch.ReadLine(), "init=ok");

    watch.WriteLine("poll");
    EXPECT_EQ(watch.ReadLine(), "icon=0 ipstr= formatted=tw-late.test error=0 lookups=1");
    watch.WriteLine("poll");
    EXPECT_EQ(watch.ReadLine(), "icon=0 ipstr= formatted=tw-late.test error=0 lookups=2");

    // Appended in place, as a running process sees it.
    std::ofstream(net_->ClientHostsPath(), std::ios::app) << "10.203.1.2 tw-late.test\n";
    watch.WriteLine("poll");
    EXPECT_EQ(watch.ReadLine(),
              "icon=2 ipstr=10.203.1.2 formatted=tw-late.test [10.203.1.2] error=0 lookups=3");

    // The name now points elsewhere: it is not looked up again.
    std::ofstream(net_->ClientHostsPath(), std::ios::trunc) << "10.203.1.99 tw-late.test\n";
    watch.WriteLine("poll");
    EXPECT_EQ(watch.ReadLine(),
              "icon=2 ipstr=10.203.1.2 formatted=tw-late.test [10.203.1.2] error=0 lookups=3");
}

}  // namespace
}  // namespace tw::test
