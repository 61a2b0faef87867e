#include "support/CoreTest.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Utf.h"
#include "startup/Global.h"

namespace tw::test {

CoreTest::CoreTest() {
    if (const char* saved = std::getenv("XDG_STATE_HOME")) {
        savedStateHome_ = saved;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "tw-unit-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
        stateHome = pattern;
        setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
    }
    ResetProgramGlobals();
    InstallPlatform(fakes.Ports());
}

CoreTest::~CoreTest() {
    ResetProgramGlobals();
    InstallPlatform({});
    if (savedStateHome_) {
        setenv("XDG_STATE_HOME", savedStateHome_->c_str(), 1);
    } else {
        unsetenv("XDG_STATE_HOME");
    }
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
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

}  // namespace tw::test
