// The notification client and the tray icon's balloons against a test notification server
// on a private bus: the id each instance replaces and when it forgets it, what a call
// carries, the fallback when no server is there, a server that leaves and comes back,
// servers that fail or never answer, and servers the bus starts on demand.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QVariantMap>

#include <signal.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "../contract/TrayIconContract.h"
#include "PrivateBus.h"
#include "QtTestApp.h"
#include "platform/qt/DesktopNotifications.h"
#include "platform/qt/QtTrayIcon.h"

namespace tw::qt {
namespace {

using testing::EnsureApplication;
using testing::ServerBehaviour;
using testing::Spin;
using testing::TestNotificationServer;
using testing::TestStatusNotifierWatcher;

class NotificationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void TearDown() override {
        servers_.clear();
        for (const QString& name : connections_) {
            QDBusConnection::disconnectFromBus(name);
        }
    }

    QDBusConnection Connect() {
        static int next = 0;
        const QString name = QStringLiteral("test-%1").arg(next++);
        connections_.push_back(name);
        return testing::TheBus().Connect(name);
    }

    // The one server on the bus: one made before gives the name up.
    TestNotificationServer& Server(QStringList capabilities = {QStringLiteral("body")},
                                   ServerBehaviour behaviour = ServerBehaviour::Answers) {
        servers_.clear();
        servers_.push_back(
            std::make_unique<TestNotificationServer>(Connect(), capabilities, behaviour));
        EXPECT_TRUE(servers_.back()->Start());
        return *servers_.back();
    }

    // A client whose fallback balloons are kept in `fallbacks_`.
    std::unique_ptr<DesktopNotifications> Client(int expireMs = DesktopNotifications::kExpireMs) {
        return std::make_unique<DesktopNotifications>(
            Connect(), [this](const Notification& n) { fallbacks_.push_back(n); }, expireMs);
    }

    static QString GatewayText() {
        return QString::fromStdString(test::ExpectedBalloonText("gateway [10.0.0.1]"));
    }
    static Notification Offline(const QString& text = GatewayText()) {
        return {QString::fromUtf8(test::kOfflineTitle), text, kBalloonWarning};
    }
    static Notification Online(const QString& text = GatewayText()) {
        return {QString::fromUtf8(test::kOnlineTitle), text, kBalloonInfo};
    }
    static Notification Degraded(const QString& text = GatewayText()) {
        return {QString::fromUtf8(test::kDegradedTitle), text, kBalloonDegraded};
    }

    static uint32_t Replaces(const QDBusMessage& call) { return call.arguments().at(1).toUInt(); }
    static QString Body(const QDBusMessage& call) { return call.arguments().at(4).toString(); }
    static QVariantMap Hints(const QDBusMessage& call) {
        return qdbus_cast<QVariantMap>(call.arguments().at(6));
    }

