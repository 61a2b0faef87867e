#include <gtest/gtest.h>

#include "ping/InetAddress.h"
#include "support/CoreTest.h"

namespace tw::test {
namespace {

TEST(InetAddress, ParsesTheClassicForms) {
    struct Case {
        const char* Text;
        uint32_t Expected;
    };
    const Case cases[] = {
        {"192.168.0.1", Ipv4(192, 168, 0, 1)},
        {"0.0.0.0", 0},
        {"10.1", Ipv4(10, 0, 0, 1)},
        {"10.1.515", Ipv4(10, 1, 2, 3)},
        {"0x7f.1", Ipv4(127, 0, 0, 1)},
        {"0177.0.0.1", Ipv4(127, 0, 0, 1)},
        {"3232235521", Ipv4(192, 168, 0, 1)},
        {"255.255.255.255", kInaddrNone},
        {"256.0.0.1", kInaddrNone},
        {"1.2.3.4.5", kInaddrNone},
        {"1..2", kInaddrNone},
        {"", kInaddrNone},
        {"1.2.3.", kInaddrNone},
        {"gateway", kInaddrNone},
        {"08.1.1.1", kInaddrNone},
        {"0x", kInaddrNone},
        {"4294967296", kInaddrNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InetAddr(c.Text), c.Expected) << c.Text;
    }
}

TEST(InetAddress, DottedTextRoundTrips) {
    for (const char* text : {"1.2.3.4", "0.0.0.0", "255.255.255.254", "10.203.1.2"}) {
        EXPECT_EQ(InetNtoa(InetAddr(text)), text);
    }
}

}  // namespace
}  // namespace tw::test
