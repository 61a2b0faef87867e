// Feeds arbitrary watched addresses (UTF-8, as the Linux entry decodes argv) to the log's
// file naming: the file always lies directly in the log folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "log/csLog.h"
#include "log/modLogging.h"
#include "platform/Utf.h"
#include "support/Fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tw;
    const std::u16string address =
        Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
    test::FakePlatform fakes;
    InstallPlatform(fakes.Ports());
    ResetLog();
    const std::u16string folder = u"/state/Orvantis Works/Tarnwell Watch";
    csLog& log = gLog();
    log.Path(folder);
    const std::u16string prefix = LogFilePrefix(address);
    log.FileNamePrefix(prefix);
    log.FileNameExtension(LogFileExtension(prefix));
    log.FileStyle(5);
    const std::u16string name = log.FileName();
    if (name.compare(0, folder.size() + 1, folder + u"/") != 0) {
        std::abort();
    }
    const std::u16string leaf = name.substr(folder.size() + 1);
    if (leaf.find(u'/') != std::u16string::npos || leaf == u"." || leaf == u"..") {
        std::abort();
    }
    ResetLog();
    InstallPlatform({});
    return 0;
}
