#include "PrivateBus.h"

#include <QDBusVariant>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tw::qt::testing {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

// No service folder but the one a test names: a test without a server really has none,
// whatever servers the machine could start.
constexpr char kConfig[] = R"(<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>@SERVICES@
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

namespace {

std::unique_ptr<PrivateBus> gBus;

// gtest calls SetUp before the first test and TearDown after the last, so the daemon ends there
// and not during static destruction.
class BusEnvironment : public ::testing::Environment {
public:
    void SetUp() override { gBus = std::make_unique<PrivateBus>(); }
    void TearDown() override { gBus.reset(); }
};

// The initialiser runs before main, in time for RUN_ALL_TESTS. gtest takes ownership of the
// environment, so nothing here may delete it.
[[maybe_unused]] ::testing::Environment* const kBusEnvironment =
    ::testing::AddGlobalTestEnvironment(new BusEnvironment);

}  // namespace

// Valid only between the environment's SetUp and TearDown; a static initialiser would dereference
// a null gBus.
const PrivateBus& TheBus() {
    return *gBus;
}

PrivateBus::PrivateBus() {
    StartDaemon({});
    // Comes after StartDaemon, which fills address_; if that throws, the environment variable
    // keeps its old value.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
}

PrivateBus::PrivateBus(const QString& serviceFolder) {
    StartDaemon(serviceFolder);
}

void PrivateBus::StartDaemon(const QString& serviceFolder) {
    const QString config = folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write the bus configuration");
    }
    // The path goes into XML, so an ampersand or angle bracket in it has to be escaped. With no
    // folder the placeholder vanishes and the daemon has no service to start.
    const QByteArray services =
        serviceFolder.isEmpty()
            ? QByteArray()
            : "\n  <servicedir>" + serviceFolder.toHtmlEscaped().toUtf8() + "</servicedir>";
    file.write(QByteArray(kConfig)
                   .replace("@DIR@", folder_.path().toUtf8())
                   .replace("@SERVICES@", services));
    // Closing flushes QFile's buffer; the daemon started next must find the whole configuration on
    // disk.
    file.close();
    // --nofork keeps the bus in the very process that daemon_ holds, and --print-address=1 writes
    // the address to standard output, where the loop below reads it.
    daemon_ = std::make_unique<tw::test::Background>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + config.toStdString(), "--nofork",
                                 "--nopidfile", "--print-address=1"});
    // Its standard error shares the pipe: the address is the line that names a socket.
    for (std::string line = daemon_->ReadLine(5); !line.empty(); line = daemon_->ReadLine(5)) {
        // rfind with position 0 is a prefix test: a warning that mentions a socket in mid-line
        // does not match.
        if (line.rfind("unix:", 0) == 0) {
            address_ = QString::fromStdString(line).trimmed();
            break;
        }
    }
    if (address_.isEmpty()) {
        throw std::runtime_error("dbus-daemon gave no address");
    }
}

// Members go in reverse order of declaration, so daemon_ is destroyed before folder_ removes the
// directory with its configuration and socket.
PrivateBus::~PrivateBus() = default;

QDBusConnection PrivateBus::Connect(const QString& name) const {
    // Qt keeps connections by name for the whole process: a name already in use gives back the
    // existing connection, so each separate connection needs a distinct name.
    return QDBusConnection::connectToBus(address_, name);
}

TestNotificationServer::TestNotificationServer(QDBusConnection connection, QStringList capabilities,
                                               ServerBehaviour behaviour)
    : connection_(std::move(connection)),
      capabilities_(std::move(capabilities)),
      behaviour_(behaviour) {
    // The object answers from here on, but the well-known name is taken only in Start.
    connection_.registerVirtualObject(kPath, this);
}

TestNotificationServer::~TestNotificationServer() {
    connection_.unregisterObject(kPath);
    Stop();
}

bool TestNotificationServer::Start() {
    return connection_.registerService(kService);
}

void TestNotificationServer::Stop() {
    connection_.unregisterService(kService);
    // Ids from before a stop count as gone, so a later Notify that names one gets a new id.
    // nextId_ and the recorded calls carry on across a restart.
    shown_.clear();
}

namespace {

void SendSignal(const QDBusConnection& connection, const QString& member,
                const QList<QVariant>& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, member);
    signal.setArguments(arguments);
    QDBusConnection(connection).send(signal);
}

}  // namespace

void SendClosedFrom(const QDBusConnection& connection, uint32_t id, uint32_t reason) {
    // fromValue keeps the 32-bit unsigned type, so both arguments travel as D-Bus type u.
    SendSignal(connection, QStringLiteral("NotificationClosed"),
               {QVariant::fromValue(id), QVariant::fromValue(reason)});
}

void SendInvokedFrom(const QDBusConnection& connection, uint32_t id, const QString& key) {
    SendSignal(connection, QStringLiteral("ActionInvoked"), {QVariant::fromValue(id), key});
}

void TestNotificationServer::SendClosed(uint32_t id, uint32_t reason) {
    // Forgotten before the signal goes out: a Notify that names this id afterwards gets a fresh
    // one.
    shown_.erase(std::remove(shown_.begin(), shown_.end(), id), shown_.end());
    SendClosedFrom(connection_, id, reason);
}

