#include "platform/qt/QtMenuBinder.h"

#include <QAction>
#include <QCursor>
#include <QSystemTrayIcon>

#include "platform/ErrorRecord.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtTrayIcon.h"

namespace tw::qt {

namespace {

void AddItems(QMenu& menu, const MenuItem& parent, IMenuEvents& form) {
    for (const MenuItem& item : parent.Items) {
        if (!item.Visible) {
            continue;
        }
        if (item.Caption == kMenuSeparator) {
            menu.addSeparator();
        } else if (!item.Items.empty()) {
            QMenu* submenu = menu.addMenu(QString::fromStdU16String(item.Caption));
            AddItems(*submenu, item, form);
        } else {
            QAction* action = menu.addAction(QString::fromStdU16String(item.Caption));
            QObject::connect(action, &QAction::triggered,
                             [&form, control = item.Control, index = item.Index] {
                                 RunGuarded([&] { form.MenuClick(control, index); });
                             });
        }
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
        for (QAction* action : menu_->findChildren<QAction*>()) {
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        }
        menu_.release()->deleteLater();
    }
}

int32_t QtMenuBinder::Attach(IMenuEvents& form, ITrayIcon& icon, const MenuItem& root) {
    auto* qtIcon = dynamic_cast<QtTrayIcon*>(&icon);
    if (qtIcon == nullptr) {
        RaiseError(kErrInvalidCall, u"TrayMenuBinder", u"Not a tray icon of this program");
    }
    menu_ = std::make_unique<QMenu>();
    AddItems(*menu_, root, form);
    // The icon may still wait for a notification area: the menu goes on it once it is made.
    trayIcon_ = qtIcon;
    qtIcon->OnMade([this](QSystemTrayIcon& native) { Bind(native); });
    return 0;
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
