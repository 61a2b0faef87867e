/*
 * Gives the program a window that hands a message to the handler registered for its number and
 * leaves other messages to default handling. The system calls a static procedure, which finds the
 * object through a pointer kept in the window itself. An exception from a handler is stored and
 * ends the message loop, and stays there until TakeFailure collects it.
 */
#include "platform/win32/HiddenWindow.h"

#include "platform/ErrorRecord.h"

namespace tw::win32 {

namespace {

constexpr wchar_t kClassName[] = L"TarnwellWatchHiddenWindow";
// The form's caption; the window is never shown.
constexpr wchar_t kCaption[] = L"Tarnwell watch";

ATOM RegisterWindowClass() {
    // The static runs the registration once per process, so a second window uses the same class.
    static const ATOM atom = [] {
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = DefWindowProcW;  // replaced per window in the constructor
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = kClassName;
        return RegisterClassExW(&cls);
    }();
    return atom;
}

}  // namespace

HiddenWindow::HiddenWindow() {
    if (RegisterWindowClass() == 0) {
        RaiseError(kErrInvalidCall, u"HiddenWindow", u"Cannot register the window class");
    }
    window_.Reset(CreateWindowExW(0, kClassName, kCaption, WS_OVERLAPPED, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr));
    if (!window_) {
        RaiseError(kErrInvalidCall, u"HiddenWindow", u"Cannot create the hidden window");
    }
    // The pointer is stored before the procedure changes, so Procedure finds the object from its
    // first message on. Messages sent during CreateWindowExW went to DefWindowProcW and reach no
    // handler.
    SetWindowLongPtrW(window_.Get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_.Get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
}

HiddenWindow::~HiddenWindow() {
    if (window_) {
        // From here on, no message to the window may reach the handlers of an object that is going
        // away.
        SetWindowLongPtrW(window_.Get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
        SetWindowLongPtrW(window_.Get(), GWLP_USERDATA, 0);
    }
}

void HiddenWindow::On(UINT message, Handler handler) {
    if (handler) {
        handlers_[message] = std::move(handler);
    } else {
        // An empty handler left in the map would throw as soon as Dispatch called it.
        handlers_.erase(message);
    }
}

std::exception_ptr HiddenWindow::TakeFailure() {
    return std::exchange(failure_, nullptr);
}

void HiddenWindow::Fail(std::exception_ptr failure) {
    if (!failure_) {
        failure_ = std::move(failure);
    }
    // This ends the loop of the calling thread, so Fail has to run on the thread whose loop should
    // stop.
    PostQuitMessage(0);
}

LRESULT HiddenWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    auto it = handlers_.find(message);
    if (it == handlers_.end()) {
        handled = false;
        return 0;
    }
    // Set before the call, so a message whose handler throws still counts as handled and Procedure
    // returns 0 for it.
    handled = true;
    // Copied: the handler may replace itself while it runs.
    Handler handler = it->second;
    try {
        return handler(wParam, lParam);
    } catch (...) {
        // Errors must not cross the system's frames; the message loop ends and the
        // top-level handler reports the first one.
        Fail(std::current_exception());
        return 0;
    }
}

LRESULT CALLBACK HiddenWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<HiddenWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
        bool handled = false;
        const LRESULT result = self->Dispatch(message, wParam, lParam, handled);
        if (handled) {
            return result;
        }
    }
    // Comes after Dispatch, so a registered handler for WM_CLOSE goes first. DefWindowProcW would
    // destroy the window here.
    if (message == WM_CLOSE) {
        return 0;  // without a form to unload there is nothing to close
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tw::win32
