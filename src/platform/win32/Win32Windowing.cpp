#include "platform/win32/Win32Windowing.h"

#include "platform/win32/Win32Picture.h"

namespace tw::win32 {

UniqueIcon LoadResourceIcon(const std::u16string& name, int size) {
    return UniqueIcon(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), Wide(name).c_str(),
                                                    IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
}

Win32Windowing::Win32Windowing(std::shared_ptr<HiddenWindow> window) : window_(std::move(window)) {
    // A request to close the window (a task manager, for one) unloads the form, as Exit
    // does, so the log gets its closing line.
    window_->On(WM_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
        UnloadForm(MainWindowHandle());
        return 0;
    });
    // The session ends: the process is ended soon after this returns.
    window_->On(WM_ENDSESSION, [this](WPARAM ending, LPARAM) -> LRESULT {
        if (ending != 0) {
            UnloadForm(MainWindowHandle());
        }
        return 0;
    });
}

Win32Windowing::~Win32Windowing() {
    window_->On(WM_CLOSE, nullptr);
    window_->On(WM_ENDSESSION, nullptr);
}

void Win32Windowing::InitCommonControls() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);
}

WindowHandle Win32Windowing::MainWindowHandle() {
    return reinterpret_cast<WindowHandle>(window_->Handle());
}

bool Win32Windowing::SetWindowIcon(WindowHandle window, const std::u16string& iconName) {
    HWND target = reinterpret_cast<HWND>(window);
    if (target == nullptr || IsWindow(target) == 0) {
        return false;
    }
    UniqueIcon big = LoadResourceIcon(iconName, GetSystemMetrics(SM_CXICON));
    UniqueIcon small = LoadResourceIcon(iconName, GetSystemMetrics(SM_CXSMICON));
    if (!big || !small) {
        return false;
    }
    SendMessageW(target, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.Get()));
    SendMessageW(target, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.Get()));
    // The window now shows the new pair; the pair it had before can go.
    windowIcons_[target] = {std::move(big), std::move(small)};
    return true;
}

PictureRef Win32Windowing::LoadIconSmall(const std::u16string& iconName) {
    UniqueIcon icon = LoadResourceIcon(iconName, 16);
    if (!icon) {
        return nullptr;
    }
    return std::make_shared<IconPicture>(std::move(icon));
}

WindowHandle Win32Windowing::RegisterForm(std::function<void()> unload) {
    unload_ = std::move(unload);
    return MainWindowHandle();
}

bool Win32Windowing::UnloadForm(WindowHandle window) {
    if (window != MainWindowHandle() || !unload_) {
        return false;
    }
    std::function<void()> unload = std::exchange(unload_, nullptr);
    unload();
    return true;
}

}  // namespace tw::win32
