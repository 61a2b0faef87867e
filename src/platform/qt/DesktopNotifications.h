#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusPendingCall>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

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

// The program's own client of the desktop's notification server
// (org.freedesktop.Notifications). Every call is asynchronous with a time-out, so a server
// that is slow, broken or gone never holds up the tray. Each instance keeps the id of its
// last notification and replaces it, so a host that flaps shows one popup, the latest.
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

    // The server's id of the last notification shown, 0 before the first.
    uint32_t LastId() const { return id_; }

    static constexpr int kCallTimeoutMs = 2000;
    // How long a popup shows.
    static constexpr int kExpireMs = 10000;

private:
    enum class Server { Unknown, Present, Absent };

    void Pump();
    void AskCapabilities();
    void SendNotify(const Notification& notification);
    void Watch(const QDBusPendingCall& call, std::function<void(const QDBusPendingCall&)> done);
    void ServerMissing();
    void CloseLast();
    void ServerChanged(const QString& newOwner);

    QDBusConnection bus_;
    std::function<void(const Notification&)> noServer_;
    int expireMs_;
    QTimer closeTimer_;
    std::unique_ptr<QObject> context_;  // owns the watchers; its end disconnects them
    Server server_ = Server::Unknown;
    std::optional<QStringList> capabilities_;
    uint32_t id_ = 0;
    bool busy_ = false;                    // a call is on its way
    std::optional<Notification> sending_;  // what that call shows
    std::optional<Notification> pending_;  // the latest one asked for since
    QImage icon_;
};

// Whether `error` says that no server is there to answer, as opposed to one that failed.
bool NoServerError(const QDBusError& error);

}  // namespace tw::qt
