#pragma once

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>
#include <string>
#include <vector>

#include "platform/MenuBinder.h"

namespace tw::qt {

class QtTrayIcon;

// Builds a QMenu from the form's menu tree and makes it the tray icon's context menu;
// a left click opens it too. Releasing the binder takes the menu away again.
class QtMenuBinder final : public ITrayMenuBinder {
public:
    ~QtMenuBinder() override;
    int32_t Attach(IMenuEvents& form, ITrayIcon& icon, const MenuItem& root) override;
    void Refresh(const MenuItem& root) override;

    // A shown item and its action (a submenu's is the menu's own action).
    struct Shown {
        std::u16string Control;
        int16_t Index;
        QAction* Action;
    };

private:
    void Bind(QSystemTrayIcon& native);

    QtTrayIcon* trayIcon_ = nullptr;  // outlives the binder: the form releases it first
    QPointer<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
    IMenuEvents* form_ = nullptr;
    std::vector<Shown> shown_;  // in display order, depth first
    QMetaObject::Connection leftClick_;
};

class QtMenuBinderFactory final : public IMenuBinderFactory {
public:
    std::unique_ptr<ITrayMenuBinder> CreateMenuBinder() override {
        return std::make_unique<QtMenuBinder>();
    }
};

}  // namespace tw::qt
