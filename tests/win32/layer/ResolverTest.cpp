// GetAddrInfoW as the ping object uses it: literals without a lookup, names through the
// hosts file of the namespace the Wine session runs in (its resolver answers nothing).

#include <gtest/gtest.h>

#include "ping/InetAddress.h"
#include "platform/win32/Win32Sockets.h"

namespace tw::win32 {
namespace {

std::string Text(const std::optional<HostAddress>& address) {
    if (!address) {
        return "none";
    }
    if (const uint32_t* v4 = std::get_if<uint32_t>(&*address)) {
        return InetNtoa(*v4);
    }
    return Inet6Ntop(std::get<Ipv6Address>(*address));
}

class Win32Resolver : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sockets_.Startup(0x0101), 0); }
    void TearDown() override { sockets_.Cleanup(); }
    Win32SocketLibrary sockets_;
};

TEST_F(Win32Resolver, LiteralsAndLocalhostResolveAsTheyAre) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"10.203.1.7", "10.203.1.7"},
        {u"127.0.0.1", "127.0.0.1"},
        {u"localhost", "127.0.0.1"},
        {u"2001:db8::1", "2001:db8::1"},
        {u"2001:DB8:0:0::1", "2001:db8::1"},
        {u"::1", "::1"},
        {u"fe80::1%1", "fe80::1%1"},
        {u"2001:db8::1::2", "none"},
        {u"", "none"},
        {std::u16string(u"10.203.1.7\0.bad", 15), "10.203.1.7"},
    };
    for (const auto& [host, expected] : cases) {
        EXPECT_EQ(Text(sockets_.ResolveName(host)), expected);
    }
}

}  // namespace
}  // namespace tw::win32
