#pragma once
// The tray form's context menu as the form stores it: three control arrays whose items
// carry a level, an index, a caption and whether they are shown.

#include <cstdint>
#include <span>

#include "platform/MenuBinder.h"

namespace tw {

struct MenuEntry {
    int Level;  // 0 is the root, whose items form the pop-up menu
    const char16_t* Control;
    int16_t Index;
    const char16_t* Caption;
    bool Visible;
};

inline constexpr char16_t kMnuMain[] = u"mnuMain";
inline constexpr char16_t kMnuContext[] = u"mnuContext";
inline constexpr char16_t kMnuHelp[] = u"mnuHelp";

// Indices the click procedures dispatch on; they are not consecutive.
enum MenuIndex : int16_t {
    kMnuContextOpenLog = 0,
    kMnuContextOpenLogsFolder = 1,
    kMnuContextHelp = 21,
    kMnuContextExit = 23,
    kMnuHelpContents = 0,
    kMnuHelpAbout = 2,
};

// The menu in display order.
std::span<const MenuEntry> TrayMenuEntries();

// The entries as a tree: the item of the first entry holds the items of the next level,
// each of which holds those below it.
MenuItem BuildMenuTree(std::span<const MenuEntry> entries);

}  // namespace tw