    std::vector<Notification> fallbacks_;

private:
    std::vector<QString> connections_;
    std::vector<std::unique_ptr<TestNotificationServer>> servers_;
};

TEST_F(NotificationsTest, EachInstanceReplacesItsOwnLastNotification) {
    TestNotificationServer& server = Server();
    auto first = Client();
    auto second = Client();
    first->Show(Offline());
    ASSERT_TRUE(Spin([&] { return first->LastId() != 0; }));
    first->Show(Online());
    ASSERT_TRUE(Spin([&] { return server.Notifies().size() == 2; }));
    first->Show(Offline());
    ASSERT_TRUE(Spin([&] { return server.Notifies().size() == 3; }));
    second->Show(Offline());
    ASSERT_TRUE(Spin([&] { return second->LastId() != 0; }));
    const uint32_t id = first->LastId();
    std::vector<uint32_t> replaces;
    for (const QDBusMessage& call : server.Notifies()) {
        replaces.push_back(Replaces(call));
    }
    EXPECT_EQ(replaces, (std::vector<uint32_t>{0, id, id, 0}));
    EXPECT_NE(second->LastId(), id);
    EXPECT_TRUE(fallbacks_.empty());
    EXPECT_EQ(server.CapabilityCalls(), 2);  // once per instance
}

TEST_F(NotificationsTest, NotificationsAskedForWhileACallIsOnItsWayShowOnlyTheLatest) {
    TestNotificationServer& server = Server();
    auto client = Client();
    auto bodies = [&] {
        std::vector<QString> result;
        for (const QDBusMessage& call : server.Notifies()) {
            result.push_back(Body(call) + QStringLiteral("/") + QString::number(Replaces(call)));
        }
        return result;
    };
    // The first call asks for the server's capabilities; all three wait for its answer.
    client->Show(Offline(QStringLiteral("1")));
    client->Show(Online(QStringLiteral("2")));
    client->Show(Offline(QStringLiteral("3")));
    ASSERT_TRUE(Spin([&] { return client->LastId() != 0; }));
    const QString id = QString::number(client->LastId());
    // Now Notify itself is on its way while two more are asked for.
    client->Show(Online(QStringLiteral("4")));
    client->Show(Offline(QStringLiteral("5")));
    client->Show(Online(QStringLiteral("6")));
    ASSERT_TRUE(Spin([&] { return server.Notifies().size() == 3; }));
    Spin([] { return false; }, 100);
    EXPECT_EQ(bodies(), (std::vector<QString>{QStringLiteral("3/0"), QStringLiteral("4/") + id,
                                              QStringLiteral("6/") + id}));
}

// The "image-data" hint's fields, read back as a server reads them.
struct Image {
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    bool Alpha = false;
    int Bits = 0;
    int Channels = 0;
    QByteArray Bytes;

    // The colour at the centre, as 0xRRGGBB, and its alpha.
    uint32_t Centre(uint8_t* alpha = nullptr) const {
        const qsizetype at = static_cast<qsizetype>(Height / 2) * Stride + (Width / 2) * 4;
        const auto byte = [&](qsizetype i) { return static_cast<uint8_t>(Bytes.at(at + i)); };
        if (alpha != nullptr) {
            *alpha = byte(3);
        }
        return (uint32_t{byte(0)} << 16) | (uint32_t{byte(1)} << 8) | byte(2);
    }
};

Image ReadImage(const QVariant& hint) {
    const QDBusArgument argument = hint.value<QDBusArgument>();
    Image image;
    argument.beginStructure();
    argument >> image.Width >> image.Height >> image.Stride >> image.Alpha >> image.Bits >>
        image.Channels >> image.Bytes;
    argument.endStructure();
    return image;
}

bool Near(uint32_t colour, uint32_t expected) {
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>((colour >> shift) & 0xFF);
        const int b = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - b) > 40) {
            return false;
        }
    }
    return true;
}

constexpr uint32_t kRed = 0xE02525;
constexpr uint32_t kGreen = 0x2EB83A;
constexpr uint32_t kAmber = 0xF08418;

