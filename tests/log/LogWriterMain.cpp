// A writer for the durability test: logs events into FOLDER as the program does (every
// event to disk at once) until it is killed, or COUNT events when COUNT is given.
// Usage: tw_log_writer FOLDER SEED [COUNT]

#include <cstdlib>
#include <string>

#include "log/csLog.h"
#include "platform/Platform.h"
#include "platform/Utf.h"
#include "platform/posix/PosixPlatform.h"

namespace {

// "событие N L payload": the payload has exactly L characters, so a reader can tell a
// whole line from a torn one.
std::u16string Event(unsigned n, unsigned length) {
    static const std::u16string pattern = u"ёжик в тумане ";
    std::u16string payload;
    for (unsigned i = 0; i < length; ++i) {
        payload += pattern[(n + i) % pattern.size()];
    }
    return u"событие " + tw::Utf8ToUtf16(std::to_string(n)) + u" " +
           tw::Utf8ToUtf16(std::to_string(length)) + u" " + payload;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    tw::InstallPlatform(tw::posix::MakePosixPorts(argc, argv));
    tw::csLog& log = tw::gLog();
    log.Path(tw::Utf8ToUtf16(argv[1]));
    log.FileNamePrefix(u"host");
    log.FileNameExtension(u"v2.log");
    log.FileStyle(5);
    log.MaxBufferSize(1);
    log.Start(true);
    unsigned seed = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    const long count = argc > 3 ? std::strtol(argv[3], nullptr, 10) : -1;
    for (long n = 0; count < 0 || n < count; ++n) {
        seed = seed * 1103515245u + 12345u;
        // Mostly short lines; now and then one that spans pages.
        const unsigned length =
            (seed >> 16) % 23 == 0 ? 3000 + (seed >> 8) % 3000 : 1 + (seed >> 16) % 200;
        log.LogEvent(Event(static_cast<unsigned>(n), length));
    }
    tw::InstallPlatform({});
    return 0;
}
