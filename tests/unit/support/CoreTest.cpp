/*
 * Gives each test a fresh state folder, globals at their start values and the fake platform, and
 * takes all of it back afterwards. The constructor saves XDG_STATE_HOME before setting its own, so
 * that the destructor can restore it, or unset it if there was none. If no scratch folder could be
 * made, the variable keeps its value and nothing is deleted.
 */
#include "support/CoreTest.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/Utf.h"
#include "startup/Global.h"

namespace tw::test {

namespace {

void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    // An empty value removes the variable here, so null ends up the same on both platforms.
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

std::string MakeScratchFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("tw-unit-" + std::to_string(random()));
        std::error_code error;
        // False also when the folder already exists, so a folder in use is never shared and
        // another number is tried.
        if (std::filesystem::create_directory(folder, error)) {
            return folder.string();
        }
    }
    return {};
}

}  // namespace

CoreTest::CoreTest() {
    if (const char* saved = std::getenv("XDG_STATE_HOME")) {
        savedStateHome_ = saved;
    }
    stateHome = MakeScratchFolder();
    if (!stateHome.empty()) {
        SetEnvironment("XDG_STATE_HOME", stateHome.c_str());
    }
    ResetProgramGlobals();
    InstallPlatform(fakes.Ports());
}

CoreTest::~CoreTest() {
    // Must run before the fakes are uninstalled, because releasing gPing closes its handles
    // through the installed ports.
    ResetProgramGlobals();
    InstallPlatform({});
    SetEnvironment("XDG_STATE_HOME", savedStateHome_ ? savedStateHome_->c_str() : nullptr);
    if (!stateHome.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(stateHome, ignored);
    }
}

std::string U8(const std::u16string& text) {
    return Utf16ToUtf8(text);
}

uint32_t Ipv4(int a, int b, int c, int d) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                    static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    uint32_t address = 0;
    // Copied as bytes, so the address lies in memory in network order on any machine.
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

Ipv6Address Ipv6(std::initializer_list<uint16_t> groups, uint32_t scope) {
    Ipv6Address address;
    size_t i = 0;
    // Takes at most eight groups, high byte first: 0x2001 is stored as 20 01.
    for (const uint16_t group : groups) {
        address.Bytes[i++] = static_cast<uint8_t>(group >> 8);
        address.Bytes[i++] = static_cast<uint8_t>(group & 0xFF);
    }
    address.ScopeId = scope;
    return address;
}

}  // namespace tw::test