TEST_F(NotificationsTest, ACallCarriesTheProgramsNameIconHintsAndExpiryAndTheTextsAsGiven) {
    struct Case {
        Notification Shown;
        const char* Category;
    };
    for (const Case& c : {Case{Offline(), "network.disconnected"},
                          Case{Online(), "network.connected"}, Case{Degraded(), "network"}}) {
        TestNotificationServer& server = Server();
        auto client = Client();
        client->Show(c.Shown);
        ASSERT_TRUE(Spin([&] { return !server.Notifies().empty(); }));
        const QList<QVariant> args = server.Notifies().front().arguments();
        ASSERT_EQ(args.size(), 8);
        EXPECT_EQ(args[0].toString(), QStringLiteral("Talvek - Tarnwell watch"));
        EXPECT_EQ(args[2].toString(), QStringLiteral("tarnwell-watch"));
        EXPECT_EQ(args[3].toString(), c.Shown.Title);
        EXPECT_EQ(args[4].toString(), c.Shown.Text);
        EXPECT_TRUE(args[5].toStringList().isEmpty());
        EXPECT_EQ(args[7].toInt(), 10000);
        const QVariantMap hints = Hints(server.Notifies().front());
        EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(),
                  QStringLiteral("tarnwell-watch"));
        EXPECT_EQ(hints.value(QStringLiteral("category")).toString(),
                  QString::fromLatin1(c.Category));
        // Normal for all: a critical popup never expires on most servers.
        EXPECT_EQ(hints.value(QStringLiteral("urgency")).toInt(), 1);
        EXPECT_EQ(hints.value(QStringLiteral("urgency")).metaType().id(), QMetaType::UChar);
        ASSERT_TRUE(hints.contains(QStringLiteral("image-data")));
        const QDBusArgument image =
            hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
        EXPECT_EQ(image.currentSignature(), QStringLiteral("(iiibiiay)"));
    }
}

TEST_F(NotificationsTest, ThePopupShowsTheLightAfterTheChange) {
    struct Case {
        Notification Shown;
        uint32_t Colour;
        uint32_t Not;
    };
    // One client in turn, as a host that comes and goes: each picture is its own change's.
    TestNotificationServer& server = Server();
    auto client = Client();
    size_t shown = 0;
    for (const Case& c : {Case{Offline(), kRed, kGreen}, Case{Online(), kGreen, kRed},
                          Case{Degraded(), kAmber, kRed}, Case{Offline(), kRed, kAmber}}) {
        SCOPED_TRACE(c.Shown.Title.toStdString());
        client->Show(c.Shown);
        ++shown;
        ASSERT_TRUE(Spin([&] { return server.Notifies().size() == shown; }));
        const Image image =
            ReadImage(Hints(server.Notifies().back()).value(QStringLiteral("image-data")));
        EXPECT_GE(image.Width, 48);
        EXPECT_LE(image.Width, 64);
        EXPECT_EQ(image.Height, image.Width);
        EXPECT_EQ(image.Stride, image.Width * 4);
        EXPECT_TRUE(image.Alpha);
        EXPECT_EQ(image.Bits, 8);
        EXPECT_EQ(image.Channels, 4);
        ASSERT_EQ(image.Bytes.size(), qsizetype{image.Stride} * image.Height);
        uint8_t alpha = 0;
        const uint32_t centre = image.Centre(&alpha);
        EXPECT_EQ(alpha, 255);
        EXPECT_TRUE(Near(centre, c.Colour)) << std::hex << centre;
        EXPECT_FALSE(Near(centre, c.Not)) << std::hex << centre;
        // The corner is outside the round light: transparent, so RGBA order shows there.
        EXPECT_EQ(static_cast<uint8_t>(image.Bytes.at(3)), 0);
    }
}

TEST_F(NotificationsTest, APopupTheServerNeverClosedIsReplacedByEveryChangeHoweverLongItShowed) {
    // A server that never says it closed a popup (GNOME Shell keeps an idle user's banner up):
    // each change replaces the first popup, well past the time it was asked to show, so the
    // banner on screen is always the latest change.
    TestNotificationServer& server = Server();
    auto client = Client(300);
    client->Show(Offline());
    ASSERT_TRUE(Spin([&] { return client->LastId() != 0; }));
    const uint32_t first = client->LastId();
    size_t sent = 1;
    for (int waitMs : {100, 800, 1200}) {
        Spin([] { return false; }, waitMs);
        client->Show(waitMs == 800 ? Offline() : Online());
        ++sent;
        ASSERT_TRUE(Spin([&] { return server.Notifies().size() == sent; }));
    }
    EXPECT_TRUE(server.Closed().empty());
    std::vector<uint32_t> replaces;
    for (const QDBusMessage& call : server.Notifies()) {
        replaces.push_back(Replaces(call));
        // The program never closes a popup and leaves its expiry to the server.
        EXPECT_EQ(call.arguments().at(7).toInt(), 300);
    }
    EXPECT_EQ(replaces, (std::vector<uint32_t>{0, first, first, first}));
    EXPECT_EQ(client->LastId(), first);
}

