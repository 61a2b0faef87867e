#include "platform/qt/QtTrayIcon.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "platform/ErrorRecord.h"
#include "platform/qt/QtPicture.h"
#include "platform/qt/TrayAvailability.h"

namespace tw::qt {

namespace {

constexpr char16_t kSource[] = u"TrayIcon";
constexpr int kBalloonMs = 10000;

QString ToQString(const std::u16string& text) {
    QString result = QString::fromStdU16String(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

QSystemTrayIcon::MessageIcon ToQtBalloonIcon(int32_t kind) {
    switch (kind) {
        case kBalloonInfo: return QSystemTrayIcon::Information;
        case kBalloonWarning: return QSystemTrayIcon::Warning;
        case 3: return QSystemTrayIcon::Critical;
        default: return QSystemTrayIcon::NoIcon;
    }
}

}  // namespace

QtTrayIcon::~QtTrayIcon() = default;

// Each poll sets the tooltip and the picture again; only a change goes to the panel,
// which otherwise re-reads the item over the bus every interval.
void QtTrayIcon::TipText(const std::u16string& text) {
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
        if (icon_) {
            icon_->hide();
        }
        return;
    }
    if (!icon_) {
        WaitForNotificationArea();
        icon_ = std::make_unique<QSystemTrayIcon>();
        icon_->setIcon(picture_);
        icon_->setToolTip(tip_);
    }
    icon_->show();
}

void QtTrayIcon::WaitForNotificationArea() {
    if (!haveDisplay_) {
        RaiseError(kErrInvalidCall, kSource,
                   u"Нет дисплея: значок в области уведомлений показать негде.");
    }
    // A panel may start after the program at login.
    QElapsedTimer waited;
    waited.start();
    while (!NotificationAreaRunning()) {
        if (waited.elapsed() >= kTrayWaitMs) {
            RaiseError(kErrInvalidCall, kSource,
                       u"Область уведомлений не найдена: значок программы негде показать. "
                       u"Запустите панель с областью уведомлений и запустите программу снова.");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QThread::msleep(200);
    }
}

void QtTrayIcon::ShowBalloon(const std::u16string& text, const std::u16string& title,
                             int32_t iconKind) {
    if (!icon_) {
        RaiseError(kErrInvalidCall, kSource, u"The tray icon is not shown");
    }
    icon_->showMessage(ToQString(title), ToQString(text), ToQtBalloonIcon(iconKind), kBalloonMs);
}

}  // namespace tw::qt
