// The link's quality as the tray shows it: the loss line of /Stats, the amber light of a
// degraded host with its own notification and log line, and how that state lives beside
// the offline and online events.

#include <gmock/gmock.h>

#include <algorithm>
#include <iterator>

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

// Heads the log in the tests below that compare it whole, even with the online and offline lines
// switched off.
const std::string kAddressLine = ExpectedAddressLine(kHostShown);
// Balloon titles and text as the tray icon receives them.
const std::u16string kOfflineBalloon = U16(kOfflineTitle);
const std::u16string kOnlineBalloon = U16(kOnlineTitle);
const std::u16string kDegradedBalloon = U16(kDegradedTitle);
const std::u16string kNormalBalloon = U16(kNormalAgainTitle);
// Balloon text for a change with no outage to tell of. After an outage the text also carries its
// length and starting time, so it can't be compared with this one.
const std::u16string kAddressText = U16(ExpectedBalloonText(kHostShown));

// Reads back from the fake tray icon what the program handed it, so the tests compare what is
// shown and not the program's inner state.
class QualityTrayTest : public TrayTest {
protected:
    // Titles of the balloons since the fake was made, in the order shown. Text and picture kind
    // are dropped, so tests that care about those compare Balloons itself.
    std::vector<std::u16string> BalloonTitles() const {
        std::vector<std::u16string> titles;
        for (const auto& balloon : fakes.TrayIcon->Balloons) {
            titles.push_back(balloon.Title);
        }
        return titles;
    }
    // The third line of the tooltip, or "" when there is none.
    std::string LossLineShown() const {
        // Looks for the second line break. The search resumes at first + 2 to step over the "\r\n"
        // already found, and a missing first break passes npos on, so a tooltip of one or two
        // lines gives "".
        const std::string tip = U8(fakes.TrayIcon->Tip);
        const size_t first = tip.find("\r\n");
        const size_t second = first == std::string::npos ? first : tip.find("\r\n", first + 2);
        return second == std::string::npos ? "" : tip.substr(second + 2);
    }
};

TEST_F(QualityTrayTest, WithoutTheQualityKeysASlowLossyHostIsOnlyGreenOrRed) {
    Start();
    // The first answer writes its state line to the log but raises no balloon, which is why the
    // test expects four log lines and only two balloons.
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
    // Settings go in before Start(), so that even the first tooltip, shown before a poll has
    // finished, has the third line with its "no data" text.
    gSettings.Stats = true;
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
    // Replies so far are 3, lost, 9 and 4. One lost of 4 is 25 %; the times run over the three
    // answers only: least 3, mean 16 / 3 shown as 5, greatest 9.
    EXPECT_EQ(LossLineShown(), ExpectedLossLine(25, 4, 3, 5, 9));
    // /Stats alone never turns the light amber, and adds no event.
    for (int i = 0; i < 30; ++i) {
        Poll({Answer(20000)});
    }
    // 34 polls have been made but the line counts 20, so only the latest 20 are kept. The 30 polls
    // of the loop are enough to push out the lost one and the three quick answers before them.
    EXPECT_EQ(LossLineShown(), ExpectedLossLine(0, 20, 20000, 20000, 20000));
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");
    EXPECT_THAT(LogLines(),
                ElementsAre(kAddressLine, kFirstOnlineLine, kOfflineLine, kOnlineAgainLine));
}

TEST_F(QualityTrayTest, PollsThatCouldNotResolveAreNotCounted) {
    gSettings.Stats = true;
    // The fake resolver doesn't know "gateway" yet, so the first two polls have no address to ping
    // and get empty reply lists.
    Start(u"gateway");
    FinishFirstPoll({});
    EXPECT_EQ(U8(fakes.TrayIcon->Tip), ExpectedTooltip("gateway", kResolvingStatus, kNoLossData));
    Poll({});
    fakes.Sockets->Hosts[u"gateway"] = Ipv4(192, 168, 0, 1);
    Poll({Answer(4)});
    // One poll of one, not one of three: the two polls that failed to resolve count neither as
    // lost nor as answered.
    EXPECT_EQ(LossLineShown(), ExpectedLossLine(0, 1, 4, 4, 4));
}

