// The tray form seen from outside: the icon, tooltip and balloons it shows, the lines its
// log gets, and what its menu commands open.

#include <gmock/gmock.h>

#include <filesystem>

#include "log/csLog.h"
#include "platform/Utf.h"
#include "startup/Global.h"
#include "startup/modSettings.h"
#include "tray/TrayMenu.h"
#include "tray/TrayTest.h"
#include "tray/frmTray.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Holds for tests that watch the default host; those that watch "gateway" build their own line
// from kGatewayShown.
const std::string kAddressLine = ExpectedAddressLine(kHostShown);
constexpr char kGatewayShown[] = "gateway [192.168.0.1]";

class TrayFormTest : public TrayTest {};

// Four independent switches: the first two suppress balloons, the two ending in Log suppress lines
// in the log. Neither pair affects the other.
struct Flags {
    bool NoOnline = false;
    bool NoOffline = false;
    bool NoOnlineLog = false;
    bool NoOfflineLog = false;
};

// Goes through the program's globals, so the tests call it before Start().
void SetFlags(const Flags& flags) {
    gNoOnline = flags.NoOnline;
    gNoOffline = flags.NoOffline;
    gNoOnlineLog = flags.NoOnlineLog;
    gNoOfflineLog = flags.NoOfflineLog;
}

// Each of the four bits is one flag. For example 5 is 1 + 4, which sets NoOnline and NoOnlineLog
// and leaves both offline flags clear.
std::vector<Flags> EveryFlagCombination() {
    std::vector<Flags> all;
    for (int bits = 0; bits < 16; ++bits) {
        all.push_back({(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0});
    }
    return all;
}

TEST_F(TrayFormTest, LoadShowsTheAddressWithUnknownStatusAndStartsTheFirstPoll) {
    Start();
    EXPECT_EQ(fakes.TrayIcon->Tip, U16(ExpectedTooltip(kHostShown, kUnknownStatus)));
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_YELLOW");
    EXPECT_TRUE(fakes.TrayIcon->Visible);
    EXPECT_EQ(fakes.Timers->Last().Interval, 5000);
    // The icon shows with its tooltip and picture; the first poll starts at the end and
    // keeps the timer off while it is away.
    EXPECT_THAT(Journal(),
                ElementsAre("Timer off", "TipText " + ExpectedTooltip(kHostShown, kUnknownStatus),
                            "TrayIcon LIGHT_YELLOW", "IconVisible on", "Timer on", "Timer off",
                            "Work queued"));
    EXPECT_FALSE(fakes.Timers->Last().Enabled);
    ASSERT_EQ(fakes.Windowing->WindowIcons.size(), 1u);
    EXPECT_EQ(fakes.Windowing->WindowIcons[0].second, u"A_MAIN");
    EXPECT_EQ(fakes.Windowing->WindowIcons[0].first, LoadedfrmTray()->hWnd());
    // Nothing is logged before a result is in; even the address line waits for the first poll.
    EXPECT_THAT(LogLines(), IsEmpty());
}

// Replies is the script for the fake echo and also the number of echoes expected. It is empty for
// a name that does not resolve, since nothing can be sent then.
struct FirstState {
    const char* Name;
    std::u16string Address;
    std::vector<EchoReply> Replies;
    std::u16string Icon;
    std::u16string Tip;
};

const FirstState kFirstStates[] = {
    {"Answering",
     kHostIp,
     {{kIpSuccess, 3, 3'000'000}},
     u"LIGHT_GREEN",
     U16(ExpectedTooltip(kHostShown, ExpectedRttStatus(3, 1)))},
    {"Silent",
     kHostIp,
     {{kIpReqTimedOut, 0, 0}},
     u"LIGHT_RED",
     U16(ExpectedTooltip(kHostShown, ExpectedErrStatus(11010, 1)))},
    {"Unresolved",
     u"nowhere.test",
     {},
     u"LIGHT_YELLOW",
     U16(ExpectedTooltip("nowhere.test", kResolvingStatus))},
};

// Joins the names of the set flags, so 5 becomes "NoOnlineNoOnlineLog". The row without flags
// needs a word of its own, because ChangeRows uses this as the whole test name and GoogleTest
// rejects an empty one.
std::string RowName(const Flags& f) {
    const std::string name =
        std::string(f.NoOnline ? "NoOnline" : "") + (f.NoOffline ? "NoOffline" : "") +
        (f.NoOnlineLog ? "NoOnlineLog" : "") + (f.NoOfflineLog ? "NoOfflineLog" : "");
    return name.empty() ? "NoFlags" : name;
}

// Each row a test of its own, on fresh fakes and a fresh log.
class FirstPollRows : public TrayTest,
                      public ::testing::WithParamInterface<std::tuple<FirstState, Flags>> {};

TEST_P(FirstPollRows, ShowTheStateAndLogItsLineAsTheFlagsSay) {
    const auto& [state, flags] = GetParam();
    SetFlags(flags);
    Start(state.Address);
    FinishFirstPoll(state.Replies);
    EXPECT_EQ(fakes.TrayIcon->Icon, state.Icon);
    EXPECT_EQ(fakes.TrayIcon->Tip, state.Tip);
    std::vector<std::string> lines;
    // The expected icon also tells which of the three states the row is in, and with it which
    // lines to expect.
    if (state.Icon == u"LIGHT_YELLOW") {
        lines = {kUnresolvedLine};  // whatever the flags, and no address line
    } else if (state.Icon == u"LIGHT_GREEN") {
        // The address line comes first and no flag suppresses it; the flag decides only on the
        // state line after it.
        lines = {kAddressLine};
        if (!flags.NoOnlineLog) {
            lines.push_back(kFirstOnlineLine);
        }
    } else {
        lines = {kAddressLine};
        if (!flags.NoOfflineLog) {
            lines.push_back(kOfflineLine);
        }
    }
    EXPECT_EQ(LogLines(), lines);
    EXPECT_THAT(fakes.TrayIcon->Balloons, IsEmpty());  // a first state is no change
    // The timer is running again after every kind of first result, so an unresolved name is tried
    // again at the next tick.
    EXPECT_TRUE(fakes.Timers->Last().Enabled);
    // One echo per scripted reply: one for the answering and the silent host, none for the
    // unresolved name.
    EXPECT_EQ(fakes.Icmp->Sent.size(), state.Replies.size());
}

// Three states with 16 flag sets give 48 tests, with names such as "SilentNoOnlineNoOnlineLog".
INSTANTIATE_TEST_SUITE_P(EachStateWithEachFlag, FirstPollRows,
                         ::testing::Combine(::testing::ValuesIn(kFirstStates),
                                            ::testing::ValuesIn(EveryFlagCombination())),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).Name) +
                                    RowName(std::get<1>(row.param));
                         });