// What the server says of a popup, and from where.
enum class Said { Closed, Invoked };

void Say(TestNotificationServer& server, Said said, uint32_t id, uint32_t reason) {
    if (said == Said::Closed) {
        server.SendClosed(id, reason);
    } else {
        server.SendInvoked(id, QStringLiteral("default"));
    }
}

TEST_F(NotificationsTest, APopupTheServerClosedIsNeverReplacedTheNextChangeIsANewOne) {
    struct Case {
        Said What;
        uint32_t Reason;  // expired, dismissed, closed by a call, undefined
    };
    for (const Case& c : {Case{Said::Closed, 1}, Case{Said::Closed, 2}, Case{Said::Closed, 3},
                          Case{Said::Closed, 4}, Case{Said::Invoked, 0}}) {
        SCOPED_TRACE(c.Reason);
        TestNotificationServer& server = Server();
        auto client = Client();
        client->Show(Offline());
        ASSERT_TRUE(Spin([&] { return client->LastId() != 0; }));
        const uint32_t first = client->LastId();
        Say(server, c.What, first, c.Reason);
        ASSERT_TRUE(Spin([&] { return client->LastId() == 0; }));
        // Then a quick flap while the new popup shows: one popup, the latest.
        client->Show(Online());
        ASSERT_TRUE(Spin([&] { return client->LastId() != 0; }));
        const uint32_t second = client->LastId();
        EXPECT_NE(second, first);
        client->Show(Offline());
        client->Show(Online());
        ASSERT_TRUE(Spin([&] { return server.Notifies().size() >= 3; }));
        Spin([] { return false; }, 100);
        std::vector<uint32_t> replaces;
        for (const QDBusMessage& call : server.Notifies()) {
            replaces.push_back(Replaces(call));
        }
        EXPECT_EQ(replaces, (std::vector<uint32_t>{0, 0, second, second}));
        EXPECT_EQ(client->LastId(), second);
    }
}

TEST_F(NotificationsTest, WhatAnotherConnectionOrAnotherIdSaysChangesNothing) {
    struct Case {
        const char* Name;
        Said What;
        bool FromServer;
        uint32_t Offset;  // added to the id held
    };
    for (const Case& c : {Case{"closed, another connection", Said::Closed, false, 0},
                          Case{"invoked, another connection", Said::Invoked, false, 0},
                          Case{"closed, another id", Said::Closed, true, 1},
                          Case{"invoked, another id", Said::Invoked, true, 1}}) {
        SCOPED_TRACE(c.Name);
        TestNotificationServer& server = Server();
        QDBusConnection impostor = Connect();
        auto client = Client();
        // Another popup of the server's, so that "another id" names one it really shows.
        auto other = Client();
        other->Show(Online());
        ASSERT_TRUE(Spin([&] { return other->LastId() != 0; }));
        client->Show(Offline());
        ASSERT_TRUE(Spin([&] { return client->LastId() != 0; }));
        const uint32_t id = client->LastId();
        const uint32_t named = c.Offset == 0 ? id : other->LastId();
        ASSERT_NE(named == id, c.Offset != 0);
        if (c.FromServer) {
            Say(server, c.What, named, 1);
        } else if (c.What == Said::Closed) {
            testing::SendClosedFrom(impostor, named, 1);
        } else {
            testing::SendInvokedFrom(impostor, named, QStringLiteral("default"));
        }
        // The signal has had its time; a closed id would now be 0.
        Spin([] { return false; }, 300);
        EXPECT_EQ(client->LastId(), id);
        client->Show(Online());
        ASSERT_TRUE(Spin([&] { return server.Notifies().size() == 3; }));
        EXPECT_EQ(Replaces(server.Notifies()[2]), id);
    }
}

