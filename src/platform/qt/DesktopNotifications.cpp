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

const QString kClosed = QStringLiteral("NotificationClosed");
const QString kInvoked = QStringLiteral("ActionInvoked");

// Normal for both events: most servers keep a critical popup until it is closed, and the
// program leaves closing to the server. Low for a notification without an icon.
uint8_t Urgency(int32_t kind) {
    return kind == kBalloonWarning || kind == kBalloonInfo || kind == kBalloonDegraded ? 1 : 0;
}

// A degraded host is still connected: a server that files outages apart does not count it.
QString Category(int32_t kind) {
    switch (kind) {
        case kBalloonWarning: return QStringLiteral("network.disconnected");
        case kBalloonDegraded: return QStringLiteral("network");
        default: return QStringLiteral("network.connected");
    }
}

// The "image-data" hint: (width, height, row stride, alpha, bits per sample, channels,
// bytes), so that the server shows the light even where the program is not installed.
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

// The tray's own lights beside the texts, as the light is after the change: red for a
// host gone silent, green for one back, amber for one that answers degraded.
const char16_t* LightResource(int32_t kind) {
    switch (kind) {
        case kBalloonWarning: return u"LIGHT_RED";
        case kBalloonInfo: return u"LIGHT_GREEN";
        case kBalloonDegraded: return u"LIGHT_AMBER";
        default: return u"A_MAIN";
    }
}

// 64 px: what servers show beside a popup, and small enough for every call.
constexpr int kImageSize = 64;

QImage LightImage(int32_t kind) {
    const QPixmap picture = ResourceIcon(LightResource(kind)).pixmap(QSize(kImageSize, kImageSize));
    if (picture.isNull()) {
        return {};
    }
    QImage image = picture.toImage();
    if (image.size() != QSize(kImageSize, kImageSize)) {
        image = image.scaled(kImageSize, kImageSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image.convertToFormat(QImage::Format_RGBA8888);
}

void Debug(const QString& text) {
    tsOutputDebugString(u"DesktopNotifications() ==> " + text.toStdU16String());
}

}  // namespace

bool NoServerError(const QDBusError& error) {
    // NameHasNoOwner: a call that may not start a server found none. Spawn errors: the
    // bus knows a server but could not start it.
    return error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::Disconnected ||
           error.name() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           error.name().startsWith(QStringLiteral("org.freedesktop.DBus.Error.Spawn."));
}

DesktopNotifications::DesktopNotifications(QDBusConnection bus,
                                           std::function<void(const Notification&)> noServer,
                                           int expireMs)
    : bus_(std::move(bus)),
      noServer_(std::move(noServer)),
      expireMs_(expireMs),
      context_(std::make_unique<NotificationSignals>(
          [this](const QDBusMessage& message) { SignalReceived(message); })) {
    auto* watcher = new QDBusServiceWatcher(
        kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, context_.get());
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, context_.get(),
                     [this](const QString&, const QString&, const QString& newOwner) {
                         ServerChanged(newOwner);
                     });
    // From any sender: which one counts is decided against the owner the calls reached.
    for (const QString& member : {kClosed, kInvoked}) {
        bus_.connect(QString(), kPath, kService, member, context_.get(),
                     SLOT(Received(QDBusMessage)));
    }
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::ServerChanged(const QString& newOwner) {
    // Ids and capabilities belong to the server that gave them. A server that left may
    // still be started again by the bus, so its absence is known only from a call.
    server_ = newOwner.isEmpty() ? Server::Unknown : Server::Present;
    owner_ = newOwner;
    capabilities_.reset();
    id_ = 0;
}

void DesktopNotifications::SignalReceived(const QDBusMessage& message) {
    // Anyone on the bus may send these; only the server's word about our own popup counts.
    if (id_ == 0 || owner_.isEmpty() || message.service() != owner_) {
        return;
    }
    const QList<QVariant> args = message.arguments();
    if (args.isEmpty() || args.at(0).metaType().id() != QMetaType::UInt ||
        args.at(0).toUInt() != id_) {
        return;
    }
    // Closed, or dismissed by a click: replacing it now would show nothing.
    id_ = 0;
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
    // The one call that may have the bus start a server: an answer that comes after its
    // time-out shows nothing.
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
            owner_ = reply.reply().service();
        }
        Pump();
    });
}

const QImage& DesktopNotifications::Light(int32_t kind) {
    const size_t index = kind == kBalloonWarning    ? 1
                         : kind == kBalloonInfo     ? 2
                         : kind == kBalloonDegraded ? 3
                                                    : 0;
    if (lights_[index].isNull()) {
        lights_[index] = LightImage(kind);
    }
    return lights_[index];
}

void DesktopNotifications::SendNotify(const Notification& notification) {
    // The texts go as they are: where the server reads markup in the body, it is escaped.
    QString body = notification.Text;
    if (capabilities_->contains(QStringLiteral("body-markup"))) {
        body = body.toHtmlEscaped();
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), kDesktopEntry);
    hints.insert(QStringLiteral("category"), Category(notification.Kind));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(Urgency(notification.Kind)));
    const QImage& light = Light(notification.Kind);
    if (!light.isNull()) {
        hints.insert(QStringLiteral("image-data"), ImageData(light));
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // Only to a server that is there: a call the bus held while it started one would
    // arrive after it was given up on, as a popup the program could never replace.
    call.setAutoStartService(false);
    // Replaced for as long as the server has not said it closed it, however long that is:
    // a server may keep an idle user's popup on screen (GNOME Shell), and a new one would
    // then wait behind a text that says the opposite of the light.
    call << QString::fromUtf16(kAppTitle) << id_ << kDesktopEntry << notification.Title << body
         << QStringList() << hints << expireMs_;
    Watch(bus_.asyncCall(call, kCallTimeoutMs), [this](const QDBusPendingCall& finished) {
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
            owner_ = reply.reply().service();
        }
        sending_.reset();
        Pump();
    });
}

void DesktopNotifications::ServerMissing() {
    server_ = Server::Absent;
    owner_.clear();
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