TEST_F(TrayFormTest, ANameResolvingOnlyAtTheThirdPollLogsItsAddressThenAndNoStateLine) {
    Start(u"gateway");
    // No replies are scripted, because a poll that finds no address sends no echo.
    FinishFirstPoll({});
    EXPECT_EQ(fakes.TrayIcon->Tip, U16(ExpectedTooltip("gateway", kResolvingStatus)));
    Poll({});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_YELLOW");
    // Added between two polls, so the next one can succeed only if the name is looked up again.
    fakes.Sockets->Hosts[u"gateway"] = Ipv4(192, 168, 0, 1);
    Poll({Answer(3)});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");
    EXPECT_EQ(fakes.TrayIcon->Tip, U16(ExpectedTooltip(kGatewayShown, ExpectedRttStatus(3, 1))));
    // Two polls failed to resolve the name but it is logged once. Going from unresolved to
    // answering counts as a first state, not as a change, hence the address line without an online
    // line and without a balloon.
    EXPECT_THAT(LogLines(), ElementsAre(kUnresolvedLine, ExpectedAddressLine(kGatewayShown)));
    EXPECT_THAT(fakes.TrayIcon->Balloons, IsEmpty());

    // From then on only changes between answering and silent are reported.
    Poll({Answer(4)});
    // The answer before this one repeats the known state and adds nothing; this silence is the
    // first real change and brings both a line and a balloon.
    Poll({Silence()});
    EXPECT_THAT(LogLines(),
                ElementsAre(kUnresolvedLine, ExpectedAddressLine(kGatewayShown), kOfflineLine));
    ASSERT_EQ(fakes.TrayIcon->Balloons.size(), 1u);
    EXPECT_EQ(fakes.TrayIcon->Balloons[0].Text, U16(ExpectedBalloonText(kGatewayShown)));
}

class ChangeRows : public TrayTest, public ::testing::WithParamInterface<Flags> {};

