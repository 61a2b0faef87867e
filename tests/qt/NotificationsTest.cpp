// The notification client and the tray icon's balloons against a test notification server
// on a private bus: the id each instance replaces, what a call carries, the fallback when
// no server is there, a server that leaves and comes back, and servers that fail or never
// answer.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QVariantMap>

#include <memory>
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

    static Notification Offline(const QString& text = QStringLiteral("Адрес: gateway [10.0.0.1]")) {
        return {QStringLiteral("Пингуемый хост не доступен"), text, kBalloonWarning};
    }
    static Notification Online(const QString& text = QStringLiteral("Адрес: gateway [10.0.0.1]")) {
        return {QStringLiteral("Пингуемый хост снова на связи"), text, kBalloonInfo};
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

TEST_F(NotificationsTest, ACallCarriesTheProgramsNameIconHintsAndExpiryAndTheTextsAsGiven) {
    struct Case {
        Notification Shown;
        const char* Category;
        int Urgency;
    };
    for (const Case& c :
         {Case{Offline(), "network.disconnected", 2}, Case{Online(), "network.connected", 1}}) {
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
        EXPECT_EQ(hints.value(QStringLiteral("urgency")).toInt(), c.Urgency);
        EXPECT_EQ(hints.value(QStringLiteral("urgency")).metaType().id(), QMetaType::UChar);
        ASSERT_TRUE(hints.contains(QStringLiteral("image-data")));
        const QDBusArgument image =
            hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
        EXPECT_EQ(image.currentSignature(), QStringLiteral("(iiibiiay)"));
    }
}

TEST_F(NotificationsTest, ACriticalPopupIsClosedWhenItsTimeIsUpAndANormalOneIsLeftToTheServer) {
    TestNotificationServer& server = Server();
    auto client = Client(300);
    client->Show(Offline());  // critical: servers keep it until it is closed
    ASSERT_TRUE(Spin([&] { return !server.Closed().empty(); }, 3000));
    EXPECT_EQ(server.Closed(), std::vector<uint32_t>{client->LastId()});
    EXPECT_EQ(server.Notifies().front().arguments().at(7).toInt(), 300);

    client->Show(Offline());
    client->Show(Online());  // replaces the critical one before its time is up
    ASSERT_TRUE(Spin([&] { return server.Notifies().size() == 3; }));
    Spin([] { return false; }, 700);
    EXPECT_EQ(server.Closed().size(), 1u);
}

TEST_F(NotificationsTest, MarkupIsEscapedOnlyWhereTheServerReadsIt) {
    const QString text = QStringLiteral("Адрес: <b>a & b</b>");
    struct Case {
        QStringList Capabilities;
        QString Body;
    };
    for (const Case& c : {Case{{QStringLiteral("body")}, text},
                          Case{{QStringLiteral("body"), QStringLiteral("body-markup")},
                               QStringLiteral("Адрес: &lt;b&gt;a &amp; b&lt;/b&gt;")}}) {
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

}  // namespace
}  // namespace tw::qt