TEST_F(NotificationsTest, MarkupIsEscapedOnlyWhereTheServerReadsIt) {
    const QString text = QString::fromStdString(test::ExpectedBalloonText("<b>a & b</b>"));
    struct Case {
        QStringList Capabilities;
        QString Body;
    };
    for (const Case& c : {Case{{QStringLiteral("body")}, text},
                          Case{{QStringLiteral("body"), QStringLiteral("body-markup")},
                               QString::fromStdString(
                                   test::ExpectedBalloonText("&lt;b&gt;a &amp; b&lt;/b&gt;"))}}) {
        TestNotificationServer& server = Server(c.Capabilities);
        auto client = Client();
        client->Show(Offline(text));
        ASSERT_TRUE(Spin([&] { return !server.Notifies().empty(); }));
        EXPECT_EQ(Body(server.Notifies().front()), c.Body);
    }
}

TEST_F(NotificationsTest, WithoutAServerTheTraysOwnBalloonShowsInstead) {
    auto client = Client();
    client->Show(Offline());
    ASSERT_TRUE(Spin([&] { return fallbacks_.size() == 1; }));
    EXPECT_EQ(fallbacks_[0].Title, Offline().Title);
    EXPECT_EQ(fallbacks_[0].Kind, kBalloonWarning);
    client->Show(Online());
    ASSERT_EQ(fallbacks_.size(), 2u);  // known now: no call needed
    EXPECT_EQ(fallbacks_[1].Title, Online().Title);
    EXPECT_EQ(client->LastId(), 0u);
}

TEST_F(NotificationsTest, AServerThatLeavesAndComesBackIsUsedAgainWithAFreshId) {
    TestNotificationServer& server = Server();
    auto client = Client();
    client->Show(Offline());
    ASSERT_TRUE(Spin([&] { return client->LastId() != 0; }));

    server.Stop();
    client->Show(Online());
    ASSERT_TRUE(Spin([&] { return fallbacks_.size() == 1; }));
    EXPECT_EQ(fallbacks_[0].Title, Online().Title);
    EXPECT_EQ(server.Notifies().size(), 1u);

    ASSERT_TRUE(server.Start());
    Spin([&] { return false; }, 200);  // the client hears of the new owner
    client->Show(Offline());
    ASSERT_TRUE(Spin([&] { return server.Notifies().size() == 2; }));
    EXPECT_EQ(Replaces(server.Notifies()[1]), 0u);
    EXPECT_EQ(fallbacks_.size(), 1u);
}

TEST_F(NotificationsTest, AServerThatFailsLosesOnlyThatNotification) {
    TestNotificationServer& server = Server({QStringLiteral("body")}, ServerBehaviour::Fails);
    auto client = Client();
    client->Show(Offline());
    ASSERT_TRUE(Spin([&] { return server.Notifies().size() == 1; }));
    Spin([] { return false; }, 100);
    client->Show(Online());
    ASSERT_TRUE(Spin([&] { return server.Notifies().size() == 2; }));
    EXPECT_TRUE(fallbacks_.empty());  // a server is there: never the tray's balloon
    EXPECT_EQ(client->LastId(), 0u);
}

