#include "platform/posix/PosixAppServices.h"

#include <cstdio>

#include "platform/AppInfo.h"
#include "platform/Utf.h"
#include "platform/posix/PosixPaths.h"

namespace tw::posix {

PosixAppServices::PosixAppServices(int argc, const char* const* argv) {
    std::vector<std::u16string> items;
    for (int i = 1; i < argc; ++i) {
        items.push_back(Utf8ToUtf16(argv[i]));
        if (i > 1) {
            argumentText_ += u' ';
        }
        argumentText_ += items.back();
    }
    arguments_ = ArgumentList(std::move(items));
}

ApplicationInfo PosixAppServices::Application() const {
    ApplicationInfo app;
    std::u16string exe = AppExecutablePath();
    size_t slash = exe.rfind(u'/');
    app.Path = slash == std::u16string::npos ? u"." : exe.substr(0, slash == 0 ? 1 : slash);
    std::u16string file = slash == std::u16string::npos ? exe : exe.substr(slash + 1);
    size_t dot = file.rfind(u'.');
    app.ExeName = dot == std::u16string::npos || dot == 0 ? file : file.substr(0, dot);
    app.Title = kAppTitle;
    app.Major = kVersionMajor;
    app.Minor = kVersionMinor;
    app.Revision = kVersionRevision;
    return app;
}

void PosixAppServices::ShowAbout(WindowHandle /*owner*/, const ApplicationInfo& app,
                                 const std::u16string& description, const PictureRef& /*picture*/,
                                 const std::u16string& dedication) {
    std::u16string text;
    for (char16_t c : AboutText(app, description, dedication)) {
        if (c != u'\r') {
            text.push_back(c);
        }
    }
    const std::string out = Utf16ToUtf8(text + u"\n\n");
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

}  // namespace tw::posix
