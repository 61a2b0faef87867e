#include "support/CoreTest.h"

#include <cstring>

#include "platform/Utf.h"
#include "startup/Global.h"

namespace tw::test {

CoreTest::CoreTest() {
    ResetProgramGlobals();
    InstallPlatform(fakes.Ports());
}

CoreTest::~CoreTest() {
    ResetProgramGlobals();
    InstallPlatform({});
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
