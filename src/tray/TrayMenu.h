#pragma once
// The tray form's context menu as the form stores it: three control arrays whose items
// carry a level, an index, a caption and whether they are shown.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/MenuBinder.h"

namespace tw {

struct MenuEntry {
    int Level;  // 0 is the root, whose items form the pop-up menu
    const char16_t* Control;
    int16_t Index;
    const char16_t* Caption;
    bool Visible;
    bool Enabled = true;
};

inline constexpr char16_t kMnuMain[] = u"mnuMain";
inline constexpr char16_t kMnuContext[] = u"mnuContext";
inline constexpr char16_t kMnuHelp[] = u"mnuHelp";
inline constexpr char16_t kMnuStatus[] = u"mnuStatus";

// Indices the click procedures dispatch on; they are not consecutive.
enum MenuIndex : int16_t {
    kMnuContextOpenLog = 0,
    kMnuContextOpenLogsFolder = 1,
    kMnuContextGraph = 2,
    kMnuContextHelp = 21,
    kMnuContextExit = 23,
    kMnuHelpContents = 0,
    kMnuHelpAbout = 2,
    kMnuStatusAddress = 0,
    kMnuStatusState = 1,
    kMnuStatusSeparator = 2,
    kMnuStatusLoss = 3,
};

// The menu in display order.
std::span<const MenuEntry> TrayMenuEntries();

// The entries as a tree: the item of the first entry holds the items of the next level,
// each of which holds those below it.
MenuItem BuildMenuTree(std::span<const MenuEntry> entries);

// The history graph's item, shown only where the program keeps a history and can show it.
void ShowGraphInMenu(MenuItem& root, bool shown);

// The tooltip's lines as the menu's first, disabled items, for a notification area that
// shows no tooltips: shown with these captions when `shown`, hidden otherwise (their
// captions then kept); the loss line only when there is one. Returns whether anything the
// menu shows changed.
bool ShowStatusInMenu(MenuItem& root, bool shown, std::u16string_view address,
                      std::u16string_view status, std::u16string_view loss = {});

}  // namespace tw