void TestNotificationServer::SendInvoked(uint32_t id, const QString& key) {
    // An invoked action also ends the notification here, though no NotificationClosed is sent with
    // it.
    shown_.erase(std::remove(shown_.begin(), shown_.end(), id), shown_.end());
    SendInvokedFrom(connection_, id, key);
}

QString TestNotificationServer::introspect(const QString& /*path*/) const {
    return {};
}

// Returns true for a message it has dealt with; false leaves Qt to answer the caller with an
// error.
bool TestNotificationServer::handleMessage(const QDBusMessage& message,
                                           const QDBusConnection& connection) {
    if (message.member() == QLatin1String("GetCapabilities")) {
        ++capabilityCalls_;
        connection.send(message.createReply(QVariant(capabilities_)));
        return true;
    }
    if (message.member() == QLatin1String("CloseNotification")) {
        closed_.push_back(message.arguments().at(0).toUInt());
        shown_.erase(std::remove(shown_.begin(), shown_.end(), closed_.back()), shown_.end());
        connection.send(message.createReply());
        return true;
    }
    if (message.member() != QLatin1String("Notify")) {
        return false;
    }
    // Recorded before the behaviour is chosen, so failed and unanswered calls show up in Notifies
    // too.
    notifies_.push_back(message);
    switch (behaviour_) {
        case ServerBehaviour::Fails:
            connection.send(message.createErrorReply(QStringLiteral("org.example.Error.Failed"),
                                                     QStringLiteral("the test server fails")));
            break;
        // The method still returns true, so Qt sends no error in its place and the caller waits
        // out its own timeout.
        case ServerBehaviour::NeverAnswers: break;
        case ServerBehaviour::Answers: {
            // A notification still shown that is named again keeps its id.
            const uint32_t replaces = message.arguments().at(1).toUInt();
            uint32_t id = replaces;
            if (std::find(shown_.begin(), shown_.end(), replaces) == shown_.end()) {
                // A first Notify with 0 finds nothing in shown_ and gets 1; one that names 1 keeps
                // 1; once 1 is closed, naming it again gives 2.
                id = nextId_++;
                shown_.push_back(id);
            }
            connection.send(message.createReply(QVariant::fromValue(id)));
            break;
        }
    }
    return true;
}

}  // namespace tw::qt::testing

namespace tw::qt::testing {

namespace {
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
}  // namespace

class TestStatusNotifierWatcher::Object final : public QDBusVirtualObject {
public:
    QString introspect(const QString& /*path*/) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("Get")) {
            // A property Get must return a variant, hence the QDBusVariant around the bool.
            // Whatever property is asked for, the answer is true.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(true))));
        } else {
            connection.send(message.createReply());  // registrations are taken as they come
        }
        return true;
    }
};

// Takes the watcher's name, answers on its own event loop until told to quit, then gives
// the name up. The UI thread learns of each step under a std::mutex, not by a blocking
// queued call or QThread::wait: those wait on Qt's own futexes, which ThreadSanitizer cannot
// see, so everything the thread touched would look unsynchronised.
class TestStatusNotifierWatcher::Thread final : public QThread {
public:
    explicit Thread(QDBusConnection connection) : connection_(std::move(connection)) {}

    // Waits until the thread has passed `step` (1: on the bus, 2: off it again).
    void WaitFor(int step) {
        std::unique_lock<std::mutex> hold(lock_);
        // step_ only grows, so a step that passed before the call satisfies the wait at once and
        // no wake-up can be missed.
        wake_.wait(hold, [&] { return step_ >= step; });
    }

protected:
    void run() override {
        {
            Object object;  // lives on this thread, so the calls to it are answered here
            connection_.registerVirtualObject(kWatcherPath, &object);
            connection_.registerService(kWatcher);
            // Announced after both registrations, so the constructor returns with the watcher
            // already on the bus.
            Reached(1);
            exec();
            connection_.unregisterService(kWatcher);
            connection_.unregisterObject(kWatcherPath);
        }
        // Outside the inner block, so the object is already destroyed when the owner is woken.
        Reached(2);
    }

private:
    void Reached(int step) {
        std::lock_guard<std::mutex> hold(lock_);
        step_ = step;
        wake_.notify_all();
    }

    QDBusConnection connection_;
    std::mutex lock_;
    std::condition_variable wake_;
    int step_ = 0;
};

TestStatusNotifierWatcher::TestStatusNotifierWatcher(QDBusConnection connection)
    : thread_(std::make_unique<Thread>(std::move(connection))) {
    thread_->start();
    thread_->WaitFor(1);
}

TestStatusNotifierWatcher::~TestStatusNotifierWatcher() {
    thread_->quit();  // an exec() not yet entered returns at once
    // Taking the mutex here orders the thread's teardown before what follows; wait() then joins
    // it, as a QThread must not be destroyed while running.
    thread_->WaitFor(2);
    thread_->wait();
}

}  // namespace tw::qt::testing
