// The program's rights once it has opened its raw sockets: whoever runs it, and whatever
// rights its file gives, code that later shares the process holds no capability, cannot
// open a packet socket or a new raw socket, and cannot take the filter off the raw sockets
// the program keeps; the program itself still pings over both families.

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

// The probe copied where nobody can run it, with cap_net_raw+ep as the package gives it.
class CapableCopy {
public:
    CapableCopy() {
        char folder[] = "/tmp/tw-privilege-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            return;
        }
        folder_ = folder;
        ::chmod(folder, 0755);
        path_ = folder_ + "/probe";
        std::error_code error;
        std::filesystem::copy_file(TW_PRIVILEGE_PROBE_PATH, path_, error);
        if (error || ::chmod(path_.c_str(), 0755) != 0 ||
            RunProgram({"setcap", "cap_net_raw+ep", path_}, 30).ExitCode != 0) {
            path_.clear();
        }
    }
    ~CapableCopy() {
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
    bool FileCapability;
    bool WideRange;  // the namespace admits every group to the datagram socket
    const char* PacketBefore;
    const char* Kind;
    const char* Detach;
};

class ProgramRights : public testing::TestWithParam<RightsCase> {};

TEST_P(ProgramRights, NothingIsLeftToCodeLoadedAfterTheSocketsOpen) {
    TW_REQUIRE_ROOT();
    const RightsCase& c = GetParam();
    NetnsTopology net;
    ASSERT_EQ(net.Problem(), "");
    ASSERT_TRUE(net.ReachHost6()) << net.Problem();
    if (c.WideRange) {
        ASSERT_TRUE(net.Sysctl(net.Client(), "net.ipv4.ping_group_range=0 2147483647"));
    }
    CapableCopy copy;
    const std::string probe = c.FileCapability ? copy.Path() : TW_PRIVILEGE_PROBE_PATH;
    ASSERT_FALSE(probe.empty()) << "could not give a copy of the probe the capability";
    const RunResult r =
        RunProgram(net.InClient({probe, kHostAddress, kHost6Address}, c.AsNobody), 30);
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    std::map<std::string, std::string> steps = Steps(r.Out);
    EXPECT_EQ(steps["before_packet"], c.PacketBefore) << r.Out;
    EXPECT_EQ(steps["after_packet"], "refused") << r.Out;
    EXPECT_EQ(steps["cap_eff"], kNoCapabilities) << r.Out;
    EXPECT_EQ(steps["cap_prm"], kNoCapabilities) << r.Out;
    EXPECT_EQ(steps["cap_inh"], kNoCapabilities) << r.Out;
    EXPECT_EQ(steps["new_raw"], "refused") << r.Out;
    EXPECT_EQ(steps["detach"], c.Detach) << r.Out;
    EXPECT_EQ(steps["kind"], c.Kind) << r.Out;
    EXPECT_EQ(steps["kind6"], c.Kind) << r.Out;
    EXPECT_EQ(steps["status"], "0") << r.Out;
    EXPECT_EQ(steps["status6"], "0") << r.Out;
}

// Where the range is closed, both raw sockets are open before the drop, one per family.
INSTANTIATE_TEST_SUITE_P(
    Runs, ProgramRights,
    testing::Values(RightsCase{"NobodyWithTheFileCapability", true, true, false, "opens", "raw",
                               "refused,refused,"},
                    RightsCase{"Root", false, false, false, "opens", "raw", "refused,refused,"},
                    RightsCase{"NobodyWhereTheRangeAdmitsUsers", true, false, true, "refused",
                               "datagram", "none"}),
    [](const testing::TestParamInfo<RightsCase>& run) { return std::string(run.param.Name); });

}  // namespace
}  // namespace tw::test