TEST_F(NotificationsTest, AServerThatNeverAnswersHoldsUpNothingAndIsGivenUpOnAfterItsTimeOut) {
    TestNotificationServer& server =
        Server({QStringLiteral("body")}, ServerBehaviour::NeverAnswers);
    auto client = Client();
    client->Show(Offline(QStringLiteral("1")));
    // The call is on its way: Show came back before the server could even see it.
    EXPECT_TRUE(server.Notifies().empty());
    ASSERT_TRUE(Spin([&] { return server.Notifies().size() == 1; }));
    client->Show(Online(QStringLiteral("2")));
    client->Show(Offline(QStringLiteral("3")));
    Spin([] { return false; }, 300);
    EXPECT_EQ(server.Notifies().size(), 1u);  // the latest waits for the silent call
    ASSERT_TRUE(Spin([&] { return server.Notifies().size() == 2; },
                     DesktopNotifications::kCallTimeoutMs + 3000));
    EXPECT_EQ(Body(server.Notifies()[1]), QStringLiteral("3"));
    EXPECT_TRUE(fallbacks_.empty());
}

// The tray icon's side of the balloon rule, on this layer: the server counts what came.
class QtTrayIconUnderTest final : public contract::TrayIconUnderTest {
public:
    explicit QtTrayIconUnderTest(TestNotificationServer& server) : server_(server) {}
    ITrayIcon& Icon() override { return icon_; }
    void WaitUntilShown() override {
        ASSERT_TRUE(Spin([&] { return icon_.Shown(); }));
    }
    int BalloonsShown() override {
        Spin([] { return false; }, 300);
        return static_cast<int>(server_.Notifies().size());
    }

private:
    TestNotificationServer& server_;
    QtTrayIcon icon_{true};
};

TEST_F(NotificationsTest, ABalloonWithoutTheIconShownIsDroppedQuietly) {
    TestNotificationServer& server = Server();
    TestStatusNotifierWatcher watcher(Connect());
    QtTrayIconUnderTest layer(server);
    contract::BalloonWithoutTheIconIsDroppedQuietly(layer);
}

// A bus that starts the notification server when it is called, as most desktops' buses
// do: a server of its own process (activated_notifications.py) that records each of its
// lives by process id.
class ActivatedNotificationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        QDir().mkpath(ServiceFolder());
        QFile service(ServiceFolder() + QStringLiteral("/org.freedesktop.Notifications.service"));
        ASSERT_TRUE(service.open(QIODevice::WriteOnly));
        service.write(
            "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/usr/bin/python3 " +
            QByteArray(TW_QT_TEST_DIR "/activated_notifications.py ") + folder_.path().toUtf8() +
            "\n");
        service.close();
        bus_ = std::make_unique<testing::PrivateBus>(ServiceFolder());
        connection_ = QDBusConnection::connectToBus(bus_->Address(), QStringLiteral("activating"));
        ASSERT_TRUE(connection_.isConnected());
    }

    void TearDown() override {
        for (const auto& [pid, calls] : Lives()) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        client_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("activating"));
        bus_.reset();
    }

    QString ServiceFolder() const { return folder_.filePath(QStringLiteral("services")); }

    // How long the next server to start waits before it takes the name.
    void StartDelay(double seconds) {
        QFile delay(folder_.filePath(QStringLiteral("delay")));
        ASSERT_TRUE(delay.open(QIODevice::WriteOnly));
        delay.write(QByteArray::number(seconds));
    }

    // The replaces_id of every Notify each server life saw, by its process id, in the
    // order the lives started.
    std::vector<std::pair<qint64, std::vector<uint32_t>>> Lives() const {
        std::vector<std::pair<qint64, std::vector<uint32_t>>> lives;
        QFile record(folder_.filePath(QStringLiteral("record.jsonl")));
        if (!record.open(QIODevice::ReadOnly)) {
            return lives;
        }
        for (const QByteArray& line : record.readAll().split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.isEmpty()) {
                continue;
            }
            const qint64 pid = event.value(QStringLiteral("pid")).toInteger();
            const QString kind = event.value(QStringLiteral("event")).toString();
            if (kind == QStringLiteral("start")) {
                lives.emplace_back(pid, std::vector<uint32_t>{});
            } else if (kind == QStringLiteral("notify")) {
                for (auto& [life, calls] : lives) {
                    if (life == pid) {
                        calls.push_back(static_cast<uint32_t>(
                            event.value(QStringLiteral("replaces")).toInteger()));
                    }
                }
            }
        }
        return lives;
    }

    bool Owned() {
        return connection_.interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.Notifications"));
    }

    DesktopNotifications& Client() {
        client_ = std::make_unique<DesktopNotifications>(
            connection_, [this](const Notification& n) { fallbacks_.push_back(n); });
        return *client_;
    }

    std::vector<Notification> fallbacks_;

