// The menu's start-at-login item: its check mark says whether the list starts this
// program for the watched address, and choosing it registers or removes the running
// command line.

#include <gmock/gmock.h>

#include "platform/Utf.h"
#include "startup/modSettings.h"
#include "tray/LoginCommand.h"
#include "tray/StartAtLogin.h"
#include "tray/TrayMenu.h"
#include "tray/TrayTest.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr char16_t kItem[] = u"Запускать при входе в систему";

// Every test here runs once per CommandSyntax. The same parameter goes to the fake list, to the
// entry's name and to the joining of the command line, so what a test expects is built in the
// syntax the program was told to use.
class StartAtLoginTest : public TrayTest, public ::testing::WithParamInterface<CommandSyntax> {
protected:
    StartAtLoginTest() {
        login->Kind = GetParam();
        if (GetParam() == CommandSyntax::Windows) {
            login->Program = u"C:\\Program Files\\Tarnwell watch\\tarnwell-watch.exe";
        }
        // The fake list joins the usual ports before any test calls Start(), because the form
        // looks for the list while it loads.
        PlatformPorts ports = fakes.Ports();
        ports.LoginStart = login;
        InstallPlatform(ports);
        // Running() appends these as they stand, so a registered entry has to carry the interval
        // and the other switches too, not just the address.
        gSettings.Arguments = {u"/Address", std::u16string(kHostIp), u"/Interval", u"5000",
                               u"/NoOnline"};
    }

    // The running command line as the list stores it.
    std::u16string Running() const {
        // The program comes first and its arguments follow in order. The Windows row's path has
        // spaces in it, so the parts go through JoinCommandLine and are not simply strung
        // together.
        std::vector<std::u16string> argv{login->Program};
        argv.insert(argv.end(), gSettings.Arguments.begin(), gSettings.Arguments.end());
        return JoinCommandLine(GetParam(), argv);
    }
    std::u16string OurName() const { return LoginEntryName(GetParam(), kHostIp); }

    // Looks at the top level of the newest binding. The reference points into the live tree, so
    // calling it again after a click gives the mark as it is then.
    const MenuItem& Item() const {
        for (const MenuItem& item : fakes.MenuBinders->Bindings.back()->Root.Items) {
            if (item.Caption == kItem) {
                return item;
            }
        }
        // Throwing ends the test with a reason when the item is absent, where an empty result
        // would need a check at every use.
        throw std::runtime_error("the menu has no start-at-login item");
    }
    void Click() { fakes.MenuBinders->Click(u"mnuContext", kMnuContextLoginStart); }

    std::shared_ptr<FakeLoginStart> login = std::make_shared<FakeLoginStart>();
};

// The shown top level: the item between the log items and the help.
std::vector<std::string> TopLevel(const MenuItem& root) {
    // Hidden items are skipped and submenus are not entered, which is why the help shows up as a
    // single row.
    std::vector<std::string> rows;
    for (const MenuItem& item : root.Items) {
        if (item.Visible) {
            rows.push_back(Utf16ToUtf8(item.Caption) + (item.Checkable ? " [checkable]" : ""));
        }
    }
    return rows;
}

TEST_P(StartAtLoginTest, TheItemStandsAfterTheLogItemsUncheckedWhenNothingStartsTheProgram) {
    // This entry starts the same program but for the address x. It must not count as an entry for
    // the watched host, so the mark stays off.
    login->Stored[u"other"] = JoinCommandLine(GetParam(), {login->Program, u"/Address", u"x"});
    Start();
    EXPECT_THAT(
        TopLevel(fakes.MenuBinders->Bindings.back()->Root),
        ElementsAre("Открыть файл журнала...", "Открыть каталог журналов...", "-",
                    "Запускать при входе в систему [checkable]", "-", "Справка", "-", "Выход"));
    EXPECT_FALSE(Item().Checked);
}

TEST_P(StartAtLoginTest, CheckingWritesTheRunningCommandLineAndUncheckingRemovesIt) {
    Start();
    Click();
    // ElementsAre covers the whole list: exactly one entry, under the name derived from the syntax
    // and the address.
    EXPECT_THAT(login->Stored, ElementsAre(Pair(OurName(), Running())));
    EXPECT_EQ(U8(login->Titles[OurName()]), "Tarnwell watch: 10.203.1.2");
    EXPECT_TRUE(Item().Checked);
    EXPECT_THAT(fakes.MessageBox->Shown, IsEmpty());
    // The same click now takes the other way, because the list holds an entry for this address.
    Click();
    EXPECT_THAT(login->Stored, IsEmpty());
    EXPECT_FALSE(Item().Checked);
}

