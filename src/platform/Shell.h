#pragma once
// The desktop shell: opening a document or a folder in the program the desktop associates
// with it. Results follow the Windows shell: above 32 is success (the value says nothing
// more), 32 or less an error code. Every layer gives these codes for these findings:
//   2  the document is not there (its folder is), or a folder was given where a file
//      class names the handler: a class is for files only;
//   3  a folder on the document's way is missing or is no folder;
//   5  the document, or the handler's program, may not be read or run by this user;
//   8  no memory or other resource to start the handler;
//   27 a handler is associated but cannot be started (its program is gone, or it needs
//      a terminal and there is none);
//   31 no handler is associated with the document's type, the file class, or the verb;
//   26, 28-30, 32 only the Windows shell gives (sharing, DDE, a missing library);
//   any other value up to 32, and after a failed ExecuteEx any value at all, is the
//   system's own error number, shown as "Error code: N".
// A missing document (2, 3) is found before anything starts: no handler is ever started
// on a path that is not there.

#include <cstdint>
#include <string>

#include "platform/Windowing.h"

namespace tw {

// Error codes of the shell (SE_ERR_*).
enum ShellErrorCode : int32_t {
    kSeErrFileNotFound = 2,
    kSeErrPathNotFound = 3,
    kSeErrAccessDenied = 5,
    kSeErrOutOfMemory = 8,
    kSeErrShare = 26,
    kSeErrAssocIncomplete = 27,
    kSeErrDdeTimeout = 28,
    kSeErrDdeFail = 29,
    kSeErrDdeBusy = 30,
    kSeErrNoAssoc = 31,
    kSeErrDllNotFound = 32,
};

// The shell code for a failed extended call: `instApp` when it holds one (1 to 32),
// otherwise the code for the system error the call left. A failure that left neither
// (system error 0) is taken as no associated program, so the user reads why.
int32_t ShellFailureCode(int32_t instApp, uint32_t systemError);

inline constexpr int32_t kSwShowDefault = 10;

// SEE_MASK_* flags of the extended call.
inline constexpr uint32_t kSeeMaskClassName = 1;
inline constexpr uint32_t kSeeMaskNoCloseProcess = 64;
inline constexpr uint32_t kSeeMaskFlagNoUi = 1024;

// The fields of the extended call that the program fills; every other field is 0.
struct ShellExecuteInfo {
    uint32_t Mask = 0;
    WindowHandle Owner = 0;
    std::u16string Verb;
    std::u16string File;
    int32_t Show = kSwShowDefault;
    std::u16string Class;  // with kSeeMaskClassName: the file class whose handler opens File
};

struct ShellExecuteOutcome {
    bool Succeeded = false;
    int32_t InstApp = 0;  // after a failure: the shell's error code
};

class IShell {
public:
    virtual ~IShell() = default;
    // The active window of the calling thread, or 0.
    virtual WindowHandle ActiveWindow() = 0;
    // Runs `verb` ("open") on `file`, a document or a folder, in its associated program.
    virtual int32_t Execute(WindowHandle owner, const std::u16string& verb,
                            const std::u16string& file, const std::u16string& parameters,
                            const std::u16string& directory, int32_t show) = 0;
    // The extended form. A process handle the call yields is closed by the platform at
    // once: the program neither waits for nor tracks what it started.
    virtual ShellExecuteOutcome ExecuteEx(const ShellExecuteInfo& info) = 0;
};

}  // namespace tw
