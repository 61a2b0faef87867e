/*
 * Describes the tray menu as a flat table and turns it into a tree of items. The Show functions
 * then change that tree in place and leave the table as it is. They look only at the root's direct
 * items and tell them apart by control and index together, because the control arrays reuse the
 * same indices.
 */
#include "tray/TrayMenu.h"

#include <vector>

#include "platform/ErrorRecord.h"
#include "platform/Utf.h"

namespace tw {

namespace {

// Order matters: an entry belongs to the nearest entry above it that is one level up, so the help
// items must directly follow entry 21.
constexpr MenuEntry kTrayMenu[] = {
    {0, kMnuMain, 0, u"Context", true},
    {1, kMnuStatus, kMnuStatusAddress, u"", false, false},
    {1, kMnuStatus, kMnuStatusState, u"", false, false},
    {1, kMnuStatus, kMnuStatusLoss, u"", false, false},
    {1, kMnuStatus, kMnuStatusSeparator, kMenuSeparator, false},
    {1, kMnuContext, 0, u"Открыть файл журнала...", true},
    {1, kMnuContext, 1, u"Открыть каталог журналов...", true},
    {1, kMnuContext, kMnuContextGraph, u"График…", false},
    {1, kMnuContext, 10, kMenuSeparator, false},
    {1, kMnuContext, 11, u"Настройки...", false},
    {1, kMnuContext, kMnuContextLoginStart, u"Запускать при входе в систему", false, true, true},
    {1, kMnuContext, 20, kMenuSeparator, true},
    {1, kMnuContext, 21, u"Справка", true},
    {2, kMnuHelp, 0, u"Содержание...", true},
    {2, kMnuHelp, 1, kMenuSeparator, true},
    {2, kMnuHelp, 2, u"О программе...", true},
    {1, kMnuContext, 22, kMenuSeparator, true},
    {1, kMnuContext, 23, u"Выход", true},
};

}  // namespace

std::span<const MenuEntry> TrayMenuEntries() {
    return kTrayMenu;
}

MenuItem BuildMenuTree(std::span<const MenuEntry> entries) {
    if (entries.empty() || entries.front().Level != 0) {
        RaiseError(kErrInvalidCall, u"TrayMenu", u"A menu starts with its root item");
    }
    MenuItem root;
    // The open item at each level while walking down the table.
    std::vector<MenuItem*> open;
    for (const MenuEntry& entry : entries) {
        const auto level = static_cast<size_t>(entry.Level);
        // An entry may go at most one level below the one before it: after a level 1 item `open`
        // holds two pointers, so level 2 passes and level 3 raises. A second root raises too.
        if (entry.Level < 0 || level > open.size() || (level == 0 && !open.empty())) {
            RaiseError(kErrInvalidCall, u"TrayMenu", u"A menu item skips a level");
        }
        MenuItem item{entry.Control, entry.Index,     entry.Caption, entry.Visible,
                      entry.Enabled, entry.Checkable, false,         {}};
        // Closes the previous item of this level and all below it, leaving the parent last. This
        // has to come before the push_back, which may move the siblings in memory and leave
        // pointers to them dangling. Pointers to the ancestors stay good, as the lists that hold
        // them do not grow while they are open.
        open.resize(level);
        MenuItem* placed = nullptr;
        if (level == 0) {
            root = std::move(item);
            placed = &root;
        } else {
            open.back()->Items.push_back(std::move(item));
            placed = &open.back()->Items.back();
        }
        open.push_back(placed);
    }
    return root;
}

// Does nothing when the root has no such item.
void ShowGraphInMenu(MenuItem& root, bool shown) {
    for (MenuItem& item : root.Items) {
        if (item.Control == kMnuContext && item.Index == kMnuContextGraph) {
            item.Visible = shown;
        }
    }
}

void ShowLoginStartInMenu(MenuItem& root, bool shown, bool checked) {
    for (MenuItem& item : root.Items) {
        if (item.Control != kMnuContext) {
            continue;
        }
        if (item.Index == kMnuContextLoginSeparator) {
            item.Visible = shown;
        } else if (item.Index == kMnuContextLoginStart) {
            item.Visible = shown;
            item.Checked = checked;
        }
    }
}

// The result lets the caller refresh the menu on screen only when something visible differs, not
// after each poll.
bool ShowStatusInMenu(MenuItem& root, bool shown, std::u16string_view address,
                      std::u16string_view status, std::u16string_view loss) {
    bool changed = false;
    // Called on every poll: no text is measured or compared a unit at a time.
    constexpr std::u16string_view kStatus = kMnuStatus;
    for (MenuItem& item : root.Items) {
        if (!SameText(item.Control, kStatus)) {
            continue;
        }
        // The loss line needs a text as well as `shown`; the other status items, the separator
        // among them, follow `shown` alone.
        const bool visible = shown && (item.Index != kMnuStatusLoss || !loss.empty());
        if (item.Visible != visible) {
            item.Visible = visible;
            changed = true;
        }
        // The separator gets the caption it already has from the table, so it never counts as a
        // changed text.
        const std::u16string_view caption = item.Index == kMnuStatusAddress ? address
                                            : item.Index == kMnuStatusState ? status
                                            : item.Index == kMnuStatusLoss  ? loss
                                                                            : kMenuSeparator;
        // A hidden item keeps its caption: nothing of it is on screen.
        if (visible && !SameText(item.Caption, caption)) {
            item.Caption = caption;
            changed = true;
        }
    }
    return changed;
}

}  // namespace tw
