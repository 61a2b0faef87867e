// The link's quality as the tray shows it: the loss line of /Stats, the amber light of a
// degraded host with its own notification and log line, and how that state lives beside
// the offline and online events.

#include <gmock/gmock.h>

#include "log/csLog.h"
#include "platform/Utf.h"
#include "startup/Global.h"
#include "startup/modSettings.h"
#include "tray/TrayTest.h"
#include "tray/frmTray.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kAddressLine = ExpectedAddressLine(kHostShown);
// Balloon titles and text as the tray icon receives them.
const std::u16string kOfflineBalloon = U16(kOfflineTitle);
const std::u16string kOnlineBalloon = U16(kOnlineTitle);
const std::u16string kDegradedBalloon = U16(kDegradedTitle);
const std::u16string kNormalBalloon = U16(kNormalAgainTitle);
const std::u16string kAddressText = U16(ExpectedBalloonText(kHostShown));

class QualityTrayTest : public TrayTest {
protected:
    std::vector<std::u16string> BalloonTitles() const {
        std::vector<std::u16string> titles;
        for (const auto& balloon : fakes.TrayIcon->Balloons) {
            titles.push_back(balloon.Title);
        }
        return titles;
    }
    // The third line of the tooltip, or "" when there is none.
    std::string LossLineShown() const {
        const std::string tip = U8(fakes.TrayIcon->Tip);
        const size_t first = tip.find("\r\n");
        const size_t second = first == std::string::npos ? first : tip.find("\r\n", first + 2);
        return second == std::string::npos ? "" : tip.substr(second + 2);
    }
};

TEST_F(QualityTrayTest, WithoutTheNewKeysASlowLossyHostLooksAsBefore) {
    Start();
    FinishFirstPoll({Answer(5000)});
    Poll({Answer(5000)});
    Poll({Silence()});
    Poll({Answer(9000)});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");
    EXPECT_EQ(U8(fakes.TrayIcon->Tip), ExpectedTooltip(kHostShown, ExpectedRttStatus(9000, 1)));
    EXPECT_THAT(LogLines(),
                ElementsAre(kAddressLine, kFirstOnlineLine, kOfflineLine, kOnlineAgainLine));
    EXPECT_THAT(BalloonTitles(), ElementsAre(kOfflineBalloon, kOnlineBalloon));
}

// The three-line tooltip's own test: its text is written out here.
TEST_F(QualityTrayTest, StatsPutTheLossAndRoundTripsOnAThirdLine) {
    gStats = true;
    Start();
    EXPECT_EQ(U8(fakes.TrayIcon->Tip), "10.203.1.2\r\nНеизвестно\r\nПотери: нет данных");
    FinishFirstPoll({Answer(3)});
    EXPECT_EQ(U8(fakes.TrayIcon->Tip),
              "10.203.1.2\r\nRTT: 3 ms, TR: 1\r\nПотери: 0% из 1, 3/3/3 мс");
    Poll({Silence()});
    EXPECT_EQ(U8(fakes.TrayIcon->Tip),
              "10.203.1.2\r\nErr: 11010, TR: 1\r\nПотери: 50% из 2, 3/3/3 мс");
    Poll({Answer(9)});
    Poll({Answer(4)});
    EXPECT_EQ(LossLineShown(), ExpectedLossLine(25, 4, 3, 5, 9));
    // /Stats alone never turns the light amber, and adds no event.
    for (int i = 0; i < 30; ++i) {
        Poll({Answer(20000)});
    }
    EXPECT_EQ(LossLineShown(), ExpectedLossLine(0, 20, 20000, 20000, 20000));
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");
    EXPECT_THAT(LogLines(),
                ElementsAre(kAddressLine, kFirstOnlineLine, kOfflineLine, kOnlineAgainLine));
}

