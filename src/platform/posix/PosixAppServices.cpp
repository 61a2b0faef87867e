/*
 * Supplies the command line, the application's identity and a text-only About output to the
 * program.
 */
#include "platform/posix/PosixAppServices.h"

#include "platform/StandardError.h"
#include "platform/SupportPaths.h"
#include "platform/Utf.h"
#include "platform/posix/PosixPaths.h"

namespace tw::posix {

PosixAppServices::PosixAppServices(int argc, const char* const* argv) {
    std::vector<std::u16string> items;
    // Starts at 1 because argv[0] is the program, not an argument.
    for (int i = 1; i < argc; ++i) {
        items.push_back(Utf8ToUtf16KeepingBadBytes(argv[i]));
        if (i > 1) {
            argumentText_ += u' ';
        }
        // Arguments are joined by one space without quoting, so "a" and "b c" read as "a b c"
        // here; only arguments_ keeps their borders.
        argumentText_ += items.back();
    }
    arguments_ = ArgumentList(std::move(items));
}

ApplicationInfo PosixAppServices::Application() const {
    return ApplicationFromExecutable(AppExecutablePath(), u"/");
}

void PosixAppServices::ShowAbout(WindowHandle /*owner*/, const ApplicationInfo& app,
                                 const std::u16string& description, const PictureRef& /*picture*/,
                                 const std::u16string& dedication) {
    std::u16string text;
    for (char16_t c : AboutText(app, description, dedication)) {
        // Line ends are reduced to a bare line feed for the terminal.
        if (c != u'\r') {
            text.push_back(c);
        }
    }
    WriteToStandardError(text + u"\n\n");
}

}  // namespace tw::posix
