#pragma once

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

#include "platform/MenuBinder.h"

namespace tw::qt {

class QtTrayIcon;

// Builds a QMenu from the form's menu tree and makes it the tray icon's context menu;
// a left click opens it too. Releasing the binder takes the menu away again.
class QtMenuBinder final : public ITrayMenuBinder {
public:
    ~QtMenuBinder() override;
    int32_t Attach(IMenuEvents& form, ITrayIcon& icon, const MenuItem& root) override;

private:
    void Bind(QSystemTrayIcon& native);

    QtTrayIcon* trayIcon_ = nullptr;  // outlives the binder: the form releases it first
    QPointer<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
    QMetaObject::Connection leftClick_;
};

class QtMenuBinderFactory final : public IMenuBinderFactory {
public:
    std::unique_ptr<ITrayMenuBinder> CreateMenuBinder() override {
        return std::make_unique<QtMenuBinder>();
    }
};

}  // namespace tw::qt
