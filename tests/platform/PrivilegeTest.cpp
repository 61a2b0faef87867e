// The program's rights: whoever runs it, code that shares its process holds no capability
// and no raw socket, and cannot open a packet socket or a raw socket; the program still
// pings over both families, through the echo helper where the datagram socket is refused,
// and the helper itself keeps no capability once its socket is open.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "support/NetnsTopology.h"
#include "support/Probe.h"

namespace tw::test {
namespace {

constexpr char kNoCapabilities[] = "0000000000000000";

std::map<std::string, std::string> Steps(const std::string& out) {
    std::map<std::string, std::string> steps;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            steps[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return steps;
}

// The probe and the echo helper copied where nobody can run them; the helper alone with
// cap_net_raw+ep, as the package gives it, when `capable`.
class InstalledCopy {
public:
    explicit InstalledCopy(bool capable) {
        char folder[] = "/tmp/tw-privilege-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            return;
        }
        folder_ = folder;
        ::chmod(folder, 0755);
        const std::string probe = folder_ + "/probe";
        const std::string helper = folder_ + "/tarnwell-watch-echo";
        std::error_code error;
        std::filesystem::copy_file(TW_PRIVILEGE_PROBE_PATH, probe, error);
        if (!error) {
            std::filesystem::copy_file(TW_ECHO_HELPER_PATH, helper, error);
        }
        if (error || ::chmod(probe.c_str(), 0755) != 0 || ::chmod(helper.c_str(), 0755) != 0 ||
            (capable && RunProgram({"setcap", "cap_net_raw+ep", helper}, 30).ExitCode != 0)) {
            return;
        }
        path_ = probe;
    }
    ~InstalledCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

struct RightsCase {
    const char* Name;
    bool AsNobody;
    bool HelperCapability;
    bool WideRange;  // the namespace admits every group to the datagram socket
    const char* PacketBefore;
    const char* Kind;
    const char* Helpers;  // echo helpers running once both families were pinged
};

class ProgramRights : public testing::TestWithParam<RightsCase> {};

TEST_P(ProgramRights, TheProgramHoldsNoCapabilityAndNoRawSocketWhileItsHelperPings) {
    TW_REQUIRE_ROOT();
    const RightsCase& c = GetParam();
    NetnsTopology net;
    ASSERT_EQ(net.Problem(), "");
    ASSERT_TRUE(net.ReachHost6()) << net.Problem();
    if (c.WideRange) {
        ASSERT_TRUE(net.Sysctl(net.Client(), "net.ipv4.ping_group_range=0 2147483647"));
    }
    InstalledCopy copy(c.HelperCapability);
    ASSERT_FALSE(copy.Path().empty()) << "could not copy the probe and the helper";
    const RunResult r =
        RunProgram(net.InClient({copy.Path(), kHostAddress, kHost6Address}, c.AsNobody), 30);
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    std::map<std::string, std::string> steps = Steps(r.Out);
    EXPECT_EQ(steps["before_packet"], c.PacketBefore) << r.Out;
    EXPECT_EQ(steps["after_packet"], "refused") << r.Out;
    EXPECT_EQ(steps["cap_eff"], kNoCapabilities) << r.Out;
    EXPECT_EQ(steps["cap_prm"], kNoCapabilities) << r.Out;
    EXPECT_EQ(steps["cap_inh"], kNoCapabilities) << r.Out;
    EXPECT_EQ(steps["new_raw"], "refused") << r.Out;
    EXPECT_EQ(steps["kind"], c.Kind) << r.Out;
    EXPECT_EQ(steps["raw_fds"], "none") << r.Out;
    if (std::string(c.Kind) == "none") {
        return;
    }
    EXPECT_EQ(steps["kind6"], c.Kind) << r.Out;
    EXPECT_EQ(steps["status"], "0") << r.Out;
    EXPECT_EQ(steps["status6"], "0") << r.Out;
    EXPECT_EQ(steps["helpers"], c.Helpers) << r.Out;
    if (std::string(c.Helpers) != "0") {
        // The helper gave its capability up once its socket was open.
        EXPECT_EQ(steps["helper_cap_eff"], kNoCapabilities) << r.Out;
        EXPECT_EQ(steps["helper_cap_prm"], kNoCapabilities) << r.Out;
        EXPECT_EQ(steps["helper_nnp"], "1") << r.Out;
    }
}

// Where the range is closed, one helper per family pings; the program holds nothing.
INSTANTIATE_TEST_SUITE_P(
    Runs, ProgramRights,
    testing::Values(
        RightsCase{"NobodyWhoseHelperHasTheFileCapability", true, true, false, "refused", "helper",
                   "2"},
        RightsCase{"Root", false, false, false, "opens", "helper", "2"},
        RightsCase{"NobodyWhereTheRangeAdmitsUsers", true, false, true, "refused", "datagram", "0"},
        RightsCase{"NobodyWhoseHelperHasNoCapability", true, false, false, "refused", "none", ""}),
    [](const testing::TestParamInfo<RightsCase>& run) { return std::string(run.param.Name); });

}  // namespace
}  // namespace tw::test
