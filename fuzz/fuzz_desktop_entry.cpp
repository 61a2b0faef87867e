// Feeds arbitrary desktop entry files to the parser and the Exec expansion the shell uses
// to start a handler: the program started never depends on the file being opened.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/DesktopEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tw::posix;
    const std::string text(reinterpret_cast<const char*>(data), size);
    DesktopEntry entry;
    ParseDesktopEntry(text, entry);
    // Two different files: whatever depends on the file differs between the two runs.
    const std::string first = "/state/Orvantis Works/Tarnwell Watch/host.v2.log";
    const std::string second = "/other/-x";
    for (const std::string& exec : {entry.Exec, text}) {
        std::vector<std::string> a;
        std::vector<std::string> b;
        const bool okA = ExpandExec(exec, first, a);
        const bool okB = ExpandExec(exec, second, b);
        if (okA != okB) {
            std::abort();
        }
        if (!okA) {
            continue;
        }
        if (a.empty() || a[0].empty() || a.size() != b.size() || a[0] != b[0]) {
            std::abort();
        }
    }
    return 0;
}
