#include "ShellLayer.h"

#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Shell.h"

namespace tw::test {

void PrepareShellLayer(const std::filesystem::path&) {
    // The registry of a fresh Wine prefix holds no class for the test's own extension;
    // nothing to take away.
}

std::unique_ptr<IShell> MakeLayerShell() {
    return std::make_unique<win32::Win32Shell>();
}

std::string UnknownClassLimitation() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) {
        return "";
    }
    // Windows answers SE_ERR_NOASSOC itself; the layer leaves that to it.
    return "Wine's ShellExecuteEx does not look the class up: finding no command for it, "
           "it runs the document itself as a program and gives the reason that failed (3)";
}

}  // namespace tw::test
