#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tw::qt {

// One notification as the tray asks for it.
struct Notification {
    QString Title;
    QString Text;
    int32_t Kind = 0;  // a BalloonIcon number
};

// Receives the server's signals for its owner: D-Bus delivers signals only to a slot.
class NotificationSignals final : public QObject {
    Q_OBJECT

public:
    explicit NotificationSignals(std::function<void(const QDBusMessage&)> received)
        : received_(std::move(received)) {}

public slots:
    void Received(const QDBusMessage& message) { received_(message); }

private:
    std::function<void(const QDBusMessage&)> received_;
};

// The program's own client of the desktop's notification server
// (org.freedesktop.Notifications). Every call is asynchronous with a time-out, so a server
// that is slow, broken or gone never holds up the tray. Each instance keeps the id of its
// last notification and replaces it until the server says it closed it (NotificationClosed
// or a click), however long it has shown, so what the server shows is always the latest
// change; after that, and after the server itself changed, the next one is a new popup.
// The server expires each popup by its own rules; the program never closes one, so the
// desktop's history keeps it.
class DesktopNotifications {
public:
    // `noServer` shows a notification in some other way; it is called only when no server
    // is on the bus (none running and none the bus could start).
    DesktopNotifications(QDBusConnection bus, std::function<void(const Notification&)> noServer,
                         int expireMs = kExpireMs);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    void Show(const Notification& notification);

    // The server's id of the last notification shown while the server still shows it;
    // 0 before the first and after the server has closed it.
    uint32_t LastId() const { return id_; }

    static constexpr int kCallTimeoutMs = 2000;
    // How long a popup shows, where the server leaves that to the program; it is not a
    // guess at when the server took it down.
    static constexpr int kExpireMs = 10000;

private:
    enum class Server { Unknown, Present, Absent };

    void Pump();
    void AskCapabilities();
    void SendNotify(const Notification& notification);
    void Watch(const QDBusPendingCall& call, std::function<void(const QDBusPendingCall&)> done);
    void ServerMissing();
    void ServerChanged(const QString& newOwner);
    void SignalReceived(const QDBusMessage& message);
    const QImage& Light(int32_t kind);

    QDBusConnection bus_;
    std::function<void(const Notification&)> noServer_;
    int expireMs_;
    // Owns the watchers and receives the signals; its end disconnects them all.
    std::unique_ptr<NotificationSignals> context_;
    Server server_ = Server::Unknown;
    QString owner_;  // the unique name of the server's connection, once known
    std::optional<QStringList> capabilities_;
    uint32_t id_ = 0;
    bool busy_ = false;                    // a call is on its way
    std::optional<Notification> sending_;  // what that call shows
    std::optional<Notification> pending_;  // the latest one asked for since
    std::array<QImage, 4> lights_;         // none, red, green, amber; made on first use
};

// Whether `error` says that no server is there to answer, as opposed to one that failed.
bool NoServerError(const QDBusError& error);

}  // namespace tw::qt