TEST_F(QualityTrayTest, PollsThatCouldNotResolveAreNotCounted) {
    gStats = true;
    Start(u"gateway");
    FinishFirstPoll({});
    EXPECT_EQ(U8(fakes.TrayIcon->Tip), ExpectedTooltip("gateway", kResolvingStatus, kNoLossData));
    Poll({});
    fakes.Sockets->Hosts[u"gateway"] = Ipv4(192, 168, 0, 1);
    Poll({Answer(4)});
    EXPECT_EQ(LossLineShown(), ExpectedLossLine(0, 1, 4, 4, 4));
}

TEST_F(QualityTrayTest, APollDroppedAcrossASleepIsNotCounted) {
    gStats = true;
    Start();
    FinishFirstPoll({Answer(3)});
    PollAcrossASleep();
    EXPECT_EQ(LossLineShown(), ExpectedLossLine(0, 1, 3, 3, 3));
    // The poll after settling counts.
    FakeTimers::State& early = *fakes.Timers->Created[fakes.Timers->Created.size() - 2];
    ASSERT_TRUE(early.Enabled);
    fakes.Icmp->Replies = {Answer(6)};
    early.Tick();
    FinishPoll();
    EXPECT_EQ(LossLineShown(), ExpectedLossLine(0, 2, 3, 5, 6));
}

struct SlowFlags {
    const char* Name;
    bool NoSlow;
    bool NoSlowLog;
};

class SlowRows : public QualityTrayTest, public ::testing::WithParamInterface<SlowFlags> {};

TEST_P(SlowRows, ASlowSpellTurnsAmberAndBackWithOneEventEachAsTheFlagsSay) {
    gSlow = 100;
    gNoSlow = GetParam().NoSlow;
    gNoSlowLog = GetParam().NoSlowLog;
    Start();
    FinishFirstPoll({Answer(3)});
    Poll({Answer(500)});  // the median of 3 and 500 is 3
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");
    const size_t mark = fakes.Journal->size();
    Poll({Answer(500)});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_AMBER");
    EXPECT_EQ(U8(fakes.TrayIcon->Tip), ExpectedTooltip(kHostShown, ExpectedRttStatus(500, 1)));
    // The event comes before the icon and tooltip change, as the others do.
    std::vector<std::string> shown = {
        "TrayIcon LIGHT_AMBER",
        "TipText " + ExpectedTooltip(kHostShown, ExpectedRttStatus(500, 1))};
    if (!GetParam().NoSlow) {
        shown.insert(shown.begin(), std::string("ShowBalloon ") + kDegradedTitle);
    }
    std::vector<std::string> journal;
    for (const std::string& entry : Journal(mark)) {
        if (!entry.starts_with("Timer") && !entry.starts_with("Work")) {
            journal.push_back(entry);
        }
    }
    EXPECT_EQ(journal, shown);
    for (int i = 0; i < 5; ++i) {
        Poll({Answer(90)});  // under /Slow but not four fifths of it: still amber
    }
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_AMBER");
    Poll({Answer(80)});
    Poll({Answer(80)});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_AMBER");
    Poll({Answer(80)});  // three of five at 80
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");
    Poll({Answer(3)});

    std::vector<std::string> lines = {kAddressLine, kFirstOnlineLine};
    if (!GetParam().NoSlowLog) {
        lines.push_back(kDegradedLine);
        lines.push_back(kNormalAgainLine);
    }
    EXPECT_EQ(LogLines(), lines);
    std::vector<FakeTrayIcon::Balloon> balloons;
    if (!GetParam().NoSlow) {
        balloons = {{kAddressText, kDegradedBalloon, kBalloonWarning},
                    {kAddressText, kNormalBalloon, kBalloonInfo}};
    }
    EXPECT_EQ(fakes.TrayIcon->Balloons, balloons);
}

