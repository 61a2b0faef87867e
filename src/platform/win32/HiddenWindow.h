#pragma once
// The program's hidden top-level window. It is never shown; it receives what the tray
// icon, the timers, the workers and Explorer send to the program. A top-level window
// (not a message-only one), because Explorer's TaskbarCreated broadcast reaches only
// those.

#include <exception>
#include <functional>
#include <map>

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Api.h"

namespace tw::win32 {

// Messages of our own, sent to the hidden window.
inline constexpr UINT kTrayCallbackMessage = WM_APP + 1;
inline constexpr UINT kWorkDoneMessage = WM_APP + 2;
inline constexpr UINT kNetworkChangedMessage = WM_APP + 3;

class HiddenWindow {
public:
    using Handler = std::function<LRESULT(WPARAM, LPARAM)>;

    // Creates the window; raises an error when the system refuses.
    HiddenWindow();
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;
    ~HiddenWindow();

    HWND Handle() const { return window_.Get(); }

    // `handler` answers `message` from now on (one handler per message; an empty one
    // removes it).
    void On(UINT message, Handler handler);

    // An error that a handler raised: the message loop ends and the top-level handler
    // reports it, as it would an error of start-up.
    std::exception_ptr TakeFailure();
    // Keeps `failure` (the first one counts) and ends the message loop: for the handlers of
    // the program's other windows, whose errors must not cross the system's frames either.
    void Fail(std::exception_ptr failure);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

    std::map<UINT, Handler> handlers_;
    std::exception_ptr failure_;
    UniqueWindow window_;
};

}  // namespace tw::win32
