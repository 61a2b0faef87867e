#include "PrivateBus.h"

#include <QDBusVariant>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace tw::qt::testing {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

// No service folders: nothing on this bus is started on demand, so a test without a
// server really has none.
constexpr char kConfig[] = R"(<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>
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

class BusEnvironment : public ::testing::Environment {
public:
    void SetUp() override { gBus = std::make_unique<PrivateBus>(); }
    void TearDown() override { gBus.reset(); }
};

[[maybe_unused]] ::testing::Environment* const kBusEnvironment =
    ::testing::AddGlobalTestEnvironment(new BusEnvironment);

}  // namespace

const PrivateBus& TheBus() {
    return *gBus;
}

PrivateBus::PrivateBus() {
    const QString config = folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write the bus configuration");
    }
    file.write(QByteArray(kConfig).replace("@DIR@", folder_.path().toUtf8()));
    file.close();
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                          QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start();
    if (!daemon_.waitForStarted(5000)) {
        throw std::runtime_error("dbus-daemon did not start");
    }
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty()) {
        throw std::runtime_error("dbus-daemon gave no address");
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
}

PrivateBus::~PrivateBus() {
    daemon_.terminate();
    if (!daemon_.waitForFinished(3000)) {
        daemon_.kill();
        daemon_.waitForFinished(3000);
    }
}

QDBusConnection PrivateBus::Connect(const QString& name) const {
    return QDBusConnection::connectToBus(address_, name);
}

TestNotificationServer::TestNotificationServer(QDBusConnection connection, QStringList capabilities,
                                               ServerBehaviour behaviour)
    : connection_(std::move(connection)),
      capabilities_(std::move(capabilities)),
      behaviour_(behaviour) {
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
    shown_.clear();
}

QString TestNotificationServer::introspect(const QString& /*path*/) const {
    return {};
}

bool TestNotificationServer::handleMessage(const QDBusMessage& message,
                                           const QDBusConnection& connection) {
    if (message.member() == QLatin1String("GetCapabilities")) {
        ++capabilityCalls_;
        connection.send(message.createReply(QVariant(capabilities_)));
        return true;
    }
    if (message.member() == QLatin1String("CloseNotification")) {
        closed_.push_back(message.arguments().at(0).toUInt());
        connection.send(message.createReply());
        return true;
    }
    if (message.member() != QLatin1String("Notify")) {
        return false;
    }
    notifies_.push_back(message);
    switch (behaviour_) {
        case ServerBehaviour::Fails:
            connection.send(message.createErrorReply(QStringLiteral("org.example.Error.Failed"),
                                                     QStringLiteral("the test server fails")));
            break;
        case ServerBehaviour::NeverAnswers: break;
        case ServerBehaviour::Answers: {
            // A notification still shown that is named again keeps its id.
            const uint32_t replaces = message.arguments().at(1).toUInt();
            uint32_t id = replaces;
            if (std::find(shown_.begin(), shown_.end(), replaces) == shown_.end()) {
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
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(true))));
        } else {
            connection.send(message.createReply());  // registrations are taken as they come
        }
        return true;
    }
};

TestStatusNotifierWatcher::TestStatusNotifierWatcher(QDBusConnection connection)
    : connection_(std::move(connection)), anchor_(std::make_unique<QObject>()) {
    thread_.start();
    anchor_->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        anchor_.get(),
        [this] {
            object_ = std::make_unique<Object>();
            connection_.registerVirtualObject(kWatcherPath, object_.get());
            connection_.registerService(kWatcher);
        },
        Qt::BlockingQueuedConnection);
}

TestStatusNotifierWatcher::~TestStatusNotifierWatcher() {
    QThread* home = QThread::currentThread();
    QMetaObject::invokeMethod(
        anchor_.get(),
        [this, home] {
            connection_.unregisterService(kWatcher);
            connection_.unregisterObject(kWatcherPath);
            object_.reset();
            anchor_->moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

}  // namespace tw::qt::testing
