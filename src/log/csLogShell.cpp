// Opening the log file in the desktop's handler for text files.

#include "log/ErrorInfo.h"
#include "log/csLog.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/Shell.h"

namespace tw {

void csLog::OpenInApp() {
    IShell& shell = RequirePort(Platform().Shell);
    ShellExecuteInfo info;
    info.Mask = kSeeMaskClassName | kSeeMaskNoCloseProcess | kSeeMaskFlagNoUi;
    info.Owner = shell.ActiveWindow();
    info.Verb = u"open";
    info.File = mvarFileName;
    info.Show = kSwShowDefault;
    // The class makes the file open as text whatever its own extension is.
    info.Class = u".txt";
    const ShellExecuteOutcome outcome = shell.ExecuteEx(info);
    if (outcome.Succeeded) {
        return;
    }
    const std::u16string message = mvarFileName + u"\r\n\r\n" +
                                   u"Не удаётся открыть файл с сообщениями в ассоциированной " +
                                   u"программе (" + ShellErrorText(outcome.InstApp) + u").";
    ReportError(message, u"OpenLogFileInApp", false);
    // The user chose the command and must learn that it failed, as with the log folder.
    RequirePort(Platform().MessageBox).Show(message, MessageIcon::Error);
}

}  // namespace tw
