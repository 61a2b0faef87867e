// Start-up as a whole: what Main does before and after the command line, and the exit
// status and report the top-level handler gives.

#include <gtest/gtest.h>

#include "startup/Global.h"
#include "startup/modMain.h"
#include "support/CoreTest.h"

namespace tw::test {
namespace {

class MainTest : public CoreTest {
protected:
    int Run(std::vector<std::u16string> args, bool& started) {
        fakes.AppServices->SetArguments(std::move(args));
        return RunMain(started);
    }
};

TEST_F(MainTest, GivesTheMainWindowItsIconBeforeReadingTheCommandLine) {
    bool started = false;
    Run({}, started);
    EXPECT_EQ(fakes.Windowing->CommonControlsInits, 1);
    ASSERT_EQ(fakes.Windowing->WindowIcons.size(), 1u);
    EXPECT_EQ(fakes.Windowing->WindowIcons[0].first, 77);
    EXPECT_EQ(fakes.Windowing->WindowIcons[0].second, u"A_MAIN");
}

TEST_F(MainTest, ExitStatusFollowsHowStartUpEnded) {
    struct Case {
        std::vector<std::u16string> Args;
        bool FailIcmp;
        int Status;
        bool Started;
    };
    const Case cases[] = {
        {{}, false, kExitOk, false},
        {{u"/?"}, false, kExitOk, false},
        {{u"/bogus"}, false, kExitCommandLineError, false},
        {{u"/timeout", u"0", u"/addr", u"h"}, false, kExitCommandLineError, false},
        {{u"/addr", u"h"}, true, kExitEngineFailed, false},
        {{u"/addr", u"h"}, false, kExitOk, true},
    };
    for (const Case& c : cases) {
        ResetProgramGlobals();
        fakes.Icmp->FailCreate = c.FailIcmp;
        bool started = !c.Started;
        EXPECT_EQ(Run(c.Args, started), c.Status) << U8(fakes.AppServices->Text);
        EXPECT_EQ(started, c.Started) << U8(fakes.AppServices->Text);
    }
}

TEST_F(MainTest, UncaughtErrorIsShownWithNumberAndDescriptionAndEndsWithStatus3) {
    // A missing window icon is a support-library failure nothing catches.
    class MissingIcon final : public IWindowing {
    public:
        void InitCommonControls() override {}
        WindowHandle MainWindowHandle() override { return 1; }
        bool SetWindowIcon(WindowHandle, const std::u16string&) override { return false; }
        PictureRef LoadIconSmall(const std::u16string&) override { return nullptr; }
        bool UnloadForm(WindowHandle) override { return false; }
    };
    PlatformPorts ports = fakes.Ports();
    ports.Windowing = std::make_shared<MissingIcon>();
    InstallPlatform(ports);

    bool started = true;
    EXPECT_EQ(Run({u"/addr", u"h"}, started), kExitUncaughtError);
    EXPECT_FALSE(started);
    ASSERT_EQ(fakes.MessageBox->Shown.size(), 1u);
    EXPECT_EQ(fakes.MessageBox->Shown[0].Icon, MessageIcon::Error);
    EXPECT_EQ(fakes.MessageBox->Shown[0].Text,
              u"Ошибка выполнения -20002:\r\n\r\nSupport library: resource not found");
    EXPECT_EQ(gPing, nullptr);  // the command line was never read
}

TEST_F(MainTest, EndAfterAFailedStartReleasesThePingObjectWhileThePlatformIsThere) {
    // No notification area: the form never loads, so it never releases gPing itself.
    fakes.TrayIcon->FailShow = true;
    bool started = true;
    EXPECT_EQ(Run({u"/addr", u"10.0.0.1"}, started), kExitUncaughtError);
    ASSERT_NE(gPing, nullptr);
    EXPECT_EQ(fakes.Icmp->Closed, 0);
    EXPECT_EQ(fakes.Sockets->Cleanups, 0);
    EndProgram();
    EXPECT_EQ(gPing, nullptr);
    // Its handle and the socket library closed through the ports still installed.
    EXPECT_EQ(fakes.Icmp->Closed, 1);
    EXPECT_EQ(fakes.Sockets->Cleanups, 1);
}

}  // namespace
}  // namespace tw::test
