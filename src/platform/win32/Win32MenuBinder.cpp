#include "platform/win32/Win32MenuBinder.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/ErrorRecord.h"
#include "platform/win32/UniqueHandle.h"

namespace tw::win32 {

namespace {

constexpr char16_t kSource[] = u"TrayMenuBinder";

struct Command {
    std::u16string Control;
    int16_t Index;
};

// Builds the pop-up menu of `items`; command ids are 1 + the position in `commands`.
void AppendItems(HMENU menu, const std::vector<MenuItem>& items, std::vector<Command>& commands) {
    for (const MenuItem& item : items) {
        if (!item.Visible) {
            continue;
        }
        if (item.Caption == kMenuSeparator) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        // No access keys: an ampersand in a caption is a plain ampersand.
        std::wstring caption;
        for (char16_t c : item.Caption) {
            caption.push_back(static_cast<wchar_t>(c));
            if (c == u'&') {
                caption.push_back(L'&');
            }
        }
        const UINT state = (item.Enabled ? 0 : MF_GRAYED) | (item.Checked ? MF_CHECKED : 0);
        if (!item.Items.empty()) {
            UniqueMenu sub(CreatePopupMenu());
            if (!sub) {
                RaiseError(kErrOutOfMemory, kSource);
            }
            AppendItems(sub.Get(), item.Items, commands);
            if (AppendMenuW(menu, MF_POPUP | MF_STRING | state,
                            reinterpret_cast<UINT_PTR>(sub.Get()), caption.c_str()) == 0) {
                RaiseError(kErrOutOfMemory, kSource);
            }
            sub.Release();  // the parent menu destroys its submenus with itself
            continue;
        }
        commands.push_back({item.Control, item.Index});
        AppendMenuW(menu, MF_STRING | state, commands.size(), caption.c_str());
    }
}

class Win32MenuBinder final : public ITrayMenuBinder {
public:
    explicit Win32MenuBinder(std::shared_ptr<Win32TrayIcon> icon) : icon_(std::move(icon)) {}
    ~Win32MenuBinder() override {
        if (attached_) {
            icon_->OnMouse(nullptr);
        }
    }

    int32_t Attach(IMenuEvents& form, ITrayIcon& /*icon*/, const MenuItem& root) override {
        Build(root);
        form_ = &form;
        attached_ = true;
        icon_->OnMouse([this](UINT event, POINT at) { OnMouse(event, at); });
        return 0;
    }

    void Refresh(const MenuItem& root) override {
        // An open menu is tracked by TrackPopupMenuEx: it is rebuilt once that returns.
        if (showing_) {
            pending_ = root;
            return;
        }
        Build(root);
    }

private:
    void Build(const MenuItem& root) {
        UniqueMenu menu(CreatePopupMenu());
        if (!menu) {
            RaiseError(kErrOutOfMemory, kSource);
        }
        std::vector<Command> commands;
        AppendItems(menu.Get(), root.Items, commands);
        menu_ = std::move(menu);
        commands_ = std::move(commands);
    }

    void OnMouse(UINT event, POINT at) {
        // Version 4: a right click (or Shift+F10, the menu key) gives WM_CONTEXTMENU, a
        // left click NIN_SELECT, Space or Enter on a focused icon NIN_KEYSELECT; each
        // opens the menu, as on Linux.
        if ((event != WM_CONTEXTMENU && event != NIN_SELECT && event != NIN_KEYSELECT) ||
            showing_) {
            return;
        }
        HWND window = icon_->Window();
        showing_ = true;
        // Without the foreground the menu would not close when the user clicks elsewhere;
        // WM_NULL afterwards lets it close properly the next time too.
        SetForegroundWindow(window);
        // At the anchor point, above it: the notification area sits at the screen's edge.
        const UINT align =
            GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
        const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(
            menu_.Get(), align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
            at.x, at.y, window, nullptr));
        PostMessageW(window, WM_NULL, 0, 0);
        showing_ = false;
        // The command was chosen from the menu as it was shown.
        std::optional<Command> command;
        if (chosen >= 1 && chosen <= commands_.size()) {
            command = commands_[chosen - 1];
        }
        if (pending_) {
            Build(*pending_);
            pending_.reset();
        }
        if (command && form_ != nullptr) {
            form_->MenuClick(command->Control, command->Index);
        }
    }

    std::shared_ptr<Win32TrayIcon> icon_;
    UniqueMenu menu_;
    std::vector<Command> commands_;
    IMenuEvents* form_ = nullptr;
    bool attached_ = false;
    bool showing_ = false;
    std::optional<MenuItem> pending_;  // a refresh that came while the menu was open
};

}  // namespace

std::unique_ptr<ITrayMenuBinder> Win32MenuBinderFactory::CreateMenuBinder() {
    return std::make_unique<Win32MenuBinder>(icon_);
}

}  // namespace tw::win32
