/*
 * Gives each log test its own scratch folder and a freshly reset log. The constructor points
 * XDG_STATE_HOME into that folder, then installs the posix ports with a fixed clock and a
 * recording message box; the destructor undoes this and deletes the folder. The file helpers let
 * tests compare whole files byte for byte.
 */
#include "RealLogTest.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "log/csLog.h"
#include "platform/posix/PosixPlatform.h"
#include "startup/modSettings.h"

namespace tw::test {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change below, because setenv may invalidate the pointer
    // from getenv.
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

RealLogTest::RealLogTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw-log-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string itself, so `pattern` then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    scratch = pattern;
    stateHome = scratch + "/state";
    std::filesystem::create_directories(stateHome);
    setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
    PlatformPorts ports = posix::MakePosixPorts(0, nullptr);
    ports.Clock = std::make_shared<FixedClock>();
    ports.MessageBox = boxes;
    InstallPlatform(std::move(ports));
    ResetSettings();
    ResetLog();
}

RealLogTest::~RealLogTest() {
    ResetLog();
    ResetSettings();
    InstallPlatform({});
    unsetenv("XDG_STATE_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

std::string ReadAll(const std::string& path) {
    // A file that can't be opened reads as an empty string, with no error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string SupportErrors(const std::string& stateHome) {
    return ReadAll(stateHome + "/Orvantis Works/support-errors.log");
}

}  // namespace tw::test