TEST_P(ChangeRows, AnsweringSilentSilentAnsweringLogsAndNotifiesAsTheFlagsSay) {
    const Flags& flags = GetParam();
    SetFlags(flags);
    Start(u"gateway");
    // Start() has only queued the first poll. The lookup happens when FinishFirstPoll() runs it,
    // so the name can still be added here and no unresolved line appears.
    fakes.Sockets->Hosts[u"gateway"] = Ipv4(192, 168, 0, 1);
    FinishFirstPoll({Answer(3)});
    Poll({Silence()});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_RED");
    // A second silence in a row is no change, so the expectations below have one offline line and
    // one offline balloon.
    Poll({Silence()});
    Poll({Answer(5)});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");
    // Four polls with one try each.
    EXPECT_EQ(fakes.Icmp->Sent.size(), 4u);

    // Lines are expected in the order of the polls. NoOnlineLog governs two of them, the first
    // answer and the return after the silence.
    std::vector<std::string> lines = {ExpectedAddressLine(kGatewayShown)};
    if (!flags.NoOnlineLog) {
        lines.push_back(kFirstOnlineLine);
    }
    if (!flags.NoOfflineLog) {
        lines.push_back(kOfflineLine);
    }
    if (!flags.NoOnlineLog) {
        lines.push_back(kOnlineAgainLine);
    }
    EXPECT_EQ(LogLines(), lines);

    // The first answer brings no balloon, so there are at most two. They are filtered apart from
    // the log: with NoOffline set and NoOfflineLog clear, the offline line is written and its
    // balloon is not shown.
    std::vector<FakeTrayIcon::Balloon> balloons;
    if (!flags.NoOffline) {
        balloons.push_back(
            {U16(ExpectedBalloonText(kGatewayShown)), U16(kOfflineTitle), kBalloonWarning});
    }
    if (!flags.NoOnline) {
        balloons.push_back({U16(ExpectedBalloonText(kGatewayShown, "0 с", kClockShown)),
                            U16(kOnlineTitle), kBalloonInfo});
    }
    EXPECT_EQ(fakes.TrayIcon->Balloons, balloons);
}

INSTANTIATE_TEST_SUITE_P(EachFlagCombination, ChangeRows,
                         ::testing::ValuesIn(EveryFlagCombination()),
                         [](const auto& row) { return RowName(row.param); });

// The tooltip's own test: its text is written out here, elsewhere it comes from
// ExpectedTexts.h.
TEST_F(TrayFormTest, TooltipPutsTheStatusOnASecondLineWithTheTriesUsed) {
    // Up to three tries per poll, so that the count in the tooltip can differ from 1.
    Start(kHostIp, 3);
    FinishFirstPoll({Silence(), Silence(), Answer(7)});
    EXPECT_EQ(fakes.TrayIcon->Tip, u"10.203.1.2\r\nRTT: 7 ms, TR: 3");
    // All three tries fail, and the error shown is that of the last one: 11010 from the silence,
    // not the unreachable host of the first two.
    Poll({{kIpDestHostUnreachable, 0, 0}, {kIpDestHostUnreachable, 0, 0}, Silence()});
    EXPECT_EQ(fakes.TrayIcon->Tip, u"10.203.1.2\r\nErr: 11010, TR: 3");
    // The count of tries starts over with each poll, and a time of 0 ms is an answer like any
    // other, not a failure.
    Poll({Answer(0)});
    EXPECT_EQ(fakes.TrayIcon->Tip, u"10.203.1.2\r\nRTT: 0 ms, TR: 1");
}

TEST_F(TrayFormTest, BalloonIsRequestedBeforeTheIconAndTooltipChangeAndTheTimerComesLast) {
    Start();
    FinishFirstPoll({Answer(3)});
    // Position in the journal after the first poll; Journal(mark) then leaves out what loading and
    // that poll wrote.
    const size_t mark = fakes.Journal->size();
    // The poll is taken apart by hand, script, tick, then finish, so that the journal can be read
    // while the work is still queued.
    fakes.Icmp->Replies = {Silence()};
    fakes.Timers->Tick();
    EXPECT_THAT(Journal(mark), ElementsAre("Timer off", "Work queued"));
    FinishPoll();
    // The order matters when a step fails: the balloon comes first, so if it throws, the icon and
    // tooltip keep the old state and the timer is not switched on again.
    EXPECT_THAT(Journal(mark),
                ElementsAre("Timer off", "Work queued", std::string("ShowBalloon ") + kOfflineTitle,
                            "TrayIcon LIGHT_RED",
                            "TipText " + ExpectedTooltip(kHostShown, ExpectedErrStatus(11010, 1)),
                            "Timer on"));
}

