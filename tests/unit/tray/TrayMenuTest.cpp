#include <gmock/gmock.h>

#include "support/CoreTest.h"
#include "tray/TrayMenu.h"
#include "tray/TrayTest.h"
#include "tray/frmTray.h"

namespace tw::test {
namespace {

std::vector<std::string> Render(const MenuItem& item, int level = 0) {
    std::vector<std::string> rows;
    for (const MenuItem& child : item.Items) {
        rows.push_back(std::string(static_cast<size_t>(level) * 2, ' ') + U8(child.Control) + "(" +
                       std::to_string(child.Index) + ") " + U8(child.Caption) +
                       (child.Visible ? "" : " [hidden]"));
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
    EXPECT_THAT(
        Render(root),
        ::testing::ElementsAre(
            "mnuContext(0) Открыть файл журнала...", "mnuContext(1) Открыть каталог журналов...",
            "mnuContext(10) - [hidden]", "mnuContext(11) Настройки... [hidden]", "mnuContext(20) -",
            "mnuContext(21) Справка", "  mnuHelp(0) Содержание...", "  mnuHelp(1) -",
            "  mnuHelp(2) О программе...", "mnuContext(22) -", "mnuContext(23) Выход"));
}

TEST(TrayMenuTest, TheShownItemsNeverHaveTwoSeparatorsInARow) {
    const MenuItem root = BuildMenuTree(TrayMenuEntries());
    bool lastWasSeparator = true;  // nor one at the top
    for (const MenuItem& item : root.Items) {
        if (!item.Visible) {
            continue;
        }
        const bool separator = item.Caption == kMenuSeparator;
        EXPECT_FALSE(separator && lastWasSeparator) << U8(item.Control) << item.Index;
        lastWasSeparator = separator;
    }
    EXPECT_FALSE(lastWasSeparator);
}

TEST(TrayMenuTest, AMalformedTableIsRejected) {
    const MenuEntry noRoot[] = {{1, u"mnuContext", 0, u"A", true}};
    const MenuEntry skipsLevel[] = {{0, u"mnuMain", 0, u"Context", true},
                                    {2, u"mnuHelp", 0, u"B", true}};
    const MenuEntry twoRoots[] = {{0, u"mnuMain", 0, u"Context", true},
                                  {0, u"mnuMain", 1, u"Other", true}};
    EXPECT_THROW(BuildMenuTree(noRoot), RuntimeError);
    EXPECT_THROW(BuildMenuTree(skipsLevel), RuntimeError);
    EXPECT_THROW(BuildMenuTree(twoRoots), RuntimeError);
}

class TrayMenuBindingTest : public TrayTest {};

TEST_F(TrayMenuBindingTest, LoadBindsTheWholeMenuAndExitReleasesTheBinder) {
    Start();
    ASSERT_EQ(fakes.MenuBinders->Bindings.size(), 1u);
    const auto& binding = *fakes.MenuBinders->Bindings[0];
    EXPECT_TRUE(binding.Attached);
    EXPECT_EQ(Render(binding.Root), Render(BuildMenuTree(TrayMenuEntries())));
    fakes.MenuBinders->Click(kMnuContext, kMnuContextExit);
    EXPECT_FALSE(binding.Attached);
}

}  // namespace
}  // namespace tw::test