TEST_P(StartAtLoginTest, AnEntryMadeByHandIsRecognisedAndRemovedLeavingOthersAlone) {
    // Nothing here equals Running(): the program has no path, the switch is in lower case, and
    // there are double spaces or quotes and an extra argument. Recognition therefore has to split
    // the command line and compare the program and the address, not the text.
    const std::u16string byHand = GetParam() == CommandSyntax::Windows
                                      ? u"tarnwell-watch /address  10.203.1.2 /Stats"
                                      : u"tarnwell-watch /address '10.203.1.2' %u";
    const std::u16string other =
        JoinCommandLine(GetParam(), {login->Program, u"/Address", u"10.203.1.20"});
    login->Stored[u"by-hand"] = byHand;
    login->Stored[u"other"] = other;
    Start();
    EXPECT_TRUE(Item().Checked);
    Click();
    // The entry went although it was stored under "by-hand" and not under OurName(): removal
    // follows what was recognised, not the name a click would have written.
    EXPECT_THAT(login->Stored, ElementsAre(Pair(u"other", other)));
    EXPECT_FALSE(Item().Checked);
}

TEST_P(StartAtLoginTest, AListThatCannotBeWrittenSaysWhyAndTheMarkStaysOff) {
    login->WriteFailure = u"Permission denied";
    Start();
    Click();
    // Asserted, not just expected, because the next lines index the first box.
    ASSERT_EQ(fakes.MessageBox->Shown.size(), 1u);
    EXPECT_EQ(U8(fakes.MessageBox->Shown[0].Text),
              "Не удаётся включить запуск при входе в систему.\r\nPermission denied");
    EXPECT_EQ(fakes.MessageBox->Shown[0].Icon, MessageIcon::Error);
    EXPECT_FALSE(Item().Checked);

    // With writing possible again this click registers the entry. Without it the next click would
    // have nothing to remove and RemoveFailure would never come into play.
    login->WriteFailure.clear();
    Click();
    login->RemoveFailure = u"Read-only file system";
    Click();
    // Two boxes in all: the successful click between the failures added none.
    ASSERT_EQ(fakes.MessageBox->Shown.size(), 2u);
    EXPECT_EQ(U8(fakes.MessageBox->Shown[1].Text),
              "Не удаётся отключить запуск при входе в систему.\r\nRead-only file system");
    // The entry is still in the list after the failed removal, so the mark stays on.
    EXPECT_TRUE(Item().Checked);
}

TEST_P(StartAtLoginTest, TheMarkFollowsTheListAtEachClickAndRewritesAChangedCommandLine) {
    Start();
    Click();
    // Removed outside the program: the next click registers again instead of removing.
    login->Stored.clear();
    Click();
    // The mark was on since the first click; a click that went by it would have tried to remove an
    // entry that is gone. The decision comes from the list as it stands at the click.
    EXPECT_THAT(login->Stored, ElementsAre(Pair(OurName(), Running())));
    EXPECT_TRUE(Item().Checked);
}

TEST_P(StartAtLoginTest, StartAtLoginAskedByTheQuestionIsRegisteredOnceTheProgramRuns) {
    // Set before Start(), since the registration happens while the form loads, with no click.
    gSettings.StartAtLoginAsked = true;
    Start();
    EXPECT_THAT(login->Stored, ElementsAre(Pair(OurName(), Running())));
    EXPECT_TRUE(Item().Checked);
    EXPECT_THAT(fakes.MessageBox->Shown, IsEmpty());
}

TEST_P(StartAtLoginTest, AskedAgainForAHostAlreadyRegisteredItLeavesTheEntryAsItIs) {
    // Both the key and the arguments differ from what a registration would write, so finding just
    // this pair afterwards shows that no second entry was added and the old one was not rewritten.
    const std::u16string byHand = u"tarnwell-watch /Address 10.203.1.2";
    login->Stored[u"by-hand"] = byHand;
    gSettings.StartAtLoginAsked = true;
    Start();
    EXPECT_THAT(login->Stored, ElementsAre(Pair(u"by-hand", byHand)));
    EXPECT_TRUE(Item().Checked);
}

INSTANTIATE_TEST_SUITE_P(EachList, StartAtLoginTest,
                         ::testing::Values(CommandSyntax::DesktopEntry, CommandSyntax::Windows),
                         [](const auto& row) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must differ from row to row.
                             return std::string(
                                 row.param == CommandSyntax::Windows ? "RunKey" : "XdgAutostart");
                         });

TEST(StartAtLoginWithoutAList, TheMenuLeavesTheItemOut) {
    MenuItem root = BuildMenuTree(TrayMenuEntries());
    for (const MenuItem& item : root.Items) {
        EXPECT_FALSE(item.Visible && item.Caption == kItem);
    }
    // Shown once and then taken out again, so the last loop tests the hiding itself and not merely
    // the state the table starts with.
    ShowLoginStartInMenu(root, true, true);
    ShowLoginStartInMenu(root, false, true);
    for (const MenuItem& item : root.Items) {
        EXPECT_FALSE(item.Visible && item.Caption == kItem);
    }
}

}  // namespace
}  // namespace tw::test