TEST_F(TrayFormTest, TimerStaysOffWhileAPollIsAwaySoPollsNeverOverlap) {
    Start();
    FinishFirstPoll({Answer(3)});
    fakes.Timers->Tick();
    ASSERT_EQ(fakes.BackgroundWork->Pending.size(), 1u);
    EXPECT_FALSE(fakes.Timers->Last().Enabled);
    fakes.Timers->Tick();  // a disabled timer does not tick
    EXPECT_EQ(fakes.BackgroundWork->Pending.size(), 1u);
    FinishPoll();
    EXPECT_TRUE(fakes.Timers->Last().Enabled);
    // Switching the timer off and on keeps its interval.
    EXPECT_EQ(fakes.Timers->Last().Interval, 5000);
}

TEST_F(TrayFormTest, TheMenuStaysUsableWhileAPollIsAway) {
    Start();
    FinishFirstPoll({Answer(3)});
    fakes.Timers->Tick();
    // Clicked between the tick and the result, while the poll's work is still waiting.
    fakes.MenuBinders->Click(kMnuHelp, kMnuHelpAbout);
    EXPECT_EQ(fakes.AppServices->Abouts.size(), 1u);
    FinishPoll();
    EXPECT_TRUE(fakes.Timers->Last().Enabled);
}

TEST_F(TrayFormTest, EveryMenuIndexRunsExactlyItsCommand) {
    struct Case {
        std::u16string Control;
        int16_t Index;
        size_t OpenedFiles;  // shell Execute calls
        size_t OpenedLogs;   // shell ExecuteEx calls
        size_t Abouts;
        bool Unloads;
    };
    // Most rows expect nothing to happen: separators, the help submenu's own item, items that are
    // hidden here and indexes the menu does not have. Index 23 is the exit under mnuContext but
    // does nothing under mnuHelp, so the control counts as well as the index.
    const std::vector<Case> cases = {
        {kMnuContext, 0, 0, 1, 0, false},  {kMnuContext, 1, 1, 0, 0, false},
        {kMnuContext, 10, 0, 0, 0, false}, {kMnuContext, 11, 0, 0, 0, false},
        {kMnuContext, 20, 0, 0, 0, false}, {kMnuContext, 21, 0, 0, 0, false},
        {kMnuContext, 22, 0, 0, 0, false}, {kMnuContext, 2, 0, 0, 0, false},
        {kMnuHelp, 0, 1, 0, 0, false},     {kMnuHelp, 1, 0, 0, 0, false},
        {kMnuHelp, 2, 0, 0, 1, false},     {kMnuHelp, 23, 0, 0, 0, false},
        {kMnuMain, 0, 0, 0, 0, false},     {kMnuContext, 23, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.Control) + " " + std::to_string(c.Index));
        // Each case loads the form anew on the same fakes. Their call lists and the quit count
        // survive the reset, so they are cleared here; otherwise a case would count the calls of
        // those before it.
        ResetProgramGlobals();
        InstallPlatform(fakes.Ports());
        fakes.Shell->Executed.clear();
        fakes.Shell->ExecutedEx.clear();
        fakes.AppServices->Abouts.clear();
        fakes.EventLoop->Quits = 0;
        LogIn(folder).MaxBufferSize(1);
        Start();
        FinishFirstPoll({Answer(1)});

        fakes.MenuBinders->Click(c.Control, c.Index);
        EXPECT_EQ(fakes.Shell->Executed.size(), c.OpenedFiles);
        EXPECT_EQ(fakes.Shell->ExecutedEx.size(), c.OpenedLogs);
        EXPECT_EQ(fakes.AppServices->Abouts.size(), c.Abouts);
        // Only the exit row may leave no form loaded; every other click has to keep it.
        EXPECT_EQ(LoadedfrmTray() == nullptr, c.Unloads);
        EXPECT_EQ(fakes.EventLoop->Quits, c.Unloads ? 1 : 0);
        EXPECT_THAT(fakes.MessageBox->Shown, IsEmpty());
    }
}

