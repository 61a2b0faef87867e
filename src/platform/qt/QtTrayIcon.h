#pragma once

#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>

#include "platform/TrayIcon.h"

namespace tw::qt {

// The tray icon on QSystemTrayIcon: a StatusNotifierItem over D-Bus where a host runs,
// an XEmbed icon otherwise. The Qt icon is made when the icon is first shown, after a
// notification area has been found.
class QtTrayIcon final : public ITrayIcon {
public:
    explicit QtTrayIcon(bool haveDisplay) : haveDisplay_(haveDisplay) {}
    ~QtTrayIcon() override;
    void TipText(const std::u16string& text) override;
    void TrayIcon(const PictureRef& picture) override;
    void IconVisible(bool visible) override;
    void ShowBalloon(const std::u16string& text, const std::u16string& title,
                     int32_t iconKind) override;

    // The Qt icon, or nullptr before the icon was first shown.
    QSystemTrayIcon* Native() const { return icon_.get(); }

    // How long to wait for a notification area that is not there yet.
    static constexpr int kTrayWaitMs = 30000;

private:
    void WaitForNotificationArea();

    bool haveDisplay_;
    QString tip_;
    QIcon picture_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace tw::qt
