#pragma once
// The menu binder: makes a mouse action on the tray icon open a form's context menu and
// turns the chosen item into that item's click event.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/TrayIcon.h"

namespace tw {

// One item of a menu control array; a separator has the caption "-".
struct MenuItem {
    std::u16string Control;  // name of the control array, e.g. "mnuContext"
    int16_t Index = 0;
    std::u16string Caption;
    bool Visible = true;
    bool Enabled = true;     // a disabled item is shown greyed and cannot be chosen
    bool Checkable = false;  // shows a check mark when Checked
    bool Checked = false;
    std::vector<MenuItem> Items;  // the submenu, in display order
};

inline constexpr char16_t kMenuSeparator[] = u"-";

// The form's side: receives the click of an item.
class IMenuEvents {
public:
    virtual ~IMenuEvents() = default;
    virtual void MenuClick(const std::u16string& control, int16_t index) = 0;
};

// A bound menu; releasing it unbinds the menu from the icon.
class ITrayMenuBinder {
public:
    virtual ~ITrayMenuBinder() = default;
    // From now on a mouse action on `icon` opens the items of `root` as a pop-up menu
    // (hidden items left out) and choosing one calls form.MenuClick with its control
    // array and index. Returns 0. (The form's empty reference and -1, -1, 0 chose the
    // binder's defaults; no binder has others, so they are not passed.)
    virtual int32_t Attach(IMenuEvents& form, ITrayIcon& icon, const MenuItem& root) = 0;
    // The tree given to Attach has changed (captions, shown, enabled or checked items;
    // never its shape): the menu shows `root` from now on, a menu that is open included.
    virtual void Refresh(const MenuItem& root) = 0;
};

class IMenuBinderFactory {
public:
    virtual ~IMenuBinderFactory() = default;
    virtual std::unique_ptr<ITrayMenuBinder> CreateMenuBinder() = 0;
};

}  // namespace tw
