/*
 * Crosses the given address families with both pingers to make the echo tests' parameters, so
 * {false, true} gives four settings, IPv4 first, each with a readable name such as
 * Ipv4EchoHelperAsRoot.
 */
#include "support/EchoFixture.h"

namespace tw::test {

std::vector<EchoSetting> EchoSettings(std::vector<bool> ipv6) {
    std::vector<EchoSetting> settings;
    for (const bool family : ipv6) {
        for (const Pinger kind : {Pinger::RootEchoHelper, Pinger::NobodyDatagramSocket}) {
            settings.push_back({family, kind});
        }
    }
    return settings;
}

std::string EchoSettingName(const testing::TestParamInfo<EchoSetting>& setting) {
    return std::string(setting.param.Ipv6 ? "Ipv6" : "Ipv4") +
           (setting.param.Kind == Pinger::RootEchoHelper ? "EchoHelperAsRoot"
                                                         : "DatagramSocketAsNobody");
}

}  // namespace tw::test