private:
    QTemporaryDir folder_;
    std::unique_ptr<testing::PrivateBus> bus_;
    QDBusConnection connection_{QString()};
    std::unique_ptr<DesktopNotifications> client_;
};

TEST_F(ActivatedNotificationsTest, EachServerLifeGetsOneFreshPopupAndNoCallGivenUpOnArrivesLater) {
    const QString text = QString::fromStdString(test::ExpectedBalloonText("a"));
    const Notification offline{QString::fromUtf8(test::kOfflineTitle), text, kBalloonWarning};
    const Notification online{QString::fromUtf8(test::kOnlineTitle), text, kBalloonInfo};
    DesktopNotifications& client = Client();

    // A server the bus starts at once: the change that started it reaches it, the next
    // replaces it. On a loaded machine the start may outlast the call, which is then
    // given up on; the next change reaches the server instead.
    StartDelay(0);
    client.Show(offline);
    ASSERT_TRUE(Spin([&] { return Owned(); }, 10000));
    ASSERT_TRUE(Spin([&] { return client.LastId() != 0 || !fallbacks_.empty(); }));
    if (client.LastId() == 0) {
        client.Show(offline);
        ASSERT_TRUE(Spin([&] { return client.LastId() != 0; }));
    }
    client.Show(online);
    ASSERT_TRUE(Spin([&] { return Lives().size() == 1 && Lives()[0].second.size() == 2; }));
    fallbacks_.clear();

    // Killed while the host flaps; the next server takes longer to start than two calls'
    // time-outs, so every call of the flap is given up on before it is there.
    StartDelay(DesktopNotifications::kCallTimeoutMs * 2.5 / 1000);
    ::kill(static_cast<pid_t>(Lives()[0].first), SIGKILL);
    ASSERT_TRUE(Spin([&] { return !Owned(); }));
    Spin([] { return false; }, 200);  // the client hears the server has gone
    client.Show(offline);
    Spin([] { return false; }, 1000);
    client.Show(online);
    // Given up on: the tray's own balloon shows the latest.
    EXPECT_TRUE(
        Spin([&] { return !fallbacks_.empty(); }, DesktopNotifications::kCallTimeoutMs * 2 + 1000));
    if (!fallbacks_.empty()) {
        EXPECT_EQ(fallbacks_.back().Title, online.Title);
    }
    ASSERT_TRUE(Spin([&] { return Lives().size() == 2 && Owned(); }, 15000));
    // Whatever the bus held would have arrived by now.
    Spin([] { return false; }, DesktopNotifications::kCallTimeoutMs + 500);
    EXPECT_TRUE(Lives()[1].second.empty());

    // The server there now gets one fresh popup, then replacements of it.
    client.Show(offline);
    ASSERT_TRUE(Spin([&] { return Lives()[1].second.size() >= 1; }));
    client.Show(online);
    ASSERT_TRUE(Spin([&] { return Lives()[1].second.size() >= 2; }));
    Spin([] { return false; }, 300);

    const auto lives = Lives();
    ASSERT_EQ(lives.size(), 2u);
    for (const auto& [pid, replaces] : lives) {
        SCOPED_TRACE(pid);
        ASSERT_EQ(replaces.size(), 2u);
        EXPECT_EQ(replaces[0], 0u);
        EXPECT_NE(replaces[1], 0u);
    }
    EXPECT_EQ(client.LastId(), lives[1].second[1]);
}

}  // namespace
}  // namespace tw::qt
