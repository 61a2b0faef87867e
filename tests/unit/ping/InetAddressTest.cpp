/*
 * Checks the conversions between address texts and binary addresses, and the removal of brackets
 * from IPv6 hosts. Each test walks through a table or list and compares the whole result. The
 * functions keep no state between calls here, so the cases can stand in any order.
 */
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

TEST(InetAddress, Ipv6TextIsTheRecommendedForm) {
    struct Case {
        Ipv6Address Address;
        const char* Expected;
    };
    // The longest run of zero groups is shortened, so three zeros at the end win over two earlier
    // ones. In the last case 0x0a01 and 0x0203 are written as 10.1.2.3.
    const Case cases[] = {
        {Ipv6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}), "2001:db8::1"},
        {Ipv6({0, 0, 0, 0, 0, 0, 0, 1}), "::1"},
        {Ipv6({0, 0, 0, 0, 0, 0, 0, 0}), "::"},
        {Ipv6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 0}), "2001:db8::"},
        {Ipv6({0xfe80, 0, 0, 0, 0, 0, 0, 1}, 3), "fe80::1%3"},
        // A single zero group is written out; of equal runs the first is shortened.
        {Ipv6({0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}), "2001:db8:0:1:1:1:1:1"},
        {Ipv6({0x2001, 0, 0, 1, 0, 0, 1, 1}), "2001::1:0:0:1:1"},
        {Ipv6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 0}), "2001:db8:0:0:1::"},
        {Ipv6({0x2001, 0xDB8, 0xABCD, 0x12, 0xFFFF, 0x1, 0xa, 0xb0}),
         "2001:db8:abcd:12:ffff:1:a:b0"},
        {Ipv6({0, 0, 0, 0, 0, 0xffff, 0x0a01, 0x0203}), "::ffff:10.1.2.3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Inet6Ntop(c.Address), c.Expected) << c.Expected;
    }
}

TEST(InetAddress, BracketsComeOffIpv6LiteralsOnly) {
    struct Case {
        std::u16string Host;
        std::u16string Expected;
    };
    // Brackets come off only as a pair around an IPv6 text; everything else is returned unchanged.
    const Case cases[] = {
        {u"[2001:db8::1]", u"2001:db8::1"},
        {u"[fe80::1%eth0]", u"fe80::1%eth0"},
        {u"2001:db8::1", u"2001:db8::1"},
        {u"[gateway]", u"[gateway]"},
        {u"[10.0.0.1]", u"[10.0.0.1]"},
        {u"[2001:db8::1", u"[2001:db8::1"},
        {u"[]", u"[]"},
        {u"gateway", u"gateway"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithoutIpv6Brackets(c.Host), c.Expected) << U8(c.Host);
    }
}

}  // namespace
}  // namespace tw::test
