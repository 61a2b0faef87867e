// Feeds arbitrary watched addresses (bytes, decoded as the Linux entry decodes argv) to the
// log's file naming: the file always lies directly in the log folder, under a name the file
// system takes (at most 255 bytes of valid UTF-8, no control characters, and under Windows'
// rules no device name).

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "log/csLog.h"
#include "log/modLogging.h"
#include "platform/Utf.h"
#include "support/Fakes.h"

namespace {

// Windows' device names, written out apart from the program's own rule.
bool IsWindowsDeviceStem(const std::u16string& stem) {
    std::string lower;
    for (const char16_t c : stem) {
        if (c > 0x7F) {
            return false;
        }
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    static const std::set<std::string> kDevices = {
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
        "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
    return kDevices.count(lower) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tw;
    const std::u16string address =
        Utf8ToUtf16KeepingBadBytes(std::string(reinterpret_cast<const char*>(data), size));
    test::FakePlatform fakes;
    InstallPlatform(fakes.Ports());
    // Both platforms' rules: Linux keeps every name, Windows gives device names a real file.
    for (const bool devicesReserved : {false, true}) {
        ResetLog();
        const std::u16string folder = u"/state/Orvantis Works/Tarnwell Watch";
        csLog& log = gLog();
        log.Path(folder);
        const std::u16string plain = LogFilePrefix(address);
        const std::u16string whole = DeviceFreeLogFilePrefix(plain, devicesReserved);
        if (!devicesReserved && whole != plain) {
            std::abort();
        }
        const std::u16string extension = LogFileExtension(whole);
        log.FileNamePrefix(FittingLogFilePrefix(whole, extension, address));
        log.FileNameExtension(extension);
        log.FileStyle(5);
        const std::u16string name = log.FileName();
        if (name.compare(0, folder.size() + 1, folder + u"/") != 0) {
            std::abort();
        }
        const std::u16string leaf = name.substr(folder.size() + 1);
        if (leaf.find(u'/') != std::u16string::npos || leaf == u"." || leaf == u"..") {
            std::abort();
        }
        const std::string bytes = Utf16ToUtf8(leaf);
        if (bytes.size() > kLongestFileName || Utf8ToUtf16(bytes) != leaf) {
            std::abort();  // too long, or a unit that was not a whole character
        }
        for (char16_t c : leaf) {
            if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                std::abort();
            }
        }
        if (devicesReserved && IsWindowsDeviceStem(leaf.substr(0, leaf.find(u'.')))) {
            std::abort();
        }
    }
    ResetLog();
    InstallPlatform({});
    return 0;
}
