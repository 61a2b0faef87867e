// The Qt layer's event plumbing on the offscreen platform: errors of handlers, the poll
// worker, the timer, icons and the tray icon without a display.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "QtTestApp.h"
#include "platform/ErrorRecord.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtBackgroundWork.h"
#include "platform/qt/QtPicture.h"
#include "platform/qt/QtTimer.h"
#include "platform/qt/QtTrayIcon.h"
#include "platform/qt/QtWindowing.h"
#include "support/ExpectedTexts.h"

namespace tw::qt {
namespace {

using namespace tw::test;

// Shares one application among the tests and lets each pump its event loop for a limited time.
class QtLayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::EnsureApplication(); }
    // Handlers capture locals of a test by reference, so none may stay installed after the test
    // returns.
    void TearDown() override { SetUncaughtErrorHandler(nullptr); }

    // Runs the event loop until `done` or `ms` pass.
    template <typename Done>
    static bool Spin(Done done, int ms = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // Asks once more after the loop, so a condition met in the last slice still counts. The
        // predicate runs many times and must bear that.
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
    // Only the first guarded call counts: the third comes after the error and is skipped.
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
    // Once done is seen, the worker has finished its piece, so reading its thread id here does not
    // race with it.
    ASSERT_TRUE(Spin([&] { return done; }));
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(continuation, std::this_thread::get_id());
}

TEST_F(QtLayerTest, WorkThatOutlivesItsOwnerIsNeverContinued) {
    std::mutex lock;
    std::condition_variable wake;
    bool release = false;
    // Atomic because the worker writes it while this thread polls. continued can be a plain bool,
    // as a continuation runs on this thread.
    std::atomic<bool> finished = false;
    bool continued = false;
    {
        QtBackgroundWork work;
        work.Run(
            [&] {
                {
                    std::unique_lock<std::mutex> hold(lock);
                    wake.wait(hold, [&] { return release; });
                }
                finished = true;  // the last touch of this frame: the test may end after it
            },
            [&] { continued = true; });
        // Gives the worker time to enter the work, so that the owner is destroyed with a piece
        // under way and not merely queued.
        QThread::msleep(20);
    }  // the program ends while the work waits on a silent host
    {
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    wake.notify_all();
    ASSERT_TRUE(Spin([&] { return finished.load(); }));
    // The predicate never holds, so this pumps events for the full 100 ms and gives a stray
    // continuation its chance to arrive.
    Spin([] { return false; }, 100);
    EXPECT_FALSE(continued);
}

TEST_F(QtLayerTest, PiecesOfWorkRunInTurnAndComeBackInOrder) {
    QtBackgroundWork work;
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
        // The index is captured by value, so each continuation reports its own number after the
        // loop has moved on.
        work.Run([] { QThread::msleep(2); }, [&order, i] { order.push_back(i); });
    }
    ASSERT_TRUE(Spin([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(QtLayerTest, TimerTicksAtItsIntervalOnlyWhileEnabled) {
    int ticks = 0;
    QtTimer timer([&] { ++ticks; });
    timer.Interval(30);
    // 100 ms is more than three intervals of 30 ms, so a timer started by setting its interval
    // would have ticked.
    Spin([] { return false; }, 100);
    EXPECT_EQ(ticks, 0);  // made disabled
    timer.Enabled(true);
    EXPECT_TRUE(timer.Enabled());
    ASSERT_TRUE(Spin([&] { return ticks >= 2; }, 2000));
    timer.Enabled(false);
    const int seen = ticks;
    // Four more intervals pass here; a tick still in flight when the timer was disabled would
    // raise the count.
    Spin([] { return false; }, 120);
    EXPECT_EQ(ticks, seen);
}

TEST_F(QtLayerTest, ATimerTickThatFailsGoesToTheTopLevelHandler) {
    int reported = 0;
    SetUncaughtErrorHandler([&] { ++reported; });
    QtTimer timer([] { RaiseError(kErrInvalidCall, u"frmTray"); });
    timer.Interval(10);
    timer.Enabled(true);
    // Further ticks at 10 ms cannot push the count past 1, as no guarded handler runs after the
    // first error.
    ASSERT_TRUE(Spin([&] { return reported == 1; }, 2000));
    timer.Enabled(false);
}

QList<QSize> Squares(std::initializer_list<int> sides) {
    QList<QSize> result;
    for (int side : sides) {
        result.append(QSize(side, side));
    }
    return result;
}

TEST_F(QtLayerTest, EveryIconOffersEverySizeAPanelOrScaledScreenAsksFor) {
    struct Case {
        const char16_t* Name;
        const char* File;
        QList<QSize> Sizes;
    };
    const QList<QSize> lights = Squares({16, 22, 24, 32, 48, 64});
    QtWindowing windowing(true);
    // One name is in lower case on purpose of the lookup: it must find its icon whatever the case.
    for (const Case& c :
         {Case{u"LIGHT_YELLOW", "light-yellow", lights}, Case{u"LIGHT_RED", "light-red", lights},
          Case{u"light_green", "light-green", lights}, Case{u"LIGHT_AMBER", "light-amber", lights},
          Case{u"A_MAIN", "tarnwell-watch", Squares({16, 22, 24, 32, 48, 64, 128, 256})}}) {
        SCOPED_TRACE(QString::fromUtf16(c.Name).toStdString());
        PictureRef picture = windowing.LoadIconSmall(c.Name);
        ASSERT_NE(picture, nullptr);
        const QIcon& icon = dynamic_cast<const QtPicture&>(*picture).Icon;
        QList<QSize> sizes = icon.availableSizes();
        // Sorted by width because the order in which QIcon lists its sizes is not part of what is
        // tested.
        std::sort(sizes.begin(), sizes.end(),
                  [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
        EXPECT_EQ(sizes, c.Sizes);
        for (const QSize& size : c.Sizes) {
            // Each size is a picture drawn at that size, not another one scaled.
            const QString file = QStringLiteral(":/icons/%1-%2.png")
                                     .arg(QString::fromLatin1(c.File))
                                     .arg(size.width());
            EXPECT_EQ(QImage(file).size(), size) << file.toStdString();
        }
        // At scale 2 a 16 px place gets the 32 px picture.
        EXPECT_EQ(icon.pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
    }
    // An unknown name yields a null picture, not an error.
    EXPECT_EQ(windowing.LoadIconSmall(u"LIGHT_BLUE"), nullptr);
    EXPECT_TRUE(windowing.SetWindowIcon(QtWindowing::kMainWindow, u"A_MAIN"));
    EXPECT_FALSE(windowing.SetWindowIcon(QtWindowing::kMainWindow, u"NONE"));
}

TEST_F(QtLayerTest, TheStateColoursAreYellowRedGreenAndAmberAtEverySize) {
    struct Case {
        const char16_t* Name;
        QRgb Colour;
    };
    for (const Case& c :
         {Case{u"LIGHT_YELLOW", qRgb(0xF5, 0xC5, 0x18)}, Case{u"LIGHT_RED", qRgb(0xE0, 0x25, 0x25)},
          Case{u"LIGHT_GREEN", qRgb(0x2E, 0xB8, 0x3A)},
          Case{u"LIGHT_AMBER", qRgb(0xF0, 0x7D, 0x0A)}}) {
        const QIcon icon = ResourceIcon(c.Name);
        for (const QSize& size : icon.availableSizes()) {
            SCOPED_TRACE(size.width());
            const QImage image = icon.pixmap(size).toImage();
            // Below the highlight, at (9, 10) of 16.
            const QRgb centre = image.pixel(size.width() * 9 / 16, size.height() * 10 / 16);
            // Each channel may differ by 40, which leaves room for shading in the drawing yet
            // keeps the four colours apart.
            EXPECT_NEAR(qRed(centre), qRed(c.Colour), 40);
            EXPECT_NEAR(qGreen(centre), qGreen(c.Colour), 40);
            EXPECT_NEAR(qBlue(centre), qBlue(c.Colour), 40);
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);  // round, on a clear ground
        }
    }
}

TEST_F(QtLayerTest, FormsUnloadOnceThroughTheirWindow) {
    QtWindowing windowing(true);
    int unloaded = 0;
    const WindowHandle window = windowing.RegisterForm([&] { ++unloaded; });
    EXPECT_NE(window, QtWindowing::kMainWindow);
    EXPECT_TRUE(windowing.UnloadForm(window));
    EXPECT_FALSE(windowing.UnloadForm(window));
    // The main window is not a form registered here, so unloading it is refused and the callback
    // count stays at 1.
    EXPECT_FALSE(windowing.UnloadForm(QtWindowing::kMainWindow));
    EXPECT_EQ(unloaded, 1);
}

TEST_F(QtLayerTest, WithoutADisplayTheIconCannotShowAndSaysWhy) {
    QtTrayIcon icon(false);
    icon.TipText(U16(ExpectedTooltip("host", kUnknownStatus)));
    try {
        icon.IconVisible(true);
        FAIL() << "no error";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.Record().Description,
                  u"Нет дисплея: значок в области уведомлений показать негде.");
    }
    // The failed attempt to show the icon must not leave a native one behind.
    EXPECT_EQ(icon.Native(), nullptr);
    EXPECT_NO_THROW(icon.ShowBalloon(U16(ExpectedBalloonText("host")), u"t",
                                     kBalloonInfo));  // no icon: dropped
}

}  // namespace
}  // namespace tw::qt
