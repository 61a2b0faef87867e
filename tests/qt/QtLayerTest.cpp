// The Qt layer's event plumbing on the offscreen platform: errors of handlers, the poll
// worker, the timer, icons and the tray icon without a display.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/ErrorRecord.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtBackgroundWork.h"
#include "platform/qt/QtPicture.h"
#include "platform/qt/QtTimer.h"
#include "platform/qt/QtTrayIcon.h"
#include "platform/qt/QtWindowing.h"

namespace tw::qt {
namespace {

class QtLayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "tw_qt_tests";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
    }
    void TearDown() override { SetUncaughtErrorHandler(nullptr); }

    // Runs the event loop until `done` or `ms` pass.
    template <typename Done>
    static bool Spin(Done done, int ms = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    }
};

TEST_F(QtLayerTest, AnUncaughtErrorOfAHandlerIsReportedOnceAndNoHandlerRunsAfterIt) {
    std::vector<int32_t> reported;
    SetUncaughtErrorHandler([&] { reported.push_back(CurrentErrorRecord().Number); });
    int ran = 0;
    RunGuarded([&] { ++ran; });
    RunGuarded([] { RaiseError(kErrSubscriptOutOfRange, u"frmTray"); });
    RunGuarded([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(reported, std::vector<int32_t>{kErrSubscriptOutOfRange});
}

TEST_F(QtLayerTest, WorkRunsOffTheUiThreadAndItsContinuationOnIt) {
    QtBackgroundWork work;
    std::thread::id worker;
    std::thread::id continuation;
    bool done = false;
    work.Run([&] { worker = std::this_thread::get_id(); },
             [&] {
                 continuation = std::this_thread::get_id();
                 done = true;
             });
    ASSERT_TRUE(Spin([&] { return done; }));
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(continuation, std::this_thread::get_id());
}

TEST_F(QtLayerTest, WorkThatOutlivesItsOwnerIsNeverContinued) {
    std::mutex lock;
    std::condition_variable wake;
    bool release = false;
    std::atomic<bool> finished = false;
    bool continued = false;
    {
        QtBackgroundWork work;
        work.Run(
            [&] {
                std::unique_lock<std::mutex> hold(lock);
                wake.wait(hold, [&] { return release; });
                finished = true;
            },
            [&] { continued = true; });
        QThread::msleep(20);
    }  // the program ends while the work waits on a silent host
    {
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    wake.notify_all();
    ASSERT_TRUE(Spin([&] { return finished.load(); }));
    Spin([] { return false; }, 100);
    EXPECT_FALSE(continued);
}

TEST_F(QtLayerTest, PiecesOfWorkRunInTurnAndComeBackInOrder) {
    QtBackgroundWork work;
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
        work.Run([] { QThread::msleep(2); }, [&order, i] { order.push_back(i); });
    }
    ASSERT_TRUE(Spin([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(QtLayerTest, TimerTicksAtItsIntervalOnlyWhileEnabled) {
    int ticks = 0;
    QtTimer timer([&] { ++ticks; });
    timer.Interval(30);
    Spin([] { return false; }, 100);
    EXPECT_EQ(ticks, 0);  // made disabled
    timer.Enabled(true);
    EXPECT_TRUE(timer.Enabled());
    ASSERT_TRUE(Spin([&] { return ticks >= 2; }, 2000));
    timer.Enabled(false);
    const int seen = ticks;
    Spin([] { return false; }, 120);
    EXPECT_EQ(ticks, seen);
}

TEST_F(QtLayerTest, ATimerTickThatFailsGoesToTheTopLevelHandler) {
    int reported = 0;
    SetUncaughtErrorHandler([&] { ++reported; });
    QtTimer timer([] { RaiseError(kErrInvalidCall, u"frmTray"); });
    timer.Interval(10);
    timer.Enabled(true);
    ASSERT_TRUE(Spin([&] { return reported == 1; }, 2000));
    timer.Enabled(false);
}

TEST_F(QtLayerTest, StateIconsAreTheSmallImagesOfTheProgramsOwnIcons) {
    QtWindowing windowing(true);
    for (const char16_t* name : {u"LIGHT_YELLOW", u"LIGHT_RED", u"light_green", u"A_MAIN"}) {
        PictureRef picture = windowing.LoadIconSmall(name);
        ASSERT_NE(picture, nullptr);
        const auto& icon = dynamic_cast<const QtPicture&>(*picture).Icon;
        EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
        EXPECT_FALSE(icon.pixmap(16, 16).isNull());
    }
    EXPECT_EQ(windowing.LoadIconSmall(u"LIGHT_BLUE"), nullptr);
    EXPECT_EQ(ResourceIcon(u"A_MAIN", false).availableSizes().size(), 2);
    EXPECT_TRUE(windowing.SetWindowIcon(QtWindowing::kMainWindow, u"A_MAIN"));
    EXPECT_FALSE(windowing.SetWindowIcon(QtWindowing::kMainWindow, u"NONE"));
}

TEST_F(QtLayerTest, TheStateColoursAreYellowRedAndGreen) {
    struct Case {
        const char16_t* Name;
        QRgb Colour;
    };
    for (const Case& c :
         {Case{u"LIGHT_YELLOW", qRgb(0xF5, 0xC5, 0x18)}, Case{u"LIGHT_RED", qRgb(0xE0, 0x25, 0x25)},
          Case{u"LIGHT_GREEN", qRgb(0x2E, 0xB8, 0x3A)}}) {
        const QImage image = ResourceIcon(c.Name, true).pixmap(16, 16).toImage();
        const QRgb centre = image.pixel(9, 10);  // below the highlight
        EXPECT_NEAR(qRed(centre), qRed(c.Colour), 40);
        EXPECT_NEAR(qGreen(centre), qGreen(c.Colour), 40);
        EXPECT_NEAR(qBlue(centre), qBlue(c.Colour), 40);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);  // round, on a clear ground
    }
}

TEST_F(QtLayerTest, FormsUnloadOnceThroughTheirWindow) {
    QtWindowing windowing(true);
    int unloaded = 0;
    const WindowHandle window = windowing.RegisterForm([&] { ++unloaded; });
    EXPECT_NE(window, QtWindowing::kMainWindow);
    EXPECT_TRUE(windowing.UnloadForm(window));
    EXPECT_FALSE(windowing.UnloadForm(window));
    EXPECT_FALSE(windowing.UnloadForm(QtWindowing::kMainWindow));
    EXPECT_EQ(unloaded, 1);
}

TEST_F(QtLayerTest, WithoutADisplayTheIconCannotShowAndSaysWhy) {
    QtTrayIcon icon(false);
    icon.TipText(u"host\r\nНеизвестно");
    try {
        icon.IconVisible(true);
        FAIL() << "no error";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.Record().Description,
                  u"Нет дисплея: значок в области уведомлений показать негде.");
    }
    EXPECT_EQ(icon.Native(), nullptr);
    EXPECT_THROW(icon.ShowBalloon(u"Адрес: host", u"t", kBalloonInfo), RuntimeError);
}

}  // namespace
}  // namespace tw::qt
