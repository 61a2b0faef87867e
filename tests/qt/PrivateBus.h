#pragma once
// A session bus of the test's own (a dbus-daemon it starts and ends), made the session
// bus of the process, and a test notification server on a connection of its own.
// Nothing on the process's bus is started on demand; a bus that does start services is
// made apart from it, from a service folder the test fills.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "support/Subprocess.h"

namespace tw::qt::testing {

class PrivateBus {
public:
    // Starts the daemon and points DBUS_SESSION_BUS_ADDRESS at it; call before anything in
    // the process touches the session bus.
    PrivateBus();
    // A bus beside the process's one that starts the services described in
    // `serviceFolder` when they are called.
    explicit PrivateBus(const QString& serviceFolder);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& Address() const { return address_; }
    // A new connection of its own to the bus.
    QDBusConnection Connect(const QString& name) const;

private:
    void StartDaemon(const QString& serviceFolder);

    QTemporaryDir folder_;
    // Not a QProcess: it starts children with clone(CLONE_VM | CLONE_VFORK), and
    // ThreadSanitizer's clone hook runs its after-fork code in the child, on the parent's
    // own thread state in the shared memory: it turns synchronisation tracking off there
    // and the exec never turns it back on, so from then on the main thread's locks are
    // invisible and every hand-off from it reports as a race. A real fork is safe.
    std::unique_ptr<tw::test::Background> daemon_;
    QString address_;
};

// The process's one private bus, the session bus of everything in it: started before the
// first test, ended after the last.
const PrivateBus& TheBus();

// What the test server does with Notify.
enum class ServerBehaviour { Answers, Fails, NeverAnswers };

// org.freedesktop.Notifications on a connection of its own; it records every call.
class TestNotificationServer final : public QDBusVirtualObject {
public:
    TestNotificationServer(QDBusConnection connection, QStringList capabilities,
                           ServerBehaviour behaviour = ServerBehaviour::Answers);
    ~TestNotificationServer() override;

    // Takes the name on the bus, or gives it up: the server comes and goes.
    bool Start();
    void Stop();

    const std::vector<QDBusMessage>& Notifies() const { return notifies_; }
    int CapabilityCalls() const { return capabilityCalls_; }
    const std::vector<uint32_t>& Closed() const { return closed_; }

    // The server's signals as a server sends them from its own connection:
    // NotificationClosed (id, reason) and ActionInvoked (id, action key).
    void SendClosed(uint32_t id, uint32_t reason);
    void SendInvoked(uint32_t id, const QString& key);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusConnection connection_;
    QStringList capabilities_;
    ServerBehaviour behaviour_;
    std::vector<QDBusMessage> notifies_;
    std::vector<uint32_t> shown_;
    std::vector<uint32_t> closed_;
    uint32_t nextId_ = 1;
    int capabilityCalls_ = 0;
};

// The same signals sent by a connection that does not own the server's name.
void SendClosedFrom(const QDBusConnection& connection, uint32_t id, uint32_t reason);
void SendInvokedFrom(const QDBusConnection& connection, uint32_t id, const QString& key);

// A status-notifier watcher with a host registered: a notification area, to the program.
// It answers from a thread of its own, as a panel would from its process: the program
// asks it with a blocking call.
class TestStatusNotifierWatcher {
public:
    explicit TestStatusNotifierWatcher(QDBusConnection connection);
    ~TestStatusNotifierWatcher();
    TestStatusNotifierWatcher(const TestStatusNotifierWatcher&) = delete;
    TestStatusNotifierWatcher& operator=(const TestStatusNotifierWatcher&) = delete;

private:
    class Object;
    class Thread;
    std::unique_ptr<Thread> thread_;
};

}  // namespace tw::qt::testing
