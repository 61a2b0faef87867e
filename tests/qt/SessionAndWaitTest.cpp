// The program's end asked for from outside (signals, the session manager) and the wait
// for a notification area, on a private bus where the test starts a panel's watcher.

#include <gtest/gtest.h>

#include <signal.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <memory>
#include <string>

#include "PrivateBus.h"
#include "QtTestApp.h"
#include "platform/ErrorRecord.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtTrayIcon.h"
#include "platform/qt/SessionEnd.h"
#include "platform/qt/TrayAvailability.h"

namespace tw::qt {
namespace {

using testing::EnsureApplication;
using testing::Spin;
using testing::TestStatusNotifierWatcher;
using testing::TheBus;

class SessionAndWaitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override {
        SetUncaughtErrorHandler(
            [this] {
                reported_.push_back(CurrentErrorRecord().Description);
                if (onReport_) {
                    onReport_();
                }
            },
            [this] { ++ended_; });
    }
    void TearDown() override {
        SetUncaughtErrorHandler(nullptr);
        watcher_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("panel"));
    }

    // A panel starts: its status-notifier watcher comes on the bus.
    void StartPanel() {
        watcher_ =
            std::make_unique<TestStatusNotifierWatcher>(TheBus().Connect(QStringLiteral("panel")));
    }

    std::vector<std::u16string> reported_;
    std::function<void()> onReport_;
    int ended_ = 0;
    std::unique_ptr<TestStatusNotifierWatcher> watcher_;
};

TEST_F(SessionAndWaitTest, APanelThatStartsDuringTheWaitGetsTheIconAndTheLoopNeverStops) {
    QtTrayIcon icon(true, 5000);
    QSystemTrayIcon* made = nullptr;
    icon.OnMade([&](QSystemTrayIcon& native) { made = &native; });  // as the menu binder does
    icon.IconVisible(true);  // returns at once: the wait runs on the event loop
    EXPECT_TRUE(icon.Waiting());
    EXPECT_FALSE(icon.Shown());
    Spin([] { return false; }, 300);
    EXPECT_FALSE(icon.Shown());
    EXPECT_EQ(made, nullptr);
    StartPanel();
    EXPECT_TRUE(NotificationAreaRunning());
    ASSERT_TRUE(Spin([&] { return icon.Shown(); }, 2000));
    EXPECT_FALSE(icon.Waiting());
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(made, icon.Native());
    EXPECT_TRUE(reported_.empty());
}

TEST_F(SessionAndWaitTest, NoPanelWithinTheWaitIsReportedOnceAndEndsTheProgram) {
    QtTrayIcon icon(true, 300);
    icon.IconVisible(true);
    ASSERT_TRUE(Spin([&] { return ended_ == 1; }, 3000));
    ASSERT_EQ(reported_.size(), 1u);
    EXPECT_NE(reported_[0].find(u"Область уведомлений не найдена"), std::u16string::npos);
    Spin([] { return false; }, 400);
    EXPECT_EQ(reported_.size(), 1u);
    EXPECT_FALSE(icon.Shown());
}

TEST_F(SessionAndWaitTest, APanelThatStartsWhileTheBoxIsUpIsUsedAndTheProgramGoesOn) {
    QtTrayIcon icon(true, 300);
    bool shownDuringTheBox = false;
    // The box runs the event loop until it is closed, as a modal box does.
    onReport_ = [&] {
        StartPanel();
        shownDuringTheBox = Spin([&] { return icon.Shown(); }, 2000);
    };
    icon.IconVisible(true);
    ASSERT_TRUE(Spin([&] { return !reported_.empty(); }, 3000));
    EXPECT_TRUE(shownDuringTheBox);
    EXPECT_EQ(ended_, 0);
    EXPECT_TRUE(icon.Shown());
}

TEST_F(SessionAndWaitTest, AnIconRemovedDuringTheWaitIsNeverReported) {
    QtTrayIcon icon(true, 200);
    icon.IconVisible(true);
    icon.IconVisible(false);
    Spin([] { return false; }, 600);
    EXPECT_TRUE(reported_.empty());
    EXPECT_FALSE(icon.Waiting());
}

TEST_F(SessionAndWaitTest, EachEndingSignalRunsTheEndOnceOnTheEventLoop) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        int ends = 0;
        SessionEnd session([&] { ++ends; });
        ASSERT_EQ(::raise(number), 0);
        EXPECT_EQ(ends, 0);  // the handler only wakes the loop
        ASSERT_TRUE(Spin([&] { return ends == 1; }, 2000));
        ::raise(number);
        ::raise(number);
        ASSERT_TRUE(Spin([&] { return ends >= 2; }, 2000));
        Spin([] { return false; }, 100);
        EXPECT_LE(ends, 3);
    }
}

TEST_F(SessionAndWaitTest, TheSessionManagerEndingTheLoopRunsTheEnd) {
    int ends = 0;
    SessionEnd session([&] { ++ends; });
    // What Qt does when the session manager says the session is over.
    QTimer::singleShot(0, [] {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });  // bound
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace tw::qt
