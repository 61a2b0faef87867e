#include "platform/qt/QtTrayIcon.h"

#include <QDBusConnection>
#include <QTimer>

#include <utility>

#include "platform/AppInfo.h"
#include "platform/ErrorRecord.h"
#include "platform/Utf.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtPicture.h"
#include "platform/qt/TrayAvailability.h"

namespace tw::qt {

namespace {

constexpr char16_t kSource[] = u"TrayIcon";
constexpr int kBalloonMs = 10000;
constexpr int kWaitStepMs = 200;
constexpr int kRepeatIconMs = 1500;

QString ToQString(const std::u16string& text) {
    QString result = QString::fromStdU16String(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

QSystemTrayIcon::MessageIcon ToQtBalloonIcon(int32_t kind) {
    switch (kind) {
        case kBalloonInfo: return QSystemTrayIcon::Information;
        case kBalloonWarning:
        case kBalloonDegraded: return QSystemTrayIcon::Warning;
        default: return QSystemTrayIcon::NoIcon;
    }
}

}  // namespace

QtTrayIcon::QtTrayIcon(bool haveDisplay, int trayWaitMs)
    : haveDisplay_(haveDisplay), trayWaitMs_(trayWaitMs) {
    if (haveDisplay_) {
        hostAsked_.emplace();
    }
    waitTimer_.setInterval(kWaitStepMs);
    QObject::connect(&waitTimer_, &QTimer::timeout, [this] { WaitTick(); });
}

QtTrayIcon::~QtTrayIcon() = default;

std::u16string QtTrayIcon::NowhereToShow(const std::u16string& cause) {
    return cause + u": значок в области уведомлений показать негде.";
}

// Each poll sets the tooltip and the picture again; only a change goes to the panel,
// which otherwise re-reads the item over the bus every interval.
void QtTrayIcon::TipText(const std::u16string& text) {
    if (SameText(text, tipSource_)) {
        return;
    }
    tipSource_ = text;
    QString tip = ToQString(text);
    if (tip == tip_) {
        return;
    }
    tip_ = std::move(tip);
    if (icon_) {
        icon_->setToolTip(tip_);
    }
}

void QtTrayIcon::TrayIcon(const PictureRef& picture) {
    const auto* qtPicture = dynamic_cast<const QtPicture*>(picture.get());
    if (qtPicture == nullptr) {
        RaiseError(kErrInvalidPropertyValue, kSource, u"Not a picture of this program");
    }
    if (qtPicture->Icon.cacheKey() == picture_.cacheKey()) {
        return;
    }
    picture_ = qtPicture->Icon;
    if (icon_) {
        icon_->setIcon(picture_);
    }
}

void QtTrayIcon::IconVisible(bool visible) {
    if (!visible) {
        visible_ = false;
        waitTimer_.stop();
        if (icon_) {
            icon_->hide();
        }
        return;
    }
    if (!haveDisplay_) {
        RaiseError(kErrInvalidCall, kSource,
                   NowhereToShow(unusableCause_.empty() ? u"Нет дисплея" : unusableCause_));
    }
    visible_ = true;
    // The answer asked at the start is used once; a later look asks anew.
    std::optional<HostQuestion> asked = std::exchange(hostAsked_, std::nullopt);
    if (found_ || NotificationAreaRunning(asked ? &*asked : nullptr)) {
        ShowIcon();
        return;
    }
    // A panel may start after the program at login: look again on a timer, so the
    // program runs on meanwhile and the icon appears as soon as a panel is there.
    if (!waitTimer_.isActive()) {
        waited_.start();
        waitTimer_.start();
    }
}

void QtTrayIcon::WaitTick() {
    if (NotificationAreaRunning()) {
        ShowIcon();
        return;
    }
    if (reported_ || waited_.elapsed() < trayWaitMs_) {
        return;
    }
    reported_ = true;
    // Reported from an event of its own, so this timer goes on ticking while the box is up
    // (a timer does not tick inside its own tick): a panel that starts meanwhile is still
    // used, and the program then runs on.
    QTimer::singleShot(0, &waitTimer_, [this] {
        ReportUnlessResolved([] { RaiseError(kErrInvalidCall, kSource, kNoNotificationAreaText); },
                             [this] { return found_ || !visible_; });
    });
}

void QtTrayIcon::ShowIcon() {
    waitTimer_.stop();
    found_ = true;
    const bool made = !icon_;
    if (made) {
        // Made only now: Qt decides once, when the icon is made, how to reach the panel.
        icon_ = std::make_unique<QSystemTrayIcon>();
        icon_->setIcon(picture_);
        icon_->setToolTip(tip_);
        if (onMade_) {
            onMade_(*icon_);
        }
    }
    icon_->show();
    // Qt puts a new item on the bus each time the icon is shown.
    if (!item_ || !item_->Covers()) {
        item_.reset();
        item_ = StatusNotifierItem::TakeOver(QString::fromStdU16String(kAppTitle));
        // GNOME Shell's indicators miss a change of the light that comes while they are
        // still reading a new item (the first poll's, a moment after the start), and keep
        // the yellow one: told again once they are ready, they read the light anew.
        if (item_) {
            StatusNotifierItem* item = item_.get();
            QTimer::singleShot(kRepeatIconMs, item, [this, item] {
                if (!ShowsTooltips()) {
                    item->RepeatNewIcon();
                }
            });
        }
    }
    // What the item does not need in order to appear comes after its registration.
    if (made) {
        tooltips_.emplace();
        notifications_ = std::make_unique<DesktopNotifications>(
            QDBusConnection::sessionBus(),
            [this](const Notification& notification) { QtBalloon(notification); });
    }
}

void QtTrayIcon::OnMade(std::function<void(QSystemTrayIcon&)> listener) {
    onMade_ = std::move(listener);
    if (onMade_ && icon_) {
        onMade_(*icon_);
    }
}

void QtTrayIcon::ShowBalloon(const std::u16string& text, const std::u16string& title,
                             int32_t iconKind) {
    if (!found_ || !visible_) {
        return;  // a balloon needs the icon it belongs to
    }
    notifications_->Show({ToQString(title), ToQString(text), iconKind});
}

void QtTrayIcon::QtBalloon(const Notification& notification) {
    if (found_ && visible_) {
        icon_->showMessage(notification.Title, notification.Text,
                           ToQtBalloonIcon(notification.Kind), kBalloonMs);
    }
}

}  // namespace tw::qt
