#include "log/modLogging.h"

#include "log/csLog.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/Shell.h"
#include "platform/SupportLibrary.h"
#include "platform/TextServices.h"
#include "startup/modSettings.h"

namespace tw {

namespace {

constexpr char16_t kSource[] = u"modLogging";

std::u16string ReplaceAll(std::u16string text, char16_t from, char16_t to) {
    for (char16_t& c : text) {
        if (c == from) {
            c = to;
        }
    }
    return text;
}

}  // namespace

std::u16string LogFilePrefix(const std::u16string& address) {
    std::u16string prefix = ReplaceAll(address, u':', u'-');
    prefix = ReplaceAll(prefix, u'\\', u'-');
    prefix = ReplaceAll(prefix, u'/', u'-');
    prefix = ReplaceAll(prefix, u'|', u'-');
    return ReplaceAll(prefix, u'"', u'-');
}

std::u16string LogFileExtension(const std::u16string& prefix) {
    return prefix == LowerCase(prefix) ? u"v2.log" : u"v2.LOG";
}

void InitLogging() {
    std::u16string appData;
    RaiseOnFailure(tsGetSpecialFolder(kCsidlAppData, appData), kSource);
    std::u16string folder;
    RaiseOnFailure(tsBuildFileName(appData, u"Orvantis Works\\Tarnwell Watch", folder), kSource);
    bool exists = false;
    RaiseOnFailure(tsIsDirectoryExist(folder, exists), kSource);
    if (!exists) {
        int32_t ignored = 0;
        RaiseOnFailure(tsCreateComplexDirectory(folder, ignored), kSource);
    }
    const std::u16string prefix = LogFilePrefix(gAddress);
    const std::u16string extension = LogFileExtension(prefix);
    csLog& log = gLog();
    log.Path(folder);
    log.FileNamePrefix(prefix);
    log.FileNameExtension(extension);
    log.FileStyle(5);
    log.MaxBufferSize(1);
    log.Start(true);
}

void OpenLogsFolder() {
    IShell& shell = RequirePort(Platform().Shell);
    const WindowHandle owner = shell.ActiveWindow();
    const std::u16string folder = gLog().Path();
    const int32_t result = shell.Execute(owner, u"open", folder, u"", u"", kSwShowDefault);
    if (result > 32) {
        return;
    }
    RequirePort(Platform().MessageBox)
        .Show(gLog().Path() + u"\r\n\r\n" + u"Не удалось открыть каталог журналов.",
              MessageIcon::Error);
}

}  // namespace tw
