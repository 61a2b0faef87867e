/*
 * Takes the program from start-up to an exit status. Main prepares the main window and parses the
 * command line; only a successful parse sets up logging and loads the tray form. RunMain catches
 * what escapes Main and otherwise derives the status from LastParseOutcome, while EndProgram runs
 * after the event loop.
 */
#include "startup/modMain.h"

#include <string>

#include "log/csLog.h"
#include "log/modLogging.h"
#include "platform/Platform.h"
#include "platform/SupportLibrary.h"
#include "platform/Utf.h"
#include "startup/Global.h"
#include "startup/modSettings.h"
#include "tray/frmTray.h"

namespace tw {

namespace {
constexpr char16_t kSource[] = u"modMain";
}  // namespace

void Main() {
    int32_t ignored = 0;
    tsRegisterAppPath(ignored);
    RequirePort(Platform().Windowing).InitCommonControls();
    bool inIde = false;
    RaiseOnFailure(tsIsInIDE(inIde), kSource);
    if (!inIde) {
        WindowHandle mainWindow = 0;
        RaiseOnFailure(tsGetThunderMainHandle(mainWindow), kSource);
        RaiseOnFailure(tsSetWindowResIconAll(mainWindow, u"A_MAIN"), kSource);
    }
    if (ParseCommandLine()) {
        // The log takes its address and the form its ping object from what the parse has just
        // filled in.
        InitLogging(gAddress);
        LoadfrmTray(gPing, gSettings);
    }
}

std::u16string UncaughtErrorText(const ErrorRecord& record) {
    return u"Ошибка выполнения " + DecimalText(record.Number) + u":\r\n\r\n" +
           (record.Description.empty() ? u"Unknown run-time error." : record.Description);
}

void ReportUncaughtError(const ErrorRecord& record) {
    const std::u16string text = UncaughtErrorText(record);
    try {
        // If showing the box throws, the text goes to the debug output instead of being lost.
        RequirePort(Platform().MessageBox).Show(text, MessageIcon::Error);
    } catch (...) {
        tsOutputDebugString(text);
    }
}

int RunMain(bool& started) {
    started = false;
    try {
        Main();
    } catch (...) {
        ReportUncaughtError(CurrentErrorRecord());
        return kExitUncaughtError;
    }
    switch (LastParseOutcome()) {
        case ParseOutcome::Started: started = true; return kExitOk;
        case ParseOutcome::UsageRequested: return kExitOk;
        case ParseOutcome::QuestionCancelled: return kExitOk;
        case ParseOutcome::EngineFailed: return kExitEngineFailed;
        // Covers CommandLineError, and NotRun should Main return without a parse.
        default: return kExitCommandLineError;
    }
}

void EndProgram() {
    ResetTrayForm();
    gPing.reset();
    FlushLogBeforeExit();
}

}  // namespace tw
