// Feeds arbitrary argument lists to the command-line parser: NUL bytes separate the
// arguments, which are decoded as UTF-8 the way the Linux entry decodes argv.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Utf.h"
#include "startup/Global.h"
#include "startup/modSettings.h"
#include "support/Fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tw;
    std::vector<std::u16string> args;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(Utf8ToUtf16(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(Utf8ToUtf16(current));

    test::FakePlatform fakes;
    fakes.AppServices->SetArguments(args);
    InstallPlatform(fakes.Ports());
    ResetProgramGlobals();
    const bool started = ParseCommandLine();
    // A refusal always tells the user why; a start shows nothing.
    if (started == fakes.MessageBox->Shown.empty()) {
        ResetProgramGlobals();
        InstallPlatform({});
        return 0;
    }
    __builtin_trap();
}
