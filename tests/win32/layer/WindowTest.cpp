// The hidden window and what runs on it: timers, workers, the tray icon, form unloading.
// Needs a display (the stage runs it under Xvfb).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "MessagePump.h"
#include "platform/ErrorRecord.h"
#include "platform/win32/HiddenWindow.h"
#include "platform/win32/Win32BackgroundWork.h"
#include "platform/win32/Win32EventLoop.h"
#include "platform/win32/Win32Picture.h"
#include "platform/win32/Win32Shell.h"
#include "platform/win32/Win32Timer.h"
#include "platform/win32/Win32TrayIcon.h"
#include "platform/win32/Win32Windowing.h"
#include "support/ExpectedTexts.h"

namespace tw::win32 {
namespace {

using namespace tw::test;

class WindowTest : public ::testing::Test {
protected:
    std::shared_ptr<HiddenWindow> window = std::make_shared<HiddenWindow>();
};

TEST_F(WindowTest, HiddenWindowIsATopLevelWindowThatIsNeverShown) {
    ASSERT_NE(window->Handle(), nullptr);
    EXPECT_EQ(GetParent(window->Handle()), nullptr);
    // Broadcasts such as TaskbarCreated reach only top-level windows, so the parent has to be the
    // desktop; a message-only window would not hear them.
    EXPECT_EQ(GetAncestor(window->Handle(), GA_PARENT), GetDesktopWindow());
    EXPECT_FALSE(IsWindowVisible(window->Handle()));
}

TEST_F(WindowTest, WorkRunsOffTheUiThreadAndItsContinuationOnIt) {
    Win32BackgroundWork work(window);
    const DWORD ui = GetCurrentThreadId();
    // Atomic because the worker thread writes it. The two variables below are plain, as the
    // continuation is expected on this thread, inside PumpUntil.
    std::atomic<DWORD> worker{0};
    DWORD continuation = 0;
    bool done = false;
    work.Run([&] { worker = GetCurrentThreadId(); },
             [&] {
                 continuation = GetCurrentThreadId();
                 done = true;
             });
    PumpUntil([&] { return done; }, std::chrono::seconds(5));
    ASSERT_TRUE(done);
    EXPECT_NE(worker.load(), ui);
    EXPECT_EQ(continuation, ui);
}

TEST_F(WindowTest, UiThreadAnswersWhileWorkWaits) {
    Win32BackgroundWork work(window);
    std::atomic<bool> release{false};
    bool done = false;
    work.Run(
        [&] {
            // Holds the worker until the test lets it go, so the work is surely unfinished during
            // the checks below.
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        },
        [&] { done = true; });
    // The UI thread is free: a message sent now is handled at once.
    bool answered = false;
    window->On(WM_APP + 40, [&](WPARAM, LPARAM) -> LRESULT {
        answered = true;
        return 0;
    });
    // A message sent to a window of the same thread calls its handler directly, so the flag is set
    // by the time this returns.
    SendMessageW(window->Handle(), WM_APP + 40, 0, 0);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(done);
    // Must come before the pumping: the worker waits for this flag, and the continuation waits for
    // the worker.
    release = true;
    PumpUntil([&] { return done; }, std::chrono::seconds(5));
    EXPECT_TRUE(done);
}

// Has the signature of PostMessageW, so that Win32BackgroundWork can take it in place of the real
// call and see each post fail.
BOOL WINAPI RefusingPost(HWND, UINT, WPARAM, LPARAM) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);  // what a full queue answers
    return FALSE;
}

TEST_F(WindowTest, ContinuationTheQueueRefusesStillRunsOnTheUiThread) {
    Win32BackgroundWork work(window, RefusingPost);
    const DWORD ui = GetCurrentThreadId();
    std::vector<DWORD> ran;
    for (int i = 0; i < 3; ++i) {
        // The list has no lock; that is right only if the continuations all run on the UI thread,
        // which the comparison below checks.
        work.Run([] {}, [&] { ran.push_back(GetCurrentThreadId()); });
    }
    PumpUntil([&] { return ran.size() == 3; }, std::chrono::seconds(5));
    EXPECT_EQ(ran, (std::vector<DWORD>{ui, ui, ui}));
}