TEST_F(QualityTrayTest, APollDroppedAcrossASleepIsNotCounted) {
    gSettings.Stats = true;
    Start();
    FinishFirstPoll({Answer(3)});
    PollAcrossASleep();
    // Still one poll: the one that spanned the sleep adds no loss and no time.
    EXPECT_EQ(LossLineShown(), ExpectedLossLine(0, 1, 3, 3, 3));
    // The poll after settling counts.
    FakeTimers::State& early = *fakes.Timers->Created[fakes.Timers->Created.size() - 2];
    // The timer is picked by its place, second from the end of those created, so a change in the
    // order of creation would pick another. This check stops the test if the one picked isn't
    // armed.
    ASSERT_TRUE(early.Enabled);
    fakes.Icmp->Replies = {Answer(6)};
    early.Tick();
    FinishPoll();
    // The mean of 3 and 6 is 4.5 and is shown as 5, so it is rounded and not cut off.
    EXPECT_EQ(LossLineShown(), ExpectedLossLine(0, 2, 3, 5, 6));
}

struct SlowFlags {
    // Becomes the suffix of the test's name, so it must be unique among the rows and hold only
    // characters GoogleTest accepts there.
    const char* Name;
    bool NoSlow;
    bool NoSlowLog;
};

class SlowRows : public QualityTrayTest, public ::testing::WithParamInterface<SlowFlags> {};

