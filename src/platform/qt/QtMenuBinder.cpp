#include "platform/qt/QtMenuBinder.h"

#include <QAction>
#include <QCursor>
#include <QSystemTrayIcon>

#include <vector>

#include "platform/ErrorRecord.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtTrayIcon.h"

namespace tw::qt {

namespace {

void AddItems(QMenu& menu, const MenuItem& parent, IMenuEvents& form,
              std::vector<QtMenuBinder::Shown>& shown) {
    for (const MenuItem& item : parent.Items) {
        if (!item.Visible) {
            continue;
        }
        QAction* action = nullptr;
        if (item.Caption == kMenuSeparator) {
            action = menu.addSeparator();
        } else if (!item.Items.empty()) {
            QMenu* submenu = menu.addMenu(QString::fromStdU16String(item.Caption));
            action = submenu->menuAction();
            shown.push_back({item.Control, item.Index, action});
            AddItems(*submenu, item, form, shown);
        } else {
            action = menu.addAction(QString::fromStdU16String(item.Caption));
            action->setCheckable(item.Checkable);
            action->setChecked(item.Checked);
            QObject::connect(action, &QAction::triggered,
                             [&form, control = item.Control, index = item.Index] {
                                 RunGuarded([&] { form.MenuClick(control, index); });
                             });
        }
        action->setEnabled(item.Enabled);
        if (item.Items.empty()) {
            shown.push_back({item.Control, item.Index, action});
        }
    }
}

// The shown items of `parent` in the order AddItems adds them.
void ShownItems(const MenuItem& parent, std::vector<const MenuItem*>& items) {
    for (const MenuItem& item : parent.Items) {
        if (item.Visible) {
            items.push_back(&item);
            ShownItems(item, items);
        }
    }
}

void DisconnectActions(QMenu& menu) {
    for (QAction* action : menu.findChildren<QAction*>()) {
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    }
}

}  // namespace

QtMenuBinder::~QtMenuBinder() {
    if (trayIcon_ != nullptr) {
        trayIcon_->OnMade(nullptr);
    }
    QObject::disconnect(leftClick_);
    if (icon_) {
        icon_->setContextMenu(nullptr);
    }
    if (menu_) {
        // The binder is released from inside a click of its own menu (Exit): the menu and
        // its actions go once that click is over.
        menu_->close();
        DisconnectActions(*menu_);
        menu_.release()->deleteLater();
    }
}

int32_t QtMenuBinder::Attach(IMenuEvents& form, ITrayIcon& icon, const MenuItem& root) {
    auto* qtIcon = dynamic_cast<QtTrayIcon*>(&icon);
    if (qtIcon == nullptr) {
        RaiseError(kErrInvalidCall, u"TrayMenuBinder", u"Not a tray icon of this program");
    }
    menu_ = std::make_unique<QMenu>();
    form_ = &form;
    AddItems(*menu_, root, form, shown_);
    // The icon may still wait for a notification area: the menu goes on it once it is made.
    trayIcon_ = qtIcon;
    qtIcon->OnMade([this](QSystemTrayIcon& native) { Bind(native); });
    return 0;
}

void QtMenuBinder::Refresh(const MenuItem& root) {
    if (!menu_ || form_ == nullptr) {
        return;
    }
    std::vector<const MenuItem*> items;
    ShownItems(root, items);
    bool sameItems = items.size() == shown_.size();
    for (size_t i = 0; sameItems && i < items.size(); ++i) {
        sameItems = items[i]->Control == shown_[i].Control && items[i]->Index == shown_[i].Index;
    }
    if (!sameItems) {
        // Other items shown: the menu is made anew in the same QMenu, which the icon keeps.
        DisconnectActions(*menu_);
        menu_->clear();
        for (QMenu* submenu : menu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
            submenu->deleteLater();
        }
        shown_.clear();
        AddItems(*menu_, root, *form_, shown_);
        return;
    }
    // The same items: captions and states change in place, so an open menu stays open.
    for (size_t i = 0; i < items.size(); ++i) {
        QAction& action = *shown_[i].Action;
        if (items[i]->Caption != kMenuSeparator) {
            const QString caption = QString::fromStdU16String(items[i]->Caption);
            if (action.text() != caption) {
                action.setText(caption);
            }
        }
        if (action.isEnabled() != items[i]->Enabled) {
            action.setEnabled(items[i]->Enabled);
        }
        // Qt turns the mark over on a click; the form's tree says what it stands for.
        if (action.isCheckable() && action.isChecked() != items[i]->Checked) {
            action.setChecked(items[i]->Checked);
        }
    }
}

void QtMenuBinder::Bind(QSystemTrayIcon& native) {
    icon_ = &native;
    native.setContextMenu(menu_.get());
    QMenu* menu = menu_.get();
    // A status-notifier host draws the menu itself, on either button (the item says it is
    // a menu); Qt gives such an icon no geometry. An XEmbed tray leaves a left click to
    // the program: the menu opens at the icon and, as a pop-up, closes on a click
    // elsewhere or Escape.
    leftClick_ = QObject::connect(&native, &QSystemTrayIcon::activated,
                                  [menu, icon = &native](QSystemTrayIcon::ActivationReason reason) {
                                      const QRect at = icon->geometry();
                                      if (reason != QSystemTrayIcon::Trigger || at.isEmpty()) {
                                          return;
                                      }
                                      const QPoint pointer = QCursor::pos();
                                      menu->popup(at.contains(pointer) ? pointer : at.center());
                                  });
}

}  // namespace tw::qt
