// What a set-user-id program forgets of the user's choice of toolkit plugins: the
// variables, and the arguments in each spelling the toolkit reads, with their values.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/qt/ToolkitPlugins.h"

namespace tw::qt {
namespace {

// Keeps the platform this test binary runs on for the tests after it.
class KeptPlatform {
public:
    KeptPlatform() {
        if (const char* value = std::getenv("QT_QPA_PLATFORM")) {
            value_ = value;
        }
    }
    ~KeptPlatform() {
        if (!value_.empty()) {
            ::setenv("QT_QPA_PLATFORM", value_.c_str(), 1);
        }
    }

private:
    std::string value_;
};

std::vector<std::string> Forgotten(std::vector<std::string> args) {
    const KeptPlatform kept;
    args.insert(args.begin(), "tarnwell-watch");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    ForgetPluginChoices(argc, argv.data());
    EXPECT_EQ(argv[static_cast<size_t>(argc)], nullptr);
    return {argv.begin() + 1, argv.begin() + argc};
}

TEST(ToolkitPlugins, EverySpellingOfAPluginArgumentGoesWithItsValueAndTheRestStays) {
    const struct {
        std::vector<std::string> Args;
        std::vector<std::string> Kept;
    } rows[] = {
        {{"/Address", "10.0.0.1"}, {"/Address", "10.0.0.1"}},
        {{"-platform", "xcb", "/Address", "a"}, {"/Address", "a"}},
        {{"--platform", "xcb", "/Address", "a"}, {"/Address", "a"}},
        {{"-platformpluginpath=/tmp/x", "/Stats"}, {"/Stats"}},
        {{"--platformpluginpath=/tmp/x", "/Stats"}, {"/Stats"}},
        {{"/Stats", "--style", "evil", "-platformtheme", "gtk3", "--plugin", "p"}, {"/Stats"}},
        // A name that only begins like one of them is the program's.
        {{"--platforms", "x", "-styles"}, {"--platforms", "x", "-styles"}},
        // A last argument without its value goes alone.
        {{"/Stats", "--plugin"}, {"/Stats"}},
        {{"-"}, {"-"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Forgotten(row.Args), row.Kept);
    }
}

TEST(ToolkitPlugins, TheVariablesThatChoosePluginsAreUnset) {
    ::setenv("QT_PLUGIN_PATH", "/tmp/x", 1);
    ::setenv("QT_QPA_PLATFORMTHEME", "gtk3", 1);
    ::setenv("HOME", "/root", 1);
    Forgotten({});
    EXPECT_EQ(std::getenv("QT_PLUGIN_PATH"), nullptr);
    EXPECT_EQ(std::getenv("QT_QPA_PLATFORMTHEME"), nullptr);
    EXPECT_NE(std::getenv("HOME"), nullptr);
}

}  // namespace
}  // namespace tw::qt
