/*
 * Checks the tray menu first as a bare tree built from the table of entries, then as the live tree
 * that a loaded form binds and updates. The tree tests call BuildMenuTree and the functions that
 * show or hide items, and compare rows of text. The form tests run polls on fakes and read the
 * bound tree together with its count of refreshes, which should grow only when something shown has
 * changed. The last test follows samples from a history file through the worker to the painted
 * graph.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <fstream>

#include "startup/modSettings.h"
#include "support/CoreTest.h"
#include "tray/History.h"
#include "tray/TrayMenu.h"
#include "tray/TrayTest.h"
#include "tray/frmTray.h"

namespace tw::test {
namespace {

// One row per item, depth first, two spaces of indent per level, hidden and disabled ones marked
// and not left out. An empty caption leaves two spaces before the mark, as in "mnuStatus(0)
// [hidden]".
std::vector<std::string> Render(const MenuItem& item, int level = 0) {
    std::vector<std::string> rows;
    for (const MenuItem& child : item.Items) {
        rows.push_back(std::string(static_cast<size_t>(level) * 2, ' ') + U8(child.Control) + "(" +
                       std::to_string(child.Index) + ") " + U8(child.Caption) +
                       (child.Visible ? "" : " [hidden]") + (child.Enabled ? "" : " [disabled]"));
        for (std::string& row : Render(child, level + 1)) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

TEST(TrayMenuTest, TheMenuTreeHoldsEveryItemWithItsLevelIndexAndCaption) {
    const MenuItem root = BuildMenuTree(TrayMenuEntries());
    EXPECT_EQ(root.Control, u"mnuMain");
    EXPECT_EQ(root.Index, 0);
    EXPECT_EQ(root.Caption, u"Context");
    // Items stand in the order of the table, not of their indexes: mnuStatus(3), the loss line,
    // comes before the separator mnuStatus(2). The status entries start out hidden and disabled,
    // as they carry text and no command.
    EXPECT_THAT(Render(root),
                ::testing::ElementsAre(
                    "mnuStatus(0)  [hidden] [disabled]", "mnuStatus(1)  [hidden] [disabled]",
                    "mnuStatus(3)  [hidden] [disabled]", "mnuStatus(2) - [hidden]",
                    "mnuContext(0) Открыть файл журнала...",
                    "mnuContext(1) Открыть каталог журналов...", "mnuContext(2) График… [hidden]",
                    "mnuContext(10) - [hidden]", "mnuContext(11) Настройки... [hidden]",
                    "mnuContext(12) Запускать при входе в систему [hidden]", "mnuContext(20) -",
                    "mnuContext(21) Справка", "  mnuHelp(0) Содержание...", "  mnuHelp(1) -",
                    "  mnuHelp(2) О программе...", "mnuContext(22) -", "mnuContext(23) Выход"));
}

TEST(TrayMenuTest, TheShownItemsNeverHaveTwoSeparatorsInARow) {
    // With and without the graph's item and the start-at-login item.
    for (int shown = 0; shown < 4; ++shown) {
        // Bit 1 shows the graph's item and bit 2 the start-at-login item, so 3 shows both. A new
        // tree each time keeps one combination from leaking into the next.
        MenuItem root = BuildMenuTree(TrayMenuEntries());
        ShowGraphInMenu(root, (shown & 1) != 0);
        ShowLoginStartInMenu(root, (shown & 2) != 0, false);
        bool lastWasSeparator = true;  // nor one at the top
        for (const MenuItem& item : root.Items) {
            // Hidden items are passed over without touching lastWasSeparator, so two separators
            // with nothing but hidden items between them count as neighbours.
            if (!item.Visible) {
                continue;
            }
            const bool separator = item.Caption == kMenuSeparator;
            EXPECT_FALSE(separator && lastWasSeparator)
                << U8(item.Control) << item.Index << " shown " << shown;
            lastWasSeparator = separator;
        }
        // No separator at the bottom either. Since the flag starts as true, this also fails for a
        // menu that shows nothing.
        EXPECT_FALSE(lastWasSeparator);
    }
}

TEST(TrayMenuTest, AMalformedTableIsRejected) {
    // The first field is the level. This table begins at level 1, with no root to hang the item
    // on; the next goes from level 0 straight to 2, leaving the item without a parent; the last
    // has a second item at level 0.
    const MenuEntry noRoot[] = {{1, u"mnuContext", 0, u"A", true}};
    const MenuEntry skipsLevel[] = {{0, u"mnuMain", 0, u"Context", true},
                                    {2, u"mnuHelp", 0, u"B", true}};
    const MenuEntry twoRoots[] = {{0, u"mnuMain", 0, u"Context", true},
                                  {0, u"mnuMain", 1, u"Other", true}};
    EXPECT_THROW(BuildMenuTree(noRoot), RuntimeError);
    EXPECT_THROW(BuildMenuTree(skipsLevel), RuntimeError);
    EXPECT_THROW(BuildMenuTree(twoRoots), RuntimeError);
}

// What the user sees of a menu: the shown items, a disabled one marked.
std::vector<std::string> Shown(const MenuItem& item, int level = 0) {
    // A hidden item is dropped together with everything below it, unlike in Render().
    std::vector<std::string> rows;
    for (const MenuItem& child : item.Items) {
        if (!child.Visible) {
            continue;
        }
        rows.push_back(std::string(static_cast<size_t>(level) * 2, ' ') + U8(child.Caption) +
                       (child.Enabled ? "" : " [disabled]"));
        for (std::string& row : Shown(child, level + 1)) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// The menu with the status, graph and start-at-login items all hidden; tests add to it what they
// expect to appear.
const std::vector<std::string> kUsualMenu = {"Открыть файл журнала...",
                                             "Открыть каталог журналов...",
                                             "-",
                                             "Справка",
                                             "  Содержание...",
                                             "  -",
                                             "  О программе...",
                                             "-",
                                             "Выход"};

std::vector<std::string> WithStatus(const std::string& address, const std::string& status,
                                    const std::string& loss = "") {
    // The address, the state and, if there is one, the loss line come first, all disabled, then
    // the separator that sets them off from the usual items. An empty loss leaves out its row
    // altogether.
    std::vector<std::string> rows = {address + " [disabled]", status + " [disabled]"};
    if (!loss.empty()) {
        rows.push_back(loss + " [disabled]");
    }
    rows.push_back("-");
    rows.insert(rows.end(), kUsualMenu.begin(), kUsualMenu.end());
    return rows;
}

TEST(TrayMenuTest, TheStatusEntriesShowTheTooltipsLinesOnlyWhenAskedAndReportEachChange) {
    // Changed is what the call should return, judged against the step before. Loss comes last with
    // an empty default, so rows without statistics can leave it out.
    struct Step {
        bool Shown;
        const char16_t* Address;
        std::u16string Status;
        bool Changed;
        std::vector<std::string> Menu;
        std::u16string Loss = u"";
    };
    // The arguments are the percentage lost, the number of samples and the least, mean and
    // greatest time: 0% of 1, then 50% of 2 after a silence, which leaves the times at 3.
    const std::string loss1 = ExpectedLossLine(0, 1, 3, 3, 3);
    const std::string loss2 = ExpectedLossLine(50, 2, 3, 3, 3);
    // The steps build on each other, so their order matters. While the entries are hidden a new
    // text is no change, as in the step with "c" right after hiding; showing or hiding them is one
    // even if the text stays. The last step checks that a loss line shown earlier does not come
    // back when none is given.
    const Step steps[] = {
        {false, u"a", U16(ExpectedRttStatus(1, 1)), false, kUsualMenu},
        {true, u"a", U16(ExpectedRttStatus(1, 1)), true, WithStatus("a", ExpectedRttStatus(1, 1))},
        {true, u"a", U16(ExpectedRttStatus(1, 1)), false, WithStatus("a", ExpectedRttStatus(1, 1))},
        // A change that keeps the length is a change all the same.
        {true, u"a", U16(ExpectedRttStatus(2, 1)), true, WithStatus("a", ExpectedRttStatus(2, 1))},
        {true, u"z", U16(ExpectedRttStatus(2, 1)), true, WithStatus("z", ExpectedRttStatus(2, 1))},
        {true, u"a", U16(ExpectedErrStatus(11010, 1)), true,
         WithStatus("a", ExpectedErrStatus(11010, 1))},
        {true, u"b [10.0.0.1]", U16(ExpectedErrStatus(11010, 1)), true,
         WithStatus("b [10.0.0.1]", ExpectedErrStatus(11010, 1))},
        {false, u"b [10.0.0.1]", U16(ExpectedRttStatus(2, 1)), true, kUsualMenu},
        {false, u"c", U16(ExpectedRttStatus(3, 1)), false, kUsualMenu},
        {true, u"c", U16(ExpectedRttStatus(3, 1)), true, WithStatus("c", ExpectedRttStatus(3, 1))},
        // With /Stats the tooltip's third line, kept as current as the other two.
        {true, u"c", U16(ExpectedRttStatus(3, 1)), true,
         WithStatus("c", ExpectedRttStatus(3, 1), loss1), U16(loss1)},
        {true, u"c", U16(ExpectedErrStatus(11010, 1)), true,
         WithStatus("c", ExpectedErrStatus(11010, 1), loss2), U16(loss2)},
        {true, u"c", U16(ExpectedErrStatus(11010, 1)), false,
         WithStatus("c", ExpectedErrStatus(11010, 1), loss2), U16(loss2)},
        {false, u"c", U16(ExpectedErrStatus(11010, 1)), true, kUsualMenu, U16(loss2)},
        {true, u"c", U16(ExpectedErrStatus(11010, 1)), true,
         WithStatus("c", ExpectedErrStatus(11010, 1))},
    };
    // One tree for all steps; a new one per step would lose the state that Changed is measured
    // against.
    MenuItem root = BuildMenuTree(TrayMenuEntries());
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        EXPECT_EQ(ShowStatusInMenu(root, step.Shown, step.Address, step.Status, step.Loss),
                  step.Changed)
            << "step " << i;
        EXPECT_EQ(Shown(root), step.Menu) << "step " << i;
    }
}

class TrayMenuBindingTest : public TrayTest {};

TEST_F(TrayMenuBindingTest, WhereTheAreaShowsTooltipsTheMenuHasNoStatusAndIsNeverRefreshed) {
    Start();
    FinishFirstPoll({Answer(3)});
    // The state changes with each of these polls, so a menu that followed it would be refreshed
    // here.
    Poll({Silence()});
    Poll({Answer(4)});
    const auto& binding = *fakes.MenuBinders->Bindings.back();
    EXPECT_EQ(Shown(binding.Root), kUsualMenu);
    EXPECT_EQ(binding.Refreshes, 0);
}

TEST_F(TrayMenuBindingTest, WhereTheAreaShowsNoTooltipsTheMenuStartsWithTheTooltipKeptCurrent) {
    // Set before Start(), so the form already knows while loading that the status has to go into
    // the menu.
    fakes.TrayIcon->Tooltips = false;
    Start(kHostIp, 2);
    // Refers to the live binding, so its tree and its refresh count can be read again after each
    // poll.
    const auto& binding = *fakes.MenuBinders->Bindings.back();
    // Bound with the status already in it: nothing to refresh yet.
    EXPECT_EQ(Shown(binding.Root), WithStatus(kHostShown, kUnknownStatus));
    EXPECT_EQ(binding.Refreshes, 0);
    FinishFirstPoll({Answer(7)});
    EXPECT_EQ(Shown(binding.Root), WithStatus(kHostShown, ExpectedRttStatus(7, 1)));
    EXPECT_EQ(binding.Refreshes, 1);
    // With two tries per poll, both have to stay silent for the poll to count as silent.
    Poll({Silence(), Silence()});
    EXPECT_EQ(Shown(binding.Root), WithStatus(kHostShown, ExpectedErrStatus(11010, 2)));
    EXPECT_EQ(binding.Refreshes, 2);
    Poll({Silence(), Silence()});  // the same status: the menu is left alone
    EXPECT_EQ(binding.Refreshes, 2);
    Poll({Silence(), Answer(5)});
    EXPECT_EQ(Shown(binding.Root), WithStatus(kHostShown, ExpectedRttStatus(5, 2)));
    EXPECT_EQ(binding.Refreshes, 3);
    // The menu's lines are the tooltip's.
    EXPECT_EQ(fakes.TrayIcon->Tip, U16(ExpectedTooltip(kHostShown, ExpectedRttStatus(5, 2))));
}

TEST_F(TrayMenuBindingTest, WithStatsTheMenuCarriesTheLossLineOfTheTooltipKeptCurrent) {
    gSettings.Stats = true;
    fakes.TrayIcon->Tooltips = false;
    Start();
    const auto& binding = *fakes.MenuBinders->Bindings.back();
    // The loss line is there from the start, with its text for no data, and later polls replace
    // the text.
    EXPECT_EQ(Shown(binding.Root), WithStatus(kHostShown, kUnknownStatus, kNoLossData));
    FinishFirstPoll({Answer(3)});
    Poll({Silence()});
    // One of two polls was lost, hence 50%; the single answer of 3 ms is the least, mean and
    // greatest time at once.
    const std::string loss = ExpectedLossLine(50, 2, 3, 3, 3);
    EXPECT_EQ(Shown(binding.Root), WithStatus(kHostShown, ExpectedErrStatus(11010, 1), loss));
    EXPECT_EQ(fakes.TrayIcon->Tip,
              U16(ExpectedTooltip(kHostShown, ExpectedErrStatus(11010, 1), loss)));
}

TEST_F(TrayMenuBindingTest, AnAnswerThatChangesAfterLoadMovesTheStatusAtTheNextPoll) {
    Start();
    FinishFirstPoll({Answer(3)});
    const auto& binding = *fakes.MenuBinders->Bindings.back();
    // Changed after loading: the form has to ask the icon again at each poll and not keep the
    // answer it got at the start.
    fakes.TrayIcon->Tooltips = false;  // the icon found a host without tooltips
    // The same answer as before, so the status text stays as it was; the refresh comes from the
    // entries appearing.
    Poll({Answer(3)});
    EXPECT_EQ(Shown(binding.Root), WithStatus(kHostShown, ExpectedRttStatus(3, 1)));
    EXPECT_EQ(binding.Refreshes, 1);
    fakes.TrayIcon->Tooltips = true;
    // The same answer once more: this refresh comes from the entries going away.
    Poll({Answer(3)});
    EXPECT_EQ(Shown(binding.Root), kUsualMenu);
    EXPECT_EQ(binding.Refreshes, 2);
}

TEST_F(TrayMenuBindingTest, TheStatusEntriesRunNoCommand) {
    fakes.TrayIcon->Tooltips = false;
    Start();
    FinishFirstPoll({Answer(3)});
    // The journal and the log are compared from just before the clicks, so what the load and the
    // first poll wrote does not count.
    const size_t mark = fakes.Journal->size();
    const std::vector<std::string> before = LogLines();
    for (int16_t index : {kMnuStatusAddress, kMnuStatusState, kMnuStatusSeparator}) {
        fakes.MenuBinders->Click(kMnuStatus, index);
    }
    EXPECT_TRUE(LoadedfrmTray());
    EXPECT_THAT(Journal(mark), ::testing::IsEmpty());
    EXPECT_EQ(LogLines(), before);
}

TEST_F(TrayMenuBindingTest, LoadBindsTheWholeMenuAndExitReleasesTheBinder) {
    Start();
    ASSERT_EQ(fakes.MenuBinders->Bindings.size(), 1u);
    const auto& binding = *fakes.MenuBinders->Bindings[0];
    EXPECT_TRUE(binding.Attached);
    // With this fixture's settings, loading leaves the tree as the table builds it, hidden items
    // included.
    EXPECT_EQ(Render(binding.Root), Render(BuildMenuTree(TrayMenuEntries())));
    fakes.MenuBinders->Click(kMnuContext, kMnuContextExit);
    // The fake keeps the binding after the form has let go of it, so the reference is still good
    // here.
    EXPECT_FALSE(binding.Attached);
}

// History is the setting that records samples; Port says whether the platform offers a graph
// window.
struct GraphMenuCase {
    bool History;
    bool Port;
};

class GraphMenuTest : public TrayTest, public ::testing::WithParamInterface<GraphMenuCase> {};

TEST_P(GraphMenuTest, TheGraphItemShowsOnlyWithAHistoryAndAWindowForItAndTheRestStays) {
    gSettings.History = GetParam().History;
    if (!GetParam().Port) {
        // The platform is installed again without the window before Start(), because the form
        // decides on the item while loading.
        PlatformPorts ports = fakes.Ports();
        ports.Graph = nullptr;
        InstallPlatform(ports);
    }
    Start();
    FinishFirstPoll({Answer(3)});
    std::vector<std::string> expected = kUsualMenu;
    const bool shown = GetParam().History && GetParam().Port;
    if (shown) {
        // Third place: after the two log items and before the first separator.
        expected.insert(expected.begin() + 2, "График…");
    }
    EXPECT_EQ(Shown(fakes.MenuBinders->Bindings.back()->Root), expected);
    // Its command does nothing where the item is hidden.
    fakes.MenuBinders->Click(kMnuContext, kMnuContextGraph);
    EXPECT_EQ(fakes.Graph->Openings.size(), shown ? 1u : 0u);
    EXPECT_TRUE(LoadedfrmTray());
}

INSTANTIATE_TEST_SUITE_P(Cases, GraphMenuTest,
                         ::testing::Values(GraphMenuCase{false, false}, GraphMenuCase{false, true},
                                           GraphMenuCase{true, false}, GraphMenuCase{true, true}));

// Milliseconds of the system clock, the unit in which the history rows below give their time.
int64_t UtcNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST_F(TrayMenuBindingTest, TheGraphOpensOnTheHistoryBesideTheLogAndFollowsEachPollTillExit) {
    gSettings.History = true;
    gInterval = 30000;
    {
        // Two samples, 120 and 90 seconds old: one answered in 9 ms, one silent after two tries.
        // The braces end the stream's life, so the rows are on disk before the form reads them.
        const int64_t now = UtcNowMs();
        // Where the history writes for this address.
        std::ofstream file(Joined(folder, "10.203.1.2.v2.csv"), std::ios::binary);
        file << "time,rtt_ms,status,tries\n"
             << HistoryLine({now - 120000, 180, true, 9, 0, 1})
             << HistoryLine({now - 90000, 180, false, 0, 11010, 2});
    }
    Start();
    FinishFirstPoll({Answer(3)});
    // Having a history does not open the window by itself; it waits for the menu command.
    EXPECT_EQ(fakes.Graph->Openings.size(), 0u);
    fakes.MenuBinders->Click(kMnuContext, kMnuContextGraph);
    ASSERT_EQ(fakes.Graph->Openings.size(), 1u);
    fakes.BackgroundWork->Finish();  // the history, read on the worker, then painted
    EXPECT_EQ(fakes.Graph->Invalidations, 1);
    EXPECT_EQ(fakes.Graph->Openings[0].Title, u"Tarnwell watch — график: 10.203.1.2");
    EXPECT_EQ(fakes.Graph->Openings[0].Spans.size(), 4u);
    // Paints anew at each call and takes the first label aligned to the left. Without one it gives
    // an empty text, which fails the comparison.
    auto summary = [this] {
        for (const GraphLabel& label : fakes.Graph->Paint().Labels) {
            if (label.Align == GraphAlign::Left) {
                return U8(label.Text);
            }
        }
        return std::string();
    };
    // One of two samples lost is 50%, and the single answer makes all three times 9.
    EXPECT_EQ(summary(), "Потери: 50% из 2, 9/9/9 мс");
    Poll({Answer(4)});
    EXPECT_EQ(fakes.Graph->Invalidations, 2);
    // One lost of three is 33%. The answers of 9 and 4 ms have a mean of 6.5, shown as 7.
    EXPECT_EQ(summary(), "Потери: 33% из 3, 4/7/9 мс");
    Poll({Silence()});
    EXPECT_EQ(fakes.Graph->Invalidations, 3);
    // Two lost of four. A silence brings no time, so the three times stay as they were.
    EXPECT_EQ(summary(), "Потери: 50% из 4, 4/7/9 мс");
    // Chosen again: to the front, the same samples.
    fakes.MenuBinders->Click(kMnuContext, kMnuContextGraph);
    // The window is asked for again, but the count of samples stays at four: opening twice does
    // not add the history a second time.
    EXPECT_EQ(fakes.Graph->Openings.size(), 2u);
    EXPECT_EQ(summary(), "Потери: 50% из 4, 4/7/9 мс");
    fakes.MenuBinders->Click(kMnuContext, kMnuContextExit);
    // The form closes the window when it unloads, so no graph outlives the program's exit.
    EXPECT_EQ(fakes.Graph->Closes, 1);
    EXPECT_FALSE(fakes.Graph->IsOpen());
}

}  // namespace
}  // namespace tw::test
