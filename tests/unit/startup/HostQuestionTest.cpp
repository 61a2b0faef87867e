// /Ask: a start without a host on the command line asks for one, then runs as if the
// host had been given with /Address; cancelling starts nothing.

#include <gmock/gmock.h>

#include "startup/Global.h"
#include "startup/modMain.h"
#include "startup/modSettings.h"
#include "support/CoreTest.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Scripts the answers of a fake host dialog and checks how the parser uses them. An answer is
// turned into a new argument list, kept in gSettings.Arguments, which must give the same state
// when parsed by itself. Other tests cover cancelling, a blank answer, a bad option beside /Ask, a
// platform without the dialog and a start without /Ask.
class HostQuestionTest : public CoreTest {
protected:
    HostQuestionTest() : question(fakes.HostQuestion) {}
    bool Parse(std::vector<std::u16string> args) {
        fakes.AppServices->SetArguments(std::move(args));
        return ParseCommandLine();
    }

    // The same object the installed platform uses, so answers set here reach the parser and the
    // questions it asks show up in Shown.
    std::shared_ptr<FakeHostQuestion> question;
};

// Prefilled is the address the dialog must open with; Running is the argument list the program
// must end up with.
struct AskCase {
    const char* Name;
    std::vector<std::u16string> Args;
    HostAnswer Answer;
    std::u16string Prefilled;
    std::vector<std::u16string> Running;
};

void PrintTo(const AskCase& c, std::ostream* os) {
    *os << c.Name;
}

// The new list starts with /Address and the trimmed answer, then the other options as typed; /Ask
// and any earlier address are dropped. In the last row "/Addr old /ASK /NoOnline" answered with
// "new host" becomes "/Address", "new host", "/NoOnline".
const AskCase kAskCases[] = {
    {"AloneGivesTheAddressKey", {u"/Ask"}, {u"  gateway ", true}, u"", {u"/Address", u"gateway"}},
    {"OtherOptionsStay",
     {u"/ask", u"/Interval", u"2000", u"/Stats"},
     {u"10.0.0.1", false},
     u"",
     {u"/Address", u"10.0.0.1", u"/Interval", u"2000", u"/Stats"}},
    {"AGivenAddressIsShownAndReplaced",
     {u"/Addr", u"old", u"/ASK", u"/NoOnline"},
     {u"new host", false},
     u"old",
     {u"/Address", u"new host", u"/NoOnline"}},
};

class HostQuestionAnswers : public HostQuestionTest,
                            public ::testing::WithParamInterface<AskCase> {};

TEST_P(HostQuestionAnswers, TheProgramRunsAsIfTheHostWasOnTheCommandLine) {
    const AskCase& c = GetParam();
    question->Answers = {c.Answer};
    EXPECT_TRUE(Parse(c.Args));
    // Must be an ASSERT, as Shown[0] is read next.
    ASSERT_EQ(question->Shown.size(), 1u);
    EXPECT_EQ(question->Shown[0].Address, c.Prefilled);
    EXPECT_FALSE(question->Shown[0].StartAtLogin);
    EXPECT_EQ(gSettings.Arguments, c.Running);
    EXPECT_EQ(gSettings.StartAtLoginAsked, c.Answer.StartAtLogin);
    EXPECT_THAT(fakes.MessageBox->Shown, IsEmpty());
    // The same state as the command line it stands for.
    const std::u16string address = gAddress;
    const int32_t interval = gInterval;
    const bool stats = gSettings.Stats;
    // The first run's values are copied above because this reset wipes them; the second parse must
    // then rebuild them from the list alone.
    ResetProgramGlobals();
    EXPECT_TRUE(Parse(c.Running));
    EXPECT_EQ(gAddress, address);
    EXPECT_EQ(gInterval, interval);
    EXPECT_EQ(gSettings.Stats, stats);
    EXPECT_EQ(gSettings.Arguments, c.Running);
}

INSTANTIATE_TEST_SUITE_P(Table, HostQuestionAnswers, ::testing::ValuesIn(kAskCases),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST_F(HostQuestionTest, CancellingEndsWithStatusZeroAndNothingStarted) {
    fakes.AppServices->SetArguments({u"/Ask"});
    // Starts as true, so the check below passes only if RunMain sets it to false. No answer is
    // queued, which the fake dialog treats as cancelling.
    bool started = true;
    EXPECT_EQ(RunMain(started), kExitOk);
    EXPECT_FALSE(started);
    EXPECT_EQ(question->Shown.size(), 1u);
    EXPECT_THAT(fakes.MessageBox->Shown, IsEmpty());
    EXPECT_FALSE(gPing);
    EXPECT_EQ(LastParseOutcome(), ParseOutcome::QuestionCancelled);
}

TEST_F(HostQuestionTest, ABlankHostGetsTheParsersWarningAndTheQuestionAgainAsTyped) {
    question->Answers = {HostAnswer{u"   ", true}, HostAnswer{u"gateway", true}};
    EXPECT_TRUE(Parse({u"/Ask"}));
    // One box only: the warning comes without the usage text that follows it elsewhere, because
    // the question is asked again.
    ASSERT_EQ(fakes.MessageBox->Shown.size(), 1u);
    EXPECT_EQ(U8(fakes.MessageBox->Shown[0].Text),
              "Ошибка парсинга командной строки. Пингуемый адрес не задан.");
    EXPECT_EQ(fakes.MessageBox->Shown[0].Icon, MessageIcon::Warning);
    ASSERT_EQ(question->Shown.size(), 2u);
    EXPECT_EQ(question->Shown[1].Address, u"   ");
    EXPECT_TRUE(question->Shown[1].StartAtLogin);
    EXPECT_EQ(gAddress, u"gateway");
}

// 5 is below the smallest interval of 1000, so the user is not asked for a host that could not be
// used anyway.
TEST_F(HostQuestionTest, ABadOptionBesideAskIsReportedBeforeAnyQuestion) {
    EXPECT_FALSE(Parse({u"/Ask", u"/Interval", u"5"}));
    EXPECT_THAT(question->Shown, IsEmpty());
    ASSERT_FALSE(fakes.MessageBox->Shown.empty());
    EXPECT_EQ(U8(fakes.MessageBox->Shown[0].Text),
              "Ошибка парсинга командной строки. Интервал опросов задан неверно.");
}

TEST_F(HostQuestionTest, WithoutTheDialogAskIsAnUnsupportedKey) {
    PlatformPorts ports = fakes.Ports();
    ports.HostQuestion = nullptr;
    // The null port takes effect only once the changed ports are installed.
    InstallPlatform(ports);
    EXPECT_FALSE(Parse({u"/Ask"}));
    ASSERT_FALSE(fakes.MessageBox->Shown.empty());
    EXPECT_EQ(U8(fakes.MessageBox->Shown[0].Text),
              "Ошибка парсинга командной строки. Ключ \"/Ask\" не поддерживается.");
}

TEST_F(HostQuestionTest, WithoutAskTheRunningArgumentsAreTheCommandLinesAsTyped) {
    const std::vector<std::u16string> args = {u"/addr", u" x ", u"/Tries", u"2", u"/NoOffline"};
    EXPECT_TRUE(Parse(args));
    EXPECT_THAT(question->Shown, IsEmpty());
    // The list keeps " x " with its blanks and /addr in its own spelling; only an answered
    // question rewrites the arguments.
    EXPECT_THAT(gSettings.Arguments, ElementsAreArray(args));
    EXPECT_FALSE(gSettings.StartAtLoginAsked);
}

}  // namespace
}  // namespace tw::test
