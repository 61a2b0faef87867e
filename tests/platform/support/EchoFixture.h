#pragma once
// The fixture of the echo tests through the router, for either family: a fresh topology,
// and the echoes run by the platform probe in the client namespace, once with the raw
// socket (root, ping_group_range closed) and once with the datagram socket (nobody, range
// widened in the client namespace only: it governs ICMPv6 sockets too).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/NetnsTopology.h"
#include "support/Probe.h"
#include "support/Subprocess.h"

namespace tw::test {

enum class Pinger { RootEchoHelper, NobodyDatagramSocket };

struct EchoSetting {
    bool Ipv6;
    Pinger Kind;
};

// The settings for the families given, each with both kinds of socket, and their names.
std::vector<EchoSetting> EchoSettings(std::vector<bool> ipv6);
std::string EchoSettingName(const testing::TestParamInfo<EchoSetting>& setting);

class EchoFixture : public testing::TestWithParam<EchoSetting> {
protected:
    void SetUp() override {
        TW_REQUIRE_ROOT();
        net_ = std::make_unique<NetnsTopology>();
        ASSERT_EQ(net_->Problem(), "");
        if (Ipv6()) {
            ASSERT_TRUE(net_->ReachHost6()) << net_->Problem();
        }
        if (Nobody()) {
            ASSERT_TRUE(net_->Sysctl(net_->Client(), "net.ipv4.ping_group_range=0 2147483647"))
                << net_->Problem();
        }
    }

    bool Ipv6() const { return GetParam().Ipv6; }
    bool Nobody() const { return GetParam().Kind == Pinger::NobodyDatagramSocket; }
    // The test host, and an on-link address that no neighbour answers for, in the family.
    const char* Host() const { return Ipv6() ? kHost6Address : kHostAddress; }
    const char* UnusedOnLink() const { return Ipv6() ? kUnusedOnLink6 : kUnusedOnLink; }

    // Runs the attempts on one handle in the client namespace.
    ProbeReport Probe(const std::vector<std::string>& attempts) {
        std::vector<std::string> argv{ProbePath(), "echo"};
        argv.insert(argv.end(), attempts.begin(), attempts.end());
        ProbeReport report = ParseProbe(RunProgram(net_->InClient(argv, Nobody()), 120));
        EXPECT_EQ(Ipv6() ? report.Kind6 : report.Kind, Nobody() ? "datagram" : "helper")
            << report.Raw.Err;
        const auto sends =
            std::count_if(attempts.begin(), attempts.end(), [](const std::string& a) {
                return a.rfind("sleep,", 0) != 0 && a.rfind("cancel,", 0) != 0;
            });
        EXPECT_EQ(report.Echoes.size(), static_cast<size_t>(sends))
            << report.Raw.Out << report.Raw.Err;
        return report;
    }

    static std::vector<int> Statuses(const ProbeReport& report) {
        std::vector<int> statuses;
        for (const ProbeEcho& e : report.Echoes) {
            statuses.push_back(e.Status);
        }
        return statuses;
    }

    std::unique_ptr<NetnsTopology> net_;
};

}  // namespace tw::test