TEST_F(TrayFormTest, LogItemsOpenTheLogFileAndTheLogFolder) {
    Start();
    FinishFirstPoll({Answer(1)});
    fakes.MenuBinders->Click(kMnuContext, kMnuContextOpenLog);
    // The file goes through ExecuteEx and the folder through Execute, so each item shows up in a
    // list of its own.
    ASSERT_EQ(fakes.Shell->ExecutedEx.size(), 1u);
    EXPECT_EQ(fakes.Shell->ExecutedEx[0].File, gLog().FileName());
    fakes.MenuBinders->Click(kMnuContext, kMnuContextOpenLogsFolder);
    ASSERT_EQ(fakes.Shell->Executed.size(), 1u);
    EXPECT_EQ(fakes.Shell->Executed[0].File, gLog().Path());
}

TEST_F(TrayFormTest, ContentsOpensTheReadMeBesideTheProgram) {
    Start();
    // No poll has finished yet: the help does not depend on a result.
    fakes.MenuBinders->Click(kMnuHelp, kMnuHelpContents);
    ASSERT_EQ(fakes.Shell->Executed.size(), 1u);
    const FakeShell::Call& call = fakes.Shell->Executed[0];
    EXPECT_EQ(call.Owner, LoadedfrmTray()->hWnd());
    EXPECT_EQ(call.Verb, u"open");
    EXPECT_EQ(call.File, u"/opt/tw/ReadMe.TXT");
    EXPECT_EQ(call.Parameters, u"");
    EXPECT_EQ(call.Directory, u"");
    EXPECT_EQ(call.Show, 10);
    EXPECT_THAT(fakes.MessageBox->Shown, IsEmpty());
}

TEST_F(TrayFormTest, AMissingReadMeShowsTheErrorBoxAndNothingElseChanges) {
    // ShellExecute reports success by a value above 32. So 32 is the last failing value, and zero
    // and negative values fail too.
    for (int32_t failure : {2, 31, 32, 0, -5}) {
        SCOPED_TRACE(failure);
        fakes.MessageBox->Shown.clear();
        ResetProgramGlobals();
        InstallPlatform(fakes.Ports());
        LogIn(folder).MaxBufferSize(1);
        Start();
        FinishFirstPoll({Answer(1)});
        // Set after loading and the first poll, so that the failure meets the menu command alone.
        fakes.Shell->ExecuteResult = failure;
        fakes.MenuBinders->Click(kMnuHelp, kMnuHelpContents);
        ASSERT_EQ(fakes.MessageBox->Shown.size(), 1u);
        EXPECT_EQ(fakes.MessageBox->Shown[0].Text, u"Не удаётся открыть файл ReadMe.TXT");
        EXPECT_EQ(fakes.MessageBox->Shown[0].Icon, MessageIcon::Error);
        EXPECT_NE(LoadedfrmTray(), nullptr);
        EXPECT_TRUE(fakes.Timers->Last().Enabled);
    }
    fakes.MessageBox->Shown.clear();
    // 33 is the smallest value that means success. The form loaded in the loop's last round is
    // still there to take the click.
    fakes.Shell->ExecuteResult = 33;
    fakes.MenuBinders->Click(kMnuHelp, kMnuHelpContents);
    EXPECT_THAT(fakes.MessageBox->Shown, IsEmpty());
}

TEST_F(TrayFormTest, AboutShowsTheProgramWithItsDescriptionAndDedication) {
    Start();
    fakes.MenuBinders->Click(kMnuHelp, kMnuHelpAbout);
    ASSERT_EQ(fakes.AppServices->Abouts.size(), 1u);
    const FakeAppServices::About& about = fakes.AppServices->Abouts[0];
    EXPECT_EQ(about.Owner, LoadedfrmTray()->hWnd());
    EXPECT_EQ(about.App.Title, u"Talvek - Tarnwell watch");
    EXPECT_EQ(about.Picture, nullptr);
    // The description is checked for one word and the dedication for being there at all, so their
    // wording can change without breaking this test.
    EXPECT_NE(about.Description.find(u"ICMP"), std::u16string::npos);
    EXPECT_FALSE(about.Dedication.empty());
    // One-letter texts make the layout visible: title and version on adjoining lines, then the
    // description and the dedication, each after a blank line.
    EXPECT_EQ(AboutText(about.App, u"Д", u"П"),
              u"Talvek - Tarnwell watch\r\nВерсия 1.5.0.38\r\n\r\nД\r\n\r\nП");
}