// The flags silence the balloon and the log line separately. The light and the tooltip must go
// through the same steps in all four rows.
TEST_P(SlowRows, ASlowSpellTurnsAmberAndBackWithOneEventEachAsTheFlagsSay) {
    gSettings.Slow = 100;
    gSettings.NoSlow = GetParam().NoSlow;
    gSettings.NoSlowLog = GetParam().NoSlowLog;
    Start();
    FinishFirstPoll({Answer(3)});
    Poll({Answer(500)});  // the median of 3 and 500 is 3
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");
    // Marks the end of the journal so far, so that only what the next poll does is compared.
    const size_t mark = fakes.Journal->size();
    // The answers are now 3, 500 and 500. Their median is 500, over the 100 of /Slow, so this poll
    // starts the spell.
    Poll({Answer(500)});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_AMBER");
    EXPECT_EQ(U8(fakes.TrayIcon->Tip), ExpectedTooltip(kHostShown, ExpectedRttStatus(500, 1)));
    // The event comes before the icon and tooltip change, as the others do.
    std::vector<std::string> shown = {
        "TrayIcon LIGHT_AMBER",
        "TipText " + ExpectedTooltip(kHostShown, ExpectedRttStatus(500, 1))};
    // Put at the front because the comparison also checks order: the balloon is asked for before
    // the icon and the tooltip change.
    if (!GetParam().NoSlow) {
        shown.insert(shown.begin(), std::string("ShowBalloon ") + kDegradedTitle);
    }
    std::vector<std::string> journal;
    for (const std::string& entry : Journal(mark)) {
        // Timer and background work entries belong to the polling itself, and their number and
        // place don't matter here.
        if (!entry.starts_with("Timer") && !entry.starts_with("Work")) {
            journal.push_back(entry);
        }
    }
    EXPECT_EQ(journal, shown);
    // The median is taken over the last five answers, so five polls at 90 push out the 3 and both
    // 500s. A median of 90 is under the limit of 100 but over 80, and the gap keeps the light from
    // flickering near the limit.
    for (int i = 0; i < 5; ++i) {
        Poll({Answer(90)});  // under /Slow but not four fifths of it: still amber
    }
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_AMBER");
    // After these two the last five are 90, 90, 90, 80, 80 and the median is still 90. The next
    // poll makes it 80, and reaching exactly four fifths is enough to end the spell.
    Poll({Answer(80)});
    Poll({Answer(80)});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_AMBER");
    Poll({Answer(80)});  // three of five at 80
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_GREEN");
    Poll({Answer(3)});

    std::vector<std::string> lines = {kAddressLine, kFirstOnlineLine};
    // Both lines go together: /NoSlowLog drops the end of a spell as well as its start, and leaves
    // the address and online lines in place.
    if (!GetParam().NoSlowLog) {
        lines.push_back(kDegradedLine);
        lines.push_back(kNormalAgainLine);
    }
    EXPECT_EQ(LogLines(), lines);
    // Stays empty with NoSlow set. The first answer shows no balloon and no poll here is lost, so
    // nothing else could raise one.
    std::vector<FakeTrayIcon::Balloon> balloons;
    if (!GetParam().NoSlow) {
        balloons = {{kAddressText, kDegradedBalloon, kBalloonDegraded},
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
        // A zero switches that threshold off, so each row tests one of them by itself. In the
        // second row one lost of three is 33 %, well over the 1 % asked for, and the last answer
        // lets the amber show instead of red.
        int32_t Slow, Loss;
        std::vector<EchoReply> Second, Third;
    } rows[] = {{1, 0, {Answer(2)}, {Answer(2)}}, {0, 1, {Silence()}, {Answer(2)}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "/Slow " << row.Slow << " /Loss " << row.Loss);
        // Both rows run in one test body, so the program is put back to its starting state first;
        // the row's settings go in after the reset and before Start().
        ResetProgramGlobals();
        ResetTrayForm();
        gSettings.Slow = row.Slow;
        gSettings.Loss = row.Loss;
        Start();
        FinishFirstPoll({Answer(2)});
        Poll(row.Second);
        Poll(row.Third);
        EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_AMBER");
    }
}

TEST_F(QualityTrayTest, TheOnlineAndOfflineFlagsLeaveTheDegradedEventsAlone) {
    gSettings.Slow = 100;
    gNoOnline = gNoOffline = gNoOnlineLog = gNoOfflineLog = true;
    Start();
    FinishFirstPoll({Answer(3)});
    Poll({Answer(500)});
    Poll({Answer(500)});
    EXPECT_THAT(BalloonTitles(), ElementsAre(kDegradedBalloon));
    // The first online line is missing too: the online log flag covers the state line of the first
    // poll as well as later events.
    EXPECT_THAT(LogLines(), ElementsAre(kAddressLine, kDegradedLine));
}

TEST_F(QualityTrayTest, ASilentHostIsRedWhateverItWasAndComesBackWithTheOnlineEventOnly) {
    gSettings.Slow = 100;
    Start();
    FinishFirstPoll({Answer(500)});
    // Degraded from the first poll: its state line, and no event.
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_AMBER");
    EXPECT_THAT(LogLines(), ElementsAre(kAddressLine, kFirstOnlineLine, kDegradedLine));
    EXPECT_THAT(fakes.TrayIcon->Balloons, IsEmpty());

    Poll({Silence()});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_RED");
    Poll({Answer(500)});
    // The spell that began with the first poll is still open after the silence. The way back
    // therefore brings only the online event, and no second degraded line.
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
    // The slow threshold is left alone, so loss by itself decides between green and amber here.
    gSettings.Loss = 30;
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
    // Counted just before the answer, so that the checks below see only what that single poll
    // adds.
    const size_t lines = LogLines().size();
    const size_t balloons = fakes.TrayIcon->Balloons.size();
    Poll({Answer(3)});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_AMBER");
    // Red to amber: both lines, the online one first, and one popup, the degraded one,
    // which tells of the outage it replaces.
    const std::vector<std::string> all = LogLines();
    EXPECT_THAT(std::vector<std::string>(all.begin() + static_cast<ptrdiff_t>(lines), all.end()),
                ElementsAre(kOnlineAgainLine, kDegradedLine));
    // Must stop the test on failure, since the next check reads the last balloon. Exactly one more
    // means that the online event got no balloon of its own.
    ASSERT_EQ(fakes.TrayIcon->Balloons.size(), balloons + 1);
    // The outage is "0 с" long because this test never moves the clock between the silent poll and
    // the answer.
    EXPECT_EQ(fakes.TrayIcon->Balloons.back(),
              (FakeTrayIcon::Balloon{U16(ExpectedBalloonText(kHostShown, "0 с", kClockShown)),
                                     kDegradedBalloon, kBalloonDegraded}));
    // 3 lost of 11 is 27.3 %, under the limit of 30 %, yet the light stays amber: as with /Slow,
    // falling just below the limit doesn't end a spell. Nothing is announced again either.
    Poll({Answer(3)});
    EXPECT_EQ(fakes.TrayIcon->Icon, u"LIGHT_AMBER");
    EXPECT_EQ(fakes.TrayIcon->Balloons.size(), balloons + 1);
}

// What one poll left: the light, the log lines it wrote and the popups it asked for.
struct PollOutcome {
    std::u16string Light;
    // Without their time stamps, so that a line can be compared with the constants whatever the
    // clock said.
    std::vector<std::string> Lines;
    std::vector<FakeTrayIcon::Balloon> Balloons;
};

// Replays whole sequences of polls on a moving clock and keeps what each poll left. A run goes
// Reset(), then the settings, then Run(), which calls Start() and so must find the settings in
// place.
class AnnouncementTest : public QualityTrayTest {
protected:
    // A fresh program for the next run, its log where the fixture keeps it.
    void Reset() {
        ResetProgramGlobals();
        ResetTrayForm();
        LogIn(folder).MaxBufferSize(1);
        gInterval = 5000;
    }
    // Runs `polls` from the first on, one second apart on the clock (from 09:05:02).
    std::vector<PollOutcome> Run(const std::vector<EchoReply>& polls) {
        std::vector<PollOutcome> outcomes;
        Start();
        for (size_t i = 0; i < polls.size(); ++i) {
            // The sizes before the poll mark where its own lines and balloons begin, since both
            // lists only grow within a run.
            const size_t lines = LogLines().size();
            const size_t balloons = fakes.TrayIcon->Balloons.size();
            // The clock is set before the poll so that its events carry the poll's time. Index 0
            // is 09:05:02 and index 58 is 09:06:00. The hour is never carried, so a run must end
            // before 10:00; the longest here, 240 polls, ends at 09:09:01.
            fakes.Clock->Now.Minute = static_cast<int16_t>(5 + (2 + i) / 60);
            fakes.Clock->Now.Second = static_cast<int16_t>((2 + i) % 60);
            if (i == 0) {
                FinishFirstPoll({polls[0]});
            } else {
                Poll({polls[i]});
            }
            const std::vector<std::string> all = LogLines();
            const auto& shown = fakes.TrayIcon->Balloons;
            PollOutcome outcome{fakes.TrayIcon->Icon,
                                {},
                                {shown.begin() + static_cast<ptrdiff_t>(balloons), shown.end()}};
            for (size_t line = lines; line < all.size(); ++line) {
                // The moving clock leaves its stamp, "[09:05:03] [07.03.2015] ", on the line.
                const size_t text = all[line].find("] ", all[line].find("] ") + 2);
                // In the stamp shown above, the first "] " is at 9 and the second at 22, so the
                // text starts at 24. A line without a second "] " is kept whole.
                outcome.Lines.push_back(text == std::string::npos ? all[line]
                                                                  : all[line].substr(text + 2));
            }
            outcomes.push_back(std::move(outcome));
        }
        return outcomes;
    }
};

// Title and kind are separate because an online title can come with the degraded picture. `since`
// is used only when `outage` is given, so the two must be passed together.
FakeTrayIcon::Balloon Popup(const std::u16string& title, int32_t kind, const char* outage = nullptr,
                            const char* since = nullptr) {
    return {U16(outage ? ExpectedBalloonText(kHostShown, outage, since)
                       : ExpectedBalloonText(kHostShown)),
            title, kind};
}

// When a poll brings two events only one balloon appears: the degraded or normal title wins over
// the online one, and still tells of the outage.
TEST_F(AnnouncementTest, EachPollShowsTheRightLinesAndOnePopupWhosePictureIsTheNewLight) {
    const EchoReply fast = Answer(3), slow = Answer(500), quick = Answer(10), lost = Silence();
    const struct Row {
        const char* Name;
        int32_t Slow, Loss;
        // Lost polls don't enter the median, and an even number of answers takes the lower middle
        // one. In the third sequence the answers 3, 500, 500 and 10 have the median 10, so the
        // light goes from red straight to green.
        std::vector<EchoReply> Polls;
        // Must hold one entry fewer than Polls, as the loop below reads it at i - 1. An empty list
        // marks the long outage, of which only the last poll's balloon is checked.
        std::vector<PollOutcome> Expected;  // from the second poll on
    } rows[] = {
        {"EveryOtherEchoLostIsAnnouncedOnceAndEachFlapBackIsAmber",
         0,
         30,
         {fast, lost, fast, lost, fast, lost, fast},
         {{u"LIGHT_RED", {kOfflineLine}, {Popup(kOfflineBalloon, kBalloonWarning)}},
          {u"LIGHT_AMBER",
           {kOnlineAgainLine, kDegradedLine},
           {Popup(kDegradedBalloon, kBalloonDegraded, "1 с", "09:05:03")}},
          {u"LIGHT_RED", {kOfflineLine}, {Popup(kOfflineBalloon, kBalloonWarning)}},
          {u"LIGHT_AMBER",
           {kOnlineAgainLine},
           {Popup(kOnlineBalloon, kBalloonDegraded, "1 с", "09:05:05")}},
          {u"LIGHT_RED", {kOfflineLine}, {Popup(kOfflineBalloon, kBalloonWarning)}},
          {u"LIGHT_AMBER",
           {kOnlineAgainLine},
           {Popup(kOnlineBalloon, kBalloonDegraded, "1 с", "09:05:07")}}}},
        {"ASlowSpellThroughAnOutageIsOneSpell",
         100,
         0,
         {fast, slow, slow, lost, lost, slow, quick, quick, quick},
         {{u"LIGHT_GREEN", {}, {}},
          {u"LIGHT_AMBER", {kDegradedLine}, {Popup(kDegradedBalloon, kBalloonDegraded)}},
          {u"LIGHT_RED", {kOfflineLine}, {Popup(kOfflineBalloon, kBalloonWarning)}},
          {u"LIGHT_RED", {}, {}},
          {u"LIGHT_AMBER",
           {kOnlineAgainLine},
           {Popup(kOnlineBalloon, kBalloonDegraded, "2 с", "09:05:05")}},
          {u"LIGHT_AMBER", {}, {}},
          {u"LIGHT_AMBER", {}, {}},
          {u"LIGHT_GREEN", {kNormalAgainLine}, {Popup(kNormalBalloon, kBalloonInfo)}}}},
        {"BackFromRedIntoANormalStateEndsTheSpellInOnePopup",
         100,
         0,
         {fast, slow, slow, lost, quick},
         {{u"LIGHT_GREEN", {}, {}},
          {u"LIGHT_AMBER", {kDegradedLine}, {Popup(kDegradedBalloon, kBalloonDegraded)}},
          {u"LIGHT_RED", {kOfflineLine}, {Popup(kOfflineBalloon, kBalloonWarning)}},
          {u"LIGHT_GREEN",
           {kOnlineAgainLine, kNormalAgainLine},
           {Popup(kNormalBalloon, kBalloonInfo, "1 с", "09:05:05")}}}},
        {"WithoutThresholdsAnOutageOfAMinuteAndMore",
         0,
         0,
         [] {
             // Only the first and last polls are answered. The silence starts at index 1,
             // 09:05:03, and the answer at index 62 comes at 09:06:04, which makes 1 minute and 1
             // second.
             std::vector<EchoReply> polls(63, Silence());
             polls.front() = polls.back() = Answer(3);
             return polls;
         }(),
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        Reset();
        gSettings.Slow = row.Slow;
        gSettings.Loss = row.Loss;
        std::vector<PollOutcome> outcomes = Run(row.Polls);
        ASSERT_EQ(outcomes.size(), row.Polls.size());
        if (row.Expected.empty()) {
            // 61 silent polls, a second apart: from the first of them to the answer.
            EXPECT_EQ(outcomes.back().Balloons,
                      (std::vector{Popup(kOnlineBalloon, kBalloonInfo, "1 мин 1 с", "09:05:03")}));
            continue;
        }
        for (size_t i = 1; i < outcomes.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "poll " << i + 1);
            const PollOutcome& expected = row.Expected[i - 1];
            EXPECT_EQ(outcomes[i].Light, expected.Light);
            EXPECT_EQ(outcomes[i].Lines, expected.Lines);
            EXPECT_EQ(outcomes[i].Balloons, expected.Balloons);
        }
    }
}

// Polls of a made-up link, the same for a seed: fast, slow and lost answers in spells.
std::vector<EchoReply> WanderingLink(uint32_t seed, size_t count) {
    std::vector<EchoReply> polls;
    uint32_t state = seed;
    int mood = 0;
    for (size_t i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps around by definition, so a seed gives the same link on every
        // platform.
        state = state * 1664525u + 1013904223u;
        // The top four bits are all zero for about one poll in sixteen, so a mood usually lasts
        // long enough to fill the median's five answers. The new mood may be the same as the old
        // one.
        if ((state >> 28) == 0) {
            mood = static_cast<int>((state >> 8) % 3);  // a new spell: good, slow or lossy
        }
        // One roll decides both loss and speed. In the slow mood 0 to 4 is lost, 5 to 79 takes 400
        // ms and 80 to 99 takes 5 ms; in the lossy mood 0 to 44 is lost, which is over the 30 %
        // limit used below.
        const uint32_t roll = (state >> 12) % 100;
        const bool lost = roll < (mood == 2 ? 45u : 5u);
        const int32_t ms = mood == 1 && roll < 80 ? 400 : 5;
        polls.push_back(lost ? EchoReply{kIpReqTimedOut, 0, 0}
                             : EchoReply{kIpSuccess, ms, ms * 1000000LL});
    }
    return polls;
}

// Tells the two lines that NoSlowLog silences from the online, offline and address lines, which it
// must leave alone.
bool IsQualityLine(const std::string& line) {
    return line == kDegradedLine || line == kNormalAgainLine;
}

TEST_F(AnnouncementTest,
       OverAnyRunQualityLinesAlternateOncePerSpellAndTheFlagsSilenceOnlyTheirOwn) {
    for (uint32_t seed : {1u, 7u, 42u, 2024u, 99991u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // All three runs of a seed replay the same polls, so a difference between them can only
        // come from the flags.
        const std::vector<EchoReply> polls = WanderingLink(seed, 240);
        const auto runWith = [&](bool noSlow, bool noSlowLog) {
            Reset();
            gSettings.Slow = 100;
            gSettings.Loss = 30;
            gSettings.NoSlow = noSlow;
            gSettings.NoSlowLog = noSlowLog;
            return Run(polls);
        };
        const std::vector<PollOutcome> plain = runWith(false, false);

        // Spells as the light shows them: amber starts one, green ends it, red is neither.
        size_t spells = 0;
        bool inSpell = false;
        std::vector<std::string> quality;
        for (const PollOutcome& poll : plain) {
            // Has to be tested before inSpell is updated below, or no start would ever be counted.
            // Red leaves inSpell as it was, so amber, red, amber is one spell.
            if (poll.Light == u"LIGHT_AMBER" && !inSpell) {
                ++spells;
            }
            if (poll.Light != u"LIGHT_RED") {
                inSpell = poll.Light == u"LIGHT_AMBER";
            }
            for (const std::string& line : poll.Lines) {
                if (IsQualityLine(line)) {
                    quality.push_back(line);
                }
            }
            // Reading Balloons[0] below relies on this: the kind of just one balloon is compared
            // with the light.
            ASSERT_LE(poll.Balloons.size(), 1u);
            if (!poll.Balloons.empty()) {
                const int32_t kind = poll.Balloons[0].IconKind;
                const int32_t expected = poll.Light == u"LIGHT_RED"     ? kBalloonWarning
                                         : poll.Light == u"LIGHT_AMBER" ? kBalloonDegraded
                                                                        : kBalloonInfo;
                EXPECT_EQ(kind, expected) << Utf16ToUtf8(poll.Balloons[0].Title);
            }
        }
        // Keeps the checks below from passing on nothing: a run without spells would have no
        // quality lines to compare.
        ASSERT_GT(spells, 1u) << "the run should hold several spells";
        for (size_t i = 0; i < quality.size(); ++i) {
            EXPECT_EQ(quality[i], i % 2 == 0 ? kDegradedLine : kNormalAgainLine) << i;
        }
        // A run may end inside a spell, which then has a first line but no second. Three lines and
        // four lines both mean two spells.
        EXPECT_EQ((quality.size() + 1) / 2, spells);

        const std::vector<PollOutcome> noLog = runWith(false, true);
        const std::vector<PollOutcome> noPopup = runWith(true, false);
        ASSERT_EQ(noLog.size(), plain.size());
        ASSERT_EQ(noPopup.size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "poll " << i + 1);
            std::vector<std::string> others;
            // Takes the quality lines out of the plain run; what is left, in the same order, is
            // what the run with NoSlowLog must have written.
            std::copy_if(plain[i].Lines.begin(), plain[i].Lines.end(), std::back_inserter(others),
                         [](const std::string& line) { return !IsQualityLine(line); });
            EXPECT_EQ(noLog[i].Lines, others);
            // Silencing the log must not change the balloons or the light, and the run without
            // popups must likewise keep its lines and light.
            EXPECT_EQ(noLog[i].Balloons, plain[i].Balloons);
            EXPECT_EQ(noLog[i].Light, plain[i].Light);
            EXPECT_EQ(noPopup[i].Lines, plain[i].Lines);
            EXPECT_EQ(noPopup[i].Light, plain[i].Light);
            if (i == 0) {
                continue;  // the first poll's lines are no events and show nothing
            }
            // Without the quality popups a poll shows its online or offline popup, if any.
            const bool online = std::find(plain[i].Lines.begin(), plain[i].Lines.end(),
                                          kOnlineAgainLine) != plain[i].Lines.end();
            const bool offline = std::find(plain[i].Lines.begin(), plain[i].Lines.end(),
                                           kOfflineLine) != plain[i].Lines.end();
            // The online balloon comes back here for polls where a degraded or normal one had
            // taken its place. A poll whose only event is a quality one shows nothing.
            ASSERT_EQ(noPopup[i].Balloons.size(), online || offline ? 1u : 0u);
            if (online || offline) {
                EXPECT_EQ(noPopup[i].Balloons[0].Title, online ? kOnlineBalloon : kOfflineBalloon);
            }
        }
    }
}

}  // namespace
}  // namespace tw::test
