// The Windows program's entry: installs the platform, runs Main under the top-level
// handler, then the message loop while the tray form is loaded.

#include "platform/AppInfo.h"
#include "platform/ErrorRecord.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32EventLoop.h"
#include "platform/win32/Win32Platform.h"
#include "startup/modMain.h"
#include "tray/frmTray.h"

namespace {

// The shell's handlers may use COM; they expect a single-threaded apartment.
class ComApartment {
public:
    ComApartment()
        : initialised_(SUCCEEDED(
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (initialised_) {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised_;
};

int Run() {
    tw::win32::Win32Platform platform = tw::win32::MakeWin32Platform();
    tw::InstallPlatform(platform.Ports);
    bool started = false;
    int status = tw::RunMain(started);
    if (started && tw::LoadedfrmTray()) {
        try {
            tw::win32::Win32EventLoop::Run(*platform.Window);
        } catch (...) {
            tw::ReportUncaughtError(tw::CurrentErrorRecord());
            status = tw::kExitUncaughtError;
        }
    }
    tw::EndProgram();
    tw::InstallPlatform({});
    return status;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
    ComApartment com;
    try {
        return Run();
    } catch (...) {
        // The hidden window could not be made: there is no program to run.
        const tw::ErrorRecord record = tw::CurrentErrorRecord();
        MessageBoxW(nullptr, tw::win32::Wide(record.Description).c_str(),
                    tw::win32::Wide(tw::kAppTitle).c_str(), MB_OK | MB_ICONERROR);
        return tw::kExitUncaughtError;
    }
}
