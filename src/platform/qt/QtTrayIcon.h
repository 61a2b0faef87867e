#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "platform/TrayIcon.h"
#include "platform/qt/DesktopNotifications.h"
#include "platform/qt/StatusNotifierItem.h"
#include "platform/qt/TrayAvailability.h"

namespace tw::qt {

// The tray icon on QSystemTrayIcon: a StatusNotifierItem over D-Bus where a host runs,
// an XEmbed icon otherwise. The Qt icon is made when a notification area has been found.
// Balloons go to the desktop's notification server (never through the Qt icon's own
// message, which on a status-notifier panel hides the light while it shows); the Qt
// icon's balloon only where no server is on the bus.
class QtTrayIcon final : public ITrayIcon {
public:
    // How long to wait for a notification area that is not there yet.
    static constexpr int kTrayWaitMs = kNotificationAreaWaitMs;

    explicit QtTrayIcon(bool haveDisplay, int trayWaitMs = kTrayWaitMs);
    ~QtTrayIcon() override;
    // Without a display, why none could be used: showing the icon then says so (empty:
    // there is no display at all).
    void DisplayUnusable(std::u16string cause) { unusableCause_ = std::move(cause); }
    // The sentence that says the icon cannot be shown, for `cause`.
    static std::u16string NowhereToShow(const std::u16string& cause);
    void TipText(const std::u16string& text) override;
    void TrayIcon(const PictureRef& picture) override;
    void IconVisible(bool visible) override;
    void ShowBalloon(const std::u16string& text, const std::u16string& title,
                     int32_t iconKind) override;
    // Asked of the host once the icon is made; before that nothing of it is on screen.
    bool ShowsTooltips() const override { return !tooltips_ || tooltips_->Answer(); }

    // The Qt icon, or nullptr before a notification area was found.
    QSystemTrayIcon* Native() const { return icon_.get(); }
    // `listener` gets the Qt icon once it is made (at once when it is there already); an
    // empty one stops that. One listener, the menu binder.
    void OnMade(std::function<void(QSystemTrayIcon&)> listener);
    // Whether the icon waits for a notification area to appear.
    bool Waiting() const { return waitTimer_.isActive(); }
    // Whether the notification area shows the icon.
    bool Shown() const { return found_ && visible_; }

private:
    void WaitTick();
    void ShowIcon();
    void QtBalloon(const Notification& notification);

    bool haveDisplay_;
    std::u16string unusableCause_;
    int trayWaitMs_;
    bool visible_ = false;
    bool found_ = false;        // a notification area shows the icon
    std::u16string tipSource_;  // as given, so an unchanged text costs no conversion
    QString tip_;
    QIcon picture_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<StatusNotifierItem> item_;  // in front of Qt's item on the bus
    QTimer waitTimer_;
    QElapsedTimer waited_;
    bool reported_ = false;
    mutable std::optional<TooltipQuestion> tooltips_;
    // Asked when the program starts, answered when the icon is first shown.
    std::optional<HostQuestion> hostAsked_;
    std::unique_ptr<DesktopNotifications> notifications_;
    std::function<void(QSystemTrayIcon&)> onMade_;
};

}  // namespace tw::qt
