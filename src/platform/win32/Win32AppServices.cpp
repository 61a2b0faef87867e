/*
 * Captures the process's command line once, at construction, in two forms: the raw text after the
 * program name and the list of split items. Both come from the same GetCommandLineW string. The
 * application's details are worked out anew on each call.
 */
#include "platform/win32/Win32AppServices.h"

#include <vector>

#include "platform/SupportPaths.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Paths.h"

namespace tw::win32 {

namespace {

std::vector<std::u16string> SplitArguments(const wchar_t* commandLine) {
    std::vector<std::u16string> items;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine, &count);
    // A failed split yields an empty list, the same as a command line without arguments.
    if (argv == nullptr) {
        return items;
    }
    for (int i = 1; i < count; ++i) {  // item 0 is the program
        items.push_back(FromWide(argv[i]));
    }
    // The array and its strings are one allocation, so a single free ends both; the items were
    // copied before it.
    LocalFree(argv);
    return items;
}

}  // namespace

std::u16string Win32AppServices::StripProgramName(const std::u16string& commandLine) {
    size_t i = 0;
    // With "C:\a b\x.exe" /q the scan resumes after the closing quote and returns /q. Without a
    // closing quote nothing is left.
    if (i < commandLine.size() && commandLine[i] == u'"') {
        const size_t close = commandLine.find(u'"', 1);
        i = close == std::u16string::npos ? commandLine.size() : close + 1;
    } else {
        while (i < commandLine.size() && commandLine[i] != u' ' && commandLine[i] != u'\t') {
            ++i;
        }
    }
    while (i < commandLine.size() && (commandLine[i] == u' ' || commandLine[i] == u'\t')) {
        ++i;
    }
    return commandLine.substr(i);
}

Win32AppServices::Win32AppServices() {
    const wchar_t* commandLine = GetCommandLineW();
    argumentText_ = StripProgramName(FromWide(commandLine));
    arguments_ = ArgumentList(SplitArguments(commandLine));
}

ApplicationInfo Win32AppServices::Application() const {
    ApplicationInfo app = ApplicationFromExecutable(AppExecutablePath(), u"\\/");
    // A bare C: would mean the current directory of that drive, not its root.
    if (app.Path.size() == 2 && app.Path[1] == u':') {
        app.Path += u'\\';  // the root of a drive keeps its backslash
    }
    return app;
}

void Win32AppServices::ShowAbout(WindowHandle owner, const ApplicationInfo& app,
                                 const std::u16string& description, const PictureRef& /*picture*/,
                                 const std::u16string& dedication) {
    MessageBoxW(reinterpret_cast<HWND>(owner),
                Wide(AboutText(app, description, dedication)).c_str(), Wide(app.Title).c_str(),
                MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

}  // namespace tw::win32