INSTANTIATE_TEST_SUITE_P(EachFlag, SlowRows,
                         ::testing::Values(SlowFlags{"NoFlags", false, false},
                                           SlowFlags{"NoSlow", true, false},
                                           SlowFlags{"NoSlowLog", false, true},
                                           SlowFlags{"NoSlowNoSlowLog", true, true}),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST_F(QualityTrayTest, TheSmallestThresholdsStillTurnTheLightAmber) {
    const struct {
        int32_t Slow, Loss;
        std::vector<EchoReply> Second, Third;
    } rows[] = {{1, 0, {Answer(2)}, {Answer(2)}}, {0, 1, {Silence()}, {Answer(2)}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "/Slow " << row.Slow << " /Loss " << row.Loss);
        ResetProgramGlobals();
        ResetTrayForm();
        gSlow = row.Slow;
        gLoss = row.Loss;
        Start();
        FinishFirstPoll({Answer(2)});
        Poll(row.Second);
        Poll(row.Third);
        EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_AMBER");
    }
}

TEST_F(QualityTrayTest, TheOnlineAndOfflineFlagsLeaveTheDegradedEventsAlone) {
    gSlow = 100;
    gNoOnline = gNoOffline = gNoOnlineLog = gNoOfflineLog = true;
    Start();
    FinishFirstPoll({Answer(3)});
    Poll({Answer(500)});
    Poll({Answer(500)});
    EXPECT_THAT(BalloonTitles(), ElementsAre(kDegradedBalloon));
    EXPECT_THAT(LogLines(), ElementsAre(kAddressLine, kDegradedLine));
}

TEST_F(QualityTrayTest, ASilentHostIsRedWhateverItWasAndComesBackWithTheOnlineEventOnly) {
    gSlow = 100;
    Start();
    FinishFirstPoll({Answer(500)});
    // Degraded from the first poll: its state line, and no event.
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_AMBER");
    EXPECT_THAT(LogLines(), ElementsAre(kAddressLine, kFirstOnlineLine, kDegradedLine));
    EXPECT_THAT(fakes.TrayIcon->Balloons, IsEmpty());

    Poll({Silence()});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_RED");
    Poll({Answer(500)});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_AMBER");
    EXPECT_THAT(BalloonTitles(), ElementsAre(kOfflineBalloon, kOnlineBalloon));
    EXPECT_THAT(LogLines(), ElementsAre(kAddressLine, kFirstOnlineLine, kDegradedLine, kOfflineLine,
                                        kOnlineAgainLine));
    // Well again while answering: its own event.
    for (int i = 0; i < 3; ++i) {
        Poll({Answer(10)});
    }
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");
    EXPECT_EQ(BalloonTitles().back(), kNormalBalloon);
    EXPECT_EQ(LogLines().back(), kNormalAgainLine);
}

TEST_F(QualityTrayTest, ALossyHostIsAmberWhileAnsweringAndRedWhenSilent) {
    gLoss = 30;
    Start();
    FinishFirstPoll({Answer(3)});
    Poll({Answer(3)});
    Poll({Answer(3)});
    Poll({Answer(3)});
    // 1 lost of 5 is 20 %: an answer after it is still green.
    Poll({Silence()});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_RED");
    Poll({Answer(3)});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");
    // 2 lost of 7 is 28.6 %: still not degraded.
    Poll({Silence()});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_RED");
    Poll({Answer(3)});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");  // 2 of 8, 25 %
    // 3 of 9 (33 %) while silent makes it degraded, which shows when the host answers;
    // at 3 of 10 (30 %) it stays so.
    Poll({Silence()});
    Poll({Answer(3)});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_AMBER");
    // Red to amber is the online event alone.
    EXPECT_EQ(BalloonTitles().back(), kOnlineBalloon);
    const size_t balloons = fakes.TrayIcon->Balloons.size();
    Poll({Answer(3)});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_AMBER");
    EXPECT_EQ(fakes.TrayIcon->Balloons.size(), balloons);
}

}  // namespace
}  // namespace tw::test
