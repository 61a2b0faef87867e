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
                                      "10.203.1.2 tw-known.test\n"))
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