TEST_F(TrayFormTest, ExitRemovesTheIconEndsThePingAndClosesTheLogWithItsDelimiter) {
    Start();
    FinishFirstPoll({Answer(1)});
    fakes.MenuBinders->Click(kMnuContext, kMnuContextExit);
    EXPECT_FALSE(fakes.TrayIcon->Visible);
    EXPECT_EQ(gPing, nullptr);
    // With no poll away, dropping gPing releases the last hold on the echo handle, so it is closed
    // by the time the click returns.
    EXPECT_EQ(fakes.Icmp->Closed, 1);
    EXPECT_FALSE(fakes.Timers->Last().Enabled);
    EXPECT_FALSE(fakes.MenuBinders->Bindings.back()->Attached);
    EXPECT_EQ(LoadedfrmTray(), nullptr);
    EXPECT_EQ(fakes.EventLoop->Quits, 1);
    // The delimiter is the last line: nothing is logged after the log is closed.
    EXPECT_THAT(LogLines(), ElementsAre(kAddressLine, kFirstOnlineLine, kDelimiterLine));
}

TEST_F(TrayFormTest, ExitDuringAPollEndsAtOnceAndTheLateResultIsDropped) {
    Start();
    FinishFirstPoll({Answer(1)});
    fakes.Icmp->Replies = {Silence()};
    fakes.Timers->Tick();
    // A weak pointer, so the test itself does not keep the form alive. That it has expired after
    // the exit shows that the queued poll does not own the form either.
    std::weak_ptr<frmTray> form = LoadedfrmTray();

    fakes.MenuBinders->Click(kMnuContext, kMnuContextExit);
    EXPECT_EQ(LoadedfrmTray(), nullptr);
    EXPECT_TRUE(form.expired());
    EXPECT_EQ(fakes.Icmp->Closed, 0);  // the poll away still holds its echo handle
    // Taken after the exit, so anything the late result did to the icon, tooltip or timer would
    // show up behind it.
    const size_t mark = fakes.Journal->size();

    // The silent host times out afterwards: the attempt completes on what the poll owns,
    // and its result changes nothing.
    FinishPoll();
    // One echo from the first poll and one from the late one: the work already queued still runs
    // to its end.
    EXPECT_EQ(fakes.Icmp->Sent.size(), 2u);
    EXPECT_THAT(Journal(mark), IsEmpty());
    EXPECT_THAT(fakes.TrayIcon->Balloons, IsEmpty());
    EXPECT_THAT(LogLines(), ElementsAre(kAddressLine, kFirstOnlineLine, kDelimiterLine));
    // The handle goes with the poll that held it, and is closed once.
    EXPECT_EQ(fakes.Icmp->Closed, 1);
}

TEST_F(TrayFormTest, AFailingBalloonEndsThePollThereWithTheTimerOff) {
    Start();
    FinishFirstPoll({Answer(1)});
    // The next poll turns an answering host silent, which is the change that asks for a balloon.
    fakes.TrayIcon->FailBalloon = true;
    fakes.Icmp->Replies = {Silence()};
    fakes.Timers->Tick();
    EXPECT_THROW(FinishPoll(), RuntimeError);  // on to the top-level handler
    // The icon changes after the balloon in the order of steps, so it still shows the old state.
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");
    EXPECT_FALSE(fakes.Timers->Last().Enabled);
    // The offline line is there because the log is written before the balloon is asked for.
    EXPECT_THAT(LogLines(), ElementsAre(kAddressLine, kFirstOnlineLine, kOfflineLine));
}

TEST_F(TrayFormTest, NoNotificationAreaFailsTheLoadAndLeavesNoFormLoaded) {
    fakes.TrayIcon->FailShow = true;
    gAddress = kHostIp;
    // LoadfrmTray() is called directly so that its exception can be caught here, which means the
    // ping it takes has to be set up by hand first.
    gPing = std::make_shared<CPing>();
    ASSERT_TRUE(gPing->Init(kHostIp, 1000, 1));
    EXPECT_THROW(LoadfrmTray(gPing, gSettings), RuntimeError);
    EXPECT_EQ(LoadedfrmTray(), nullptr);
    // The icon is shown before the first poll starts, so a failed load leaves no work behind that
    // would later look for a form.
    EXPECT_THAT(fakes.BackgroundWork->Pending, IsEmpty());
}

}  // namespace
}  // namespace tw::test
