#include "platform/win32/Win32Shell.h"

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Api.h"

namespace tw::win32 {

namespace {

// An empty text goes as an empty string, as the program passes it; the extended record
// takes null for the texts it leaves out.
const wchar_t* OrNull(const std::wstring& text) {
    return text.empty() ? nullptr : text.c_str();
}

// The shell code for a document that is not there, or 0 when it is. Given a file class,
// the shell would start the class's program on a missing file (Wine does), which then
// shows a dialog of its own; the caller asked for no such thing.
int32_t MissingDocument(const std::wstring& file) {
    if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return 0;
    }
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH: return SE_ERR_PNF;
        default: return 0;  // the shell may still reach it (a URL, a shell path)
    }
}

}  // namespace

WindowHandle Win32Shell::ActiveWindow() {
    return reinterpret_cast<WindowHandle>(GetActiveWindow());
}

int32_t Win32Shell::Execute(WindowHandle owner, const std::u16string& verb,
                            const std::u16string& file, const std::u16string& parameters,
                            const std::u16string& directory, int32_t show) {
    if (const int32_t missing = MissingDocument(Wide(file))) {
        return missing;
    }
    const HINSTANCE result =
        ShellExecuteW(reinterpret_cast<HWND>(owner), Wide(verb).c_str(), Wide(file).c_str(),
                      Wide(parameters).c_str(), Wide(directory).c_str(), show);
    return static_cast<int32_t>(reinterpret_cast<INT_PTR>(result));
}

ShellExecuteOutcome Win32Shell::ExecuteEx(const ShellExecuteInfo& info) {
    const std::wstring verb = Wide(info.Verb);
    const std::wstring file = Wide(info.File);
    const std::wstring cls = Wide(info.Class);
    if (const int32_t missing = MissingDocument(file)) {
        return ShellExecuteOutcome{false, missing};
    }
    const bool byClass = (info.Mask & SEE_MASK_CLASSNAME) != 0;
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (byClass && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // A class names the handler of a file type; the shell would start it on a folder.
        return ShellExecuteOutcome{false, SE_ERR_FNF};
    }
    SHELLEXECUTEINFOW record{};
    record.cbSize = sizeof record;  // the wide record's size on this architecture
    record.fMask = info.Mask;
    record.hwnd = reinterpret_cast<HWND>(info.Owner);
    record.lpVerb = OrNull(verb);
    record.lpFile = file.c_str();
    record.nShow = info.Show;
    record.lpClass = byClass ? cls.c_str() : nullptr;
    ShellExecuteOutcome outcome;
    outcome.Succeeded = ShellExecuteExW(&record) != 0;
    const DWORD error = outcome.Succeeded ? ERROR_SUCCESS : GetLastError();
    // Not waited for, not tracked.
    UniqueKernelHandle process(record.hProcess);
    outcome.InstApp = static_cast<int32_t>(reinterpret_cast<INT_PTR>(record.hInstApp));
    if (!outcome.Succeeded) {
        outcome.InstApp = ShellFailureCode(outcome.InstApp, error);
    }
    return outcome;
}

}  // namespace tw::win32
