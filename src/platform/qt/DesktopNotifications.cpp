#include "platform/qt/DesktopNotifications.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

#include "platform/AppInfo.h"
#include "platform/SupportLibrary.h"
#include "platform/TrayIcon.h"
#include "platform/qt/QtPicture.h"

namespace tw::qt {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kDesktopEntry = QStringLiteral("tarnwell-watch");

constexpr uint8_t kCritical = 2;

// Urgency: 2 critical for a warning (a host going silent is what the program is for),
// 1 normal for information, 0 low without an icon.
uint8_t Urgency(int32_t kind) {
    switch (kind) {
        case kBalloonWarning: return kCritical;
        case kBalloonInfo: return 1;
        default: return 0;
    }
}

QString Category(int32_t kind) {
    return kind == kBalloonWarning ? QStringLiteral("network.disconnected")
                                   : QStringLiteral("network.connected");
}

// The "image-data" hint: (width, height, row stride, alpha, bits per sample, channels,
// bytes), so that the server shows the program's icon even when it is not installed.
QVariant ImageData(const QImage& image) {
    QDBusArgument argument;
    argument.beginStructure();
    argument << image.width() << image.height() << static_cast<int>(image.bytesPerLine()) << true
             << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(image.constBits()),
                           static_cast<qsizetype>(image.sizeInBytes()));
    argument.endStructure();
    return QVariant::fromValue(argument);
}

// 64 px: what servers show beside a popup, and small enough for every call.
QImage ProgramIcon() {
    const QPixmap picture = ResourceIcon(u"A_MAIN").pixmap(QSize(64, 64));
    if (picture.isNull()) {
        return {};
    }
    return picture.toImage().convertToFormat(QImage::Format_RGBA8888);
}

void Debug(const QString& text) {
    tsOutputDebugString(u"DesktopNotifications() ==> " + text.toStdU16String());
}

}  // namespace

bool NoServerError(const QDBusError& error) {
    // Spawn errors: the bus knows a server but could not start it.
    return error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::Disconnected ||
           error.name().startsWith(QStringLiteral("org.freedesktop.DBus.Error.Spawn."));
}

DesktopNotifications::DesktopNotifications(QDBusConnection bus,
                                           std::function<void(const Notification&)> noServer,
                                           int expireMs)
    : bus_(std::move(bus)),
      noServer_(std::move(noServer)),
      expireMs_(expireMs),
      context_(std::make_unique<QObject>()) {
    // Servers keep a critical notification until it is closed, whatever its expiry: the
    // program closes it itself when its time is up.
    closeTimer_.setSingleShot(true);
    QObject::connect(&closeTimer_, &QTimer::timeout, context_.get(), [this] { CloseLast(); });
    auto* watcher = new QDBusServiceWatcher(
        kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, context_.get());
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, context_.get(),
                     [this](const QString&, const QString&, const QString& newOwner) {
                         ServerChanged(newOwner);
                     });
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::ServerChanged(const QString& newOwner) {
    // Ids and capabilities belong to the server that gave them. A server that left may
    // still be started again by the bus, so its absence is known only from a call.
    server_ = newOwner.isEmpty() ? Server::Unknown : Server::Present;
    capabilities_.reset();
    id_ = 0;
    closeTimer_.stop();
}

void DesktopNotifications::Show(const Notification& notification) {
    if (server_ == Server::Absent) {
        noServer_(notification);
        return;
    }
    pending_ = notification;  // one still waiting is replaced: only the latest matters
    Pump();
}

void DesktopNotifications::Pump() {
    if (busy_ || !pending_) {
        return;
    }
    if (!capabilities_) {
        AskCapabilities();
        return;
    }
    sending_ = std::move(pending_);
    pending_.reset();
    SendNotify(*sending_);
}

void DesktopNotifications::Watch(const QDBusPendingCall& call,
                                 std::function<void(const QDBusPendingCall&)> done) {
    busy_ = true;
    auto* watcher = new QDBusPendingCallWatcher(call, context_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context_.get(),
                     [this, done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         busy_ = false;
                         done(*finished);
                     });
}

void DesktopNotifications::AskCapabilities() {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                       QStringLiteral("GetCapabilities"));
    Watch(bus_.asyncCall(call, kCallTimeoutMs), [this](const QDBusPendingCall& finished) {
        QDBusPendingReply<QStringList> reply = finished;
        if (reply.isError()) {
            if (NoServerError(reply.error())) {
                ServerMissing();
                return;
            }
            Debug(QStringLiteral("GetCapabilities: ") + reply.error().message());
            capabilities_ = QStringList();  // assume the least: plain text
        } else {
            capabilities_ = reply.value();
            server_ = Server::Present;
        }
        Pump();
    });
}

void DesktopNotifications::SendNotify(const Notification& notification) {
    if (icon_.isNull()) {
        icon_ = ProgramIcon();
    }
    // The texts go as they are: where the server reads markup in the body, it is escaped.
    QString body = notification.Text;
    if (capabilities_->contains(QStringLiteral("body-markup"))) {
        body = body.toHtmlEscaped();
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), kDesktopEntry);
    hints.insert(QStringLiteral("category"), Category(notification.Kind));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(Urgency(notification.Kind)));
    if (!icon_.isNull()) {
        hints.insert(QStringLiteral("image-data"), ImageData(icon_));
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    call << QString::fromUtf16(kAppTitle) << id_ << kDesktopEntry << notification.Title << body
         << QStringList() << hints << expireMs_;
    const bool critical = Urgency(notification.Kind) == kCritical;
    Watch(bus_.asyncCall(call, kCallTimeoutMs), [this, critical](const QDBusPendingCall& finished) {
        QDBusPendingReply<uint32_t> reply = finished;
        if (reply.isError()) {
            if (NoServerError(reply.error())) {
                ServerMissing();
                return;
            }
            // A server that fails or never answers loses this one notification, no more.
            Debug(QStringLiteral("Notify: ") + reply.error().message());
        } else {
            id_ = reply.value();
            server_ = Server::Present;
            if (critical) {
                closeTimer_.start(expireMs_);
            } else {
                closeTimer_.stop();  // the server ends the one that replaced it
            }
        }
        sending_.reset();
        Pump();
    });
}

void DesktopNotifications::CloseLast() {
    if (id_ == 0) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                       QStringLiteral("CloseNotification"));
    call << id_;
    // Nothing waits for the answer; a server that fails it only keeps its popup longer.
    bus_.asyncCall(call, kCallTimeoutMs);
}

void DesktopNotifications::ServerMissing() {
    closeTimer_.stop();
    server_ = Server::Absent;
    capabilities_.reset();
    id_ = 0;
    // Only the latest of the notifications on their way is still worth showing.
    std::optional<Notification> latest = pending_ ? std::move(pending_) : std::move(sending_);
    pending_.reset();
    sending_.reset();
    if (latest) {
        noServer_(*latest);
    }
}

}  // namespace tw::qt