TEST_F(WindowTest, AnErrorOfAHandlerEndsTheLoopAndIsRaisedThere) {
    Win32BackgroundWork work(window);
    // The error is raised in a continuation, while the loop is handling messages, and has to come
    // out of Run with its number and source intact.
    work.Run([] {}, [] { RaiseError(kErrSubscriptOutOfRange, u"frmTray"); });
    try {
        Win32EventLoop::Run(*window);
        FAIL() << "the loop ended without the error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Record().Number, kErrSubscriptOutOfRange);
        EXPECT_EQ(e.Record().Source, u"frmTray");
    }
}

TEST_F(WindowTest, QuitEndsTheLoop) {
    Win32EventLoop loop;
    Win32BackgroundWork work(window);
    bool quit = false;
    work.Run([] {},
             [&] {
                 // Set before Quit, so a loop that ended for some other reason can be told from
                 // one that was asked to end.
                 quit = true;
                 loop.Quit();
             });
    Win32EventLoop::Run(*window);  // a loop that never ends fails on the run's time-out
    EXPECT_TRUE(quit) << "the loop ended before anything asked it to";
}

TEST_F(WindowTest, TimerTicksUntilDisabledAndADisabledTimerNeverTicks) {
    Win32TimerFactory timers(window);
    int ticks = 0;
    // Declared before it is assigned because the callback refers to the variable to switch its own
    // timer off. The callback cannot run before the timer is enabled further down.
    std::unique_ptr<ITimer> timer;
    timer = timers.CreateTimer([&] {
        ++ticks;
        timer->Enabled(false);
    });
    int otherTicks = 0;
    std::unique_ptr<ITimer> idle = timers.CreateTimer([&] { ++otherTicks; });
    idle->Interval(20);
    EXPECT_FALSE(idle->Enabled());
    timer->Interval(30);
    timer->Enabled(true);
    EXPECT_TRUE(timer->Enabled());
    // The condition never holds, so the pumping lasts the full 400 ms. At 30 ms that is time for
    // about thirteen ticks, so a count of one shows that disabling from inside the callback works.
    PumpUntil([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer->Enabled());
    // The idle timer had an interval but was never enabled; setting the interval alone must not
    // start it.
    EXPECT_EQ(otherTicks, 0);
}

// Whether the notification area holds the icon of `window` with id 1.
bool IconPresent(HWND window) {
    NOTIFYICONDATAW record{};
    record.cbSize = sizeof record;
    record.hWnd = window;
    record.uID = 1;
    // With no flags the modify changes nothing, and its result tells whether the icon exists.
    record.uFlags = 0;
    return Shell_NotifyIconW(NIM_MODIFY, &record) != 0;
}

TEST_F(WindowTest, TrayIconIsAddedAgainWhenTheTaskbarIsCreatedAnew) {
    Win32Windowing windowing(window);
    auto icon = std::make_unique<Win32TrayIcon>(window);
    icon->TipText(U16(ExpectedTooltip("10.203.1.2", kUnknownStatus)));
    icon->TrayIcon(windowing.LoadIconSmall(u"LIGHT_YELLOW"));
    icon->IconVisible(true);
    ASSERT_TRUE(IconPresent(window->Handle()));

    // Explorer restarted: the new notification area knows nothing of the icon.
    NOTIFYICONDATAW record{};
    record.cbSize = sizeof record;
    record.hWnd = window->Handle();
    record.uID = 1;
    // Deleted directly and not through the icon object, which therefore still counts itself as
    // shown.
    Shell_NotifyIconW(NIM_DELETE, &record);
    ASSERT_FALSE(IconPresent(window->Handle()));
    // Handled before SendMessageW returns, so the icon can be looked for at once without pumping
    // messages.
    SendMessageW(window->Handle(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(IconPresent(window->Handle()));

    icon->ShowBalloon(U16(ExpectedBalloonText("10.203.1.2")), U16(kOfflineTitle), 2);
    icon->IconVisible(false);
    EXPECT_FALSE(IconPresent(window->Handle()));
    // Hidden: a new taskbar does not bring it back.
    SendMessageW(window->Handle(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_FALSE(IconPresent(window->Handle()));
}

TEST_F(WindowTest, TrayIconLeavesTheNotificationAreaWhenItEnds) {
    auto icon = std::make_unique<Win32TrayIcon>(window);
    icon->IconVisible(true);
    ASSERT_TRUE(IconPresent(window->Handle()));
    // Destroyed while the window still exists, without hiding it first: the destructor itself has
    // to take the icon out of the area.
    icon.reset();
    EXPECT_FALSE(IconPresent(window->Handle()));
}

TEST_F(WindowTest, WindowIconAndSmallPicturesComeFromTheResources) {
    Win32Windowing windowing(window);
    const WindowHandle main = windowing.MainWindowHandle();
    EXPECT_EQ(reinterpret_cast<HWND>(main), window->Handle());
    ASSERT_TRUE(windowing.SetWindowIcon(main, u"A_MAIN"));
    // One call of SetWindowIcon must provide both sizes, so each is asked for separately.
    EXPECT_NE(SendMessageW(window->Handle(), WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageW(window->Handle(), WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_FALSE(windowing.SetWindowIcon(main, u"NO_SUCH_ICON"));

    PictureRef red = windowing.LoadIconSmall(u"LIGHT_RED");
    ASSERT_NE(red, nullptr);
    EXPECT_NE(IconOf(red, 16), nullptr);
    // An unknown name gives a null picture here and false from SetWindowIcon above, not an error.
    EXPECT_EQ(windowing.LoadIconSmall(u"NO_SUCH_ICON"), nullptr);
}

TEST_F(WindowTest, UnloadingTheFormRunsItsUnloadOnce) {
    Win32Windowing windowing(window);
    int unloads = 0;
    const WindowHandle form = windowing.RegisterForm([&] { ++unloads; });
    // A handle that was never given out is refused and leaves the registered form alone, so the
    // next call still succeeds.
    EXPECT_FALSE(windowing.UnloadForm(form + 1));
    EXPECT_TRUE(windowing.UnloadForm(form));
    // The form left the register with its first unload, so a second request finds nothing and its
    // callback does not run again.
    EXPECT_FALSE(windowing.UnloadForm(form));
    EXPECT_EQ(unloads, 1);
}

TEST_F(WindowTest, AskingTheWindowToCloseUnloadsTheForm) {
    Win32Windowing windowing(window);
    int unloads = 0;
    windowing.RegisterForm([&] { ++unloads; });
    SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(unloads, 1);
    // The default answer to WM_CLOSE destroys the window. It must survive here, since timers,
    // workers and the tray icon depend on it.
    EXPECT_TRUE(IsWindow(window->Handle()));
}

TEST_F(WindowTest, TheEndOfTheSessionUnloadsTheFormAndAnEndThatWasCancelledDoesNot) {
    Win32Windowing windowing(window);
    int unloads = 0;
    windowing.RegisterForm([&] { ++unloads; });
    // FALSE in wParam means that the session goes on after all. The form must stay registered, so
    // that the real end, sent next, can still unload it.
    SendMessageW(window->Handle(), WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(unloads, 0);
    SendMessageW(window->Handle(), WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(unloads, 1);
}

TEST(Shell, OpeningAMissingFileFailsWithFileNotFoundAndNoDialog) {
    Win32Shell shell;
    ShellExecuteInfo info;
    // With the class flag the handler is taken from Class, here .txt, and not from the .log
    // extension. The no-UI flag leaves the result as the only report of a failure.
    info.Mask = kSeeMaskClassName | kSeeMaskNoCloseProcess | kSeeMaskFlagNoUi;
    info.Verb = u"open";
    info.File = u"C:\\no such folder\\нет.v2.log";
    info.Class = u".txt";
    const ShellExecuteOutcome outcome = shell.ExecuteEx(info);
    EXPECT_FALSE(outcome.Succeeded);
    EXPECT_EQ(outcome.InstApp, kSeErrPathNotFound);
    // Only the file is missing now, as the root folder exists, so the code changes from path not
    // found to file not found.
    info.File = u"C:\\нет.v2.log";
    EXPECT_EQ(shell.ExecuteEx(info).InstApp, kSeErrFileNotFound);
    // The simpler call returns its code directly, and a missing folder must give the same one as
    // above.
    EXPECT_EQ(shell.Execute(0, u"open", u"C:\\нет\\ReadMe.TXT", u"", u"", kSwShowDefault),
              kSeErrPathNotFound);
}

}  // namespace
}  // namespace tw::win32
