#include "platform/win32/Win32Windowing.h"

#include "platform/win32/Win32Picture.h"

namespace tw::win32 {

UniqueIcon LoadResourceIcon(const std::u16string& name, int size) {
    using ScaleDown = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);
    // Common Controls 6 (the manifest asks for them): a larger frame scaled down smoothly.
    static const auto scaleDown = reinterpret_cast<ScaleDown>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"comctl32.dll"), "LoadIconWithScaleDown")));
    const std::wstring wideName = Wide(name);
    HICON icon = nullptr;
    if (scaleDown != nullptr &&
        SUCCEEDED(scaleDown(GetModuleHandleW(nullptr), wideName.c_str(), size, size, &icon))) {
        return UniqueIcon(icon);
    }
    return UniqueIcon(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), wideName.c_str(),
                                                    IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
}

HICON IconPicture::At(int size) const {
    auto it = sizes_.find(size);
    if (it == sizes_.end()) {
        UniqueIcon icon = LoadResourceIcon(name_, size);
        if (!icon) {
            return nullptr;
        }
        it = sizes_.emplace(size, std::move(icon)).first;
    }
    return it->second.Get();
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

// The tray loads the picture at its own size, at the monitor's DPI; here only whether the
// icon exists is settled.
PictureRef Win32Windowing::LoadIconSmall(const std::u16string& iconName) {
    auto picture = std::make_shared<IconPicture>(iconName);
    if (picture->At(GetSystemMetrics(SM_CXSMICON)) == nullptr) {
        return nullptr;
    }
    return picture;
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
