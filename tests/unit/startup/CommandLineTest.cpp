// The command line as the user types it: which boxes appear, in which order, and what
// the settings and the ping object end up with.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "startup/Global.h"
#include "startup/modSettings.h"
#include "support/CoreTest.h"

namespace tw::test {
namespace {

// Hands argument lists to ParseCommandLine through the fake application services, then checks the
// boxes shown, the globals, the ping object and the recorded outcome. One table holds command
// lines that must be refused, each with its warning; the tests after it cover usage requests,
// accepted values, flags and failures of the engine or of the box itself. The fixture resets the
// globals around each test, but a test that parses several times in one body has to reset between
// rounds itself.
constexpr char16_t kWarningPrefix[] = u"Ошибка парсинга командной строки. ";

class CommandLineTest : public CoreTest {
protected:
    // The arguments must be in place before ParseCommandLine runs, as it takes them from the
    // services and not as a parameter. Nothing is reset here: boxes and globals from an earlier
    // call in the same test stay.
    bool Parse(std::vector<std::u16string> args) {
        fakes.AppServices->SetArguments(std::move(args));
        return ParseCommandLine();
    }
    // The warning's message, or nothing when no warning box was shown.
    std::optional<std::u16string> Warning() const {
        for (const auto& box : fakes.MessageBox->Shown) {
            if (box.Icon == MessageIcon::Warning) {
                return box.Text.substr(std::u16string(kWarningPrefix).size());
            }
        }
        return std::nullopt;
    }
    bool UsageShown() const {
        const auto& shown = fakes.MessageBox->Shown;
        // Only the last box counts, so this holds both for usage alone and for usage after a
        // warning. The check for an empty list comes first because back() needs an element.
        return !shown.empty() && shown.back().Icon == MessageIcon::Information &&
               shown.back().Text.starts_with(u"Использование: ");
    }
};

// Message is the warning without the prefix that all these warnings share. Name becomes part of
// the test's name, so it must be unique in the table and made of letters and digits.
struct RejectCase {
    const char* Name;
    std::vector<std::u16string> Args;
    std::u16string Message;
};

// GoogleTest finds this function by its argument's type; without it a failing row would be printed
// as raw bytes.
void PrintTo(const RejectCase& c, std::ostream* os) {
    *os << c.Name;
}

class CommandLineRejects : public CommandLineTest,
                           public ::testing::WithParamInterface<RejectCase> {};

TEST_P(CommandLineRejects, ShowsWarningThenUsageAndStartsNothing) {
    const RejectCase& c = GetParam();
    EXPECT_FALSE(Parse(c.Args));
    // An ASSERT, since the lines below index the list: the warning must be box 0 and the usage box
    // 1.
    ASSERT_EQ(fakes.MessageBox->Shown.size(), 2u);
    EXPECT_EQ(fakes.MessageBox->Shown[0].Icon, MessageIcon::Warning);
    EXPECT_EQ(fakes.MessageBox->Shown[0].Text, kWarningPrefix + c.Message);
    EXPECT_TRUE(UsageShown());
    // A refused command line gets neither a ping object nor a started socket library, so there is
    // nothing to undo.
    EXPECT_EQ(gPing, nullptr);
    EXPECT_TRUE(fakes.Sockets->StartupVersions.empty());
    EXPECT_EQ(LastParseOutcome(), ParseOutcome::CommandLineError);
}

const std::u16string kBadTimeout = u"Таймаут задан неверно.";
const std::u16string kBadInterval = u"Интервал опросов задан неверно.";
const std::u16string kBadTries = u"Количество попыток задано неверно.";
const std::u16string kNoAddress = u"Пингуемый адрес не задан.";
const std::u16string kBadSlow = u"Порог задержки задан неверно.";
const std::u16string kBadLoss = u"Порог потерь задан неверно.";

// The numeric rows sit just outside the accepted ranges: timeout and slow 1 to 86400000, interval
// 1000 to 65535, tries 1 to 999999, loss 1 to 100. A key that stands where a number is due is read
// as a bad number. An address key takes whatever follows: in "/addr /timeout 500" the address is
// "/timeout", and 500 is then refused as a key.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineRejects,
    ::testing::Values(
        RejectCase{"TimeoutZero", {u"/addr", u"h", u"/timeout", u"0"}, kBadTimeout},
        RejectCase{"TimeoutAboveMax", {u"/addr", u"h", u"/Timeout", u"86400001"}, kBadTimeout},
        RejectCase{"TimeoutNegative", {u"/addr", u"h", u"/TIMEOUT", u"-1"}, kBadTimeout},
        RejectCase{"TimeoutLast", {u"/addr", u"h", u"/Timeout"}, kBadTimeout},
        RejectCase{
            "TimeoutFollowedByKey", {u"/Timeout", u"/NoOnline", u"/addr", u"h"}, kBadTimeout},
        RejectCase{
            "TimeoutBeyond32Bits", {u"/addr", u"h", u"/timeout", u"4294967296"}, kBadTimeout},
        RejectCase{"TimeoutNotANumber", {u"/addr", u"h", u"/timeout", u"ten"}, kBadTimeout},
        RejectCase{"IntervalBelowMin", {u"/addr", u"h", u"/interval", u"999"}, kBadInterval},
        RejectCase{"IntervalAboveMax", {u"/addr", u"h", u"/interval", u"65536"}, kBadInterval},
        RejectCase{"IntervalLast", {u"/addr", u"h", u"/Interval"}, kBadInterval},
        RejectCase{
            "IntervalBeyond32Bits", {u"/interval", u"99999999999", u"/addr", u"h"}, kBadInterval},
        RejectCase{"TriesZero", {u"/addr", u"h", u"/tries", u"0"}, kBadTries},
        RejectCase{"TriesAboveMax", {u"/addr", u"h", u"/tries", u"1000000"}, kBadTries},
        RejectCase{"TriesFollowedByKey", {u"/addr", u"h", u"/Tries", u"/NoOffline"}, kBadTries},
        RejectCase{"LaterInvalidValueStillFails",
                   {u"/addr", u"h", u"/tries", u"5", u"/tries", u"0"},
                   kBadTries},
        RejectCase{"SlowZero", {u"/addr", u"h", u"/slow", u"0"}, kBadSlow},
        RejectCase{"SlowAboveMax", {u"/addr", u"h", u"/Slow", u"86400001"}, kBadSlow},
        RejectCase{"SlowNegative", {u"/addr", u"h", u"/SLOW", u"-5"}, kBadSlow},
        RejectCase{"SlowLast", {u"/addr", u"h", u"/Slow"}, kBadSlow},
        RejectCase{"SlowFollowedByKey", {u"/Slow", u"/Stats", u"/addr", u"h"}, kBadSlow},
        RejectCase{"SlowNotANumber", {u"/addr", u"h", u"/slow", u"fast"}, kBadSlow},
        RejectCase{
            "SlowLaterInvalidValue", {u"/addr", u"h", u"/slow", u"200", u"/slow", u"0"}, kBadSlow},
        RejectCase{"LossZero", {u"/addr", u"h", u"/loss", u"0"}, kBadLoss},
        RejectCase{"LossAboveMax", {u"/addr", u"h", u"/Loss", u"101"}, kBadLoss},
        RejectCase{"LossLast", {u"/addr", u"h", u"/LOSS"}, kBadLoss},
        RejectCase{"LossWithPercentSign", {u"/addr", u"h", u"/loss", u"30%"}, kBadLoss},
        RejectCase{
            "LossLaterInvalidValue", {u"/loss", u"30", u"/addr", u"h", u"/loss", u"-1"}, kBadLoss},
        RejectCase{"NoSlowTakesNoValue",
                   {u"/addr", u"h", u"/NoSlow", u"5"},
                   u"Ключ \"5\" не поддерживается."},
        RejectCase{"NoAddressKey", {u"/timeout", u"100"}, kNoAddress},
        RejectCase{"AddressOnlyBlanks", {u"/addr", u"   "}, kNoAddress},
        RejectCase{"AddressKeyLast", {u"/NoOnline", u"/Address"}, kNoAddress},
        RejectCase{
            "HostWithoutKeyKeepsItsCase", {u"MyRouter"}, u"Ключ \"MyRouter\" не поддерживается."},
        RejectCase{
            "QuestionMarkAmongOthers", {u"/?", u"/addr", u"h"}, u"Ключ \"/?\" не поддерживается."},
        RejectCase{"KeyIsNotTrimmed",
                   {u"/addr", u"h", u" /NoOnline"},
                   u"Ключ \" /NoOnline\" не поддерживается."},
        RejectCase{
            "NoPrefixMatching", {u"/addr", u"h", u"/NoOnl"}, u"Ключ \"/NoOnl\" не поддерживается."},
        RejectCase{"AddressKeyTakesTheNextKeyAsItsValue",
                   {u"/addr", u"/timeout", u"500"},
                   u"Ключ \"500\" не поддерживается."},
        RejectCase{"FirstErrorDecides",
                   {u"/bogus", u"/timeout", u"0"},
                   u"Ключ \"/bogus\" не поддерживается."}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST_F(CommandLineTest, NoArgumentsOrBlanksOrQuestionMarkShowUsageAlone) {
    // Blank arguments do not count, so "/?" between two empty ones is still a request for usage.
    // Beside a real key it is not: the table above has "/?" with "/addr h" refused as unsupported.
    const std::vector<std::vector<std::u16string>> requests = {
        {}, {u"   "}, {u"", u"\t"}, {u"/?"}, {u" /? "}, {u"", u"/?", u""}};
    for (const auto& args : requests) {
        // The count of one box below is for this round only, so the boxes of the round before must
        // go.
        fakes.MessageBox->Shown.clear();
        EXPECT_FALSE(Parse(args));
        ASSERT_EQ(fakes.MessageBox->Shown.size(), 1u) << U8(fakes.AppServices->Text);
        EXPECT_TRUE(UsageShown());
        EXPECT_EQ(LastParseOutcome(), ParseOutcome::UsageRequested);
        EXPECT_EQ(gPing, nullptr);
    }
}

TEST_F(CommandLineTest, EveryAddressKeyInAnyCaseSetsTheTrimmedAddress) {
    for (const char16_t* key : {u"/address", u"/ADDR", u"/Ip", u"/dNs"}) {
        ResetSettings();
        // ASSERT ends the test on a failed parse, before gPing is dereferenced below.
        ASSERT_TRUE(Parse({key, u"  gateway\t"})) << U8(key);
        EXPECT_EQ(gAddress, u"gateway");
        EXPECT_EQ(gPing->Address(), u"gateway");
    }
}

TEST_F(CommandLineTest, LaterAddressKeyReplacesEarlierOne) {
    ASSERT_TRUE(Parse({u"/addr", u"first", u"/IP", u"second"}));
    EXPECT_EQ(gAddress, u"second");
}

// A blank address is an error only if it is the final one: " " alone is refused, but here "host"
// replaces it before that is decided.
TEST_F(CommandLineTest, BlankAddressIsReplacedByALaterAddressKey) {
    ASSERT_TRUE(Parse({u"/addr", u" ", u"/dns", u"host"}));
    EXPECT_EQ(gAddress, u"host");
}

// The numbers here are the ones the tables below expect for options a row does not give: timeout
// 10000, interval 30000, one try.
TEST_F(CommandLineTest, DefaultsWhenOnlyAnAddressIsGiven) {
    ASSERT_TRUE(Parse({u"/addr", u"10.0.0.1"}));
    EXPECT_EQ(gPing->Timeout(), 10000);
    EXPECT_EQ(gPing->Tries(), 1);
    EXPECT_EQ(gInterval, 30000);
    EXPECT_FALSE(gNoOnline || gNoOffline || gNoOnlineLog || gNoOfflineLog);
    // Without their keys the quality settings are off.
    EXPECT_FALSE(gSettings.Stats || gSettings.NoSlow || gSettings.NoSlowLog || gSettings.History);
    // Zero can mean "off" because the parser refuses it as a typed threshold; the smallest
    // accepted value is 1.
    EXPECT_EQ(gSettings.Slow, 0);
    EXPECT_EQ(gSettings.Loss, 0);
    EXPECT_TRUE(fakes.MessageBox->Shown.empty());
    EXPECT_EQ(LastParseOutcome(), ParseOutcome::Started);
}

// A row gives one key but lists all three resulting numbers, so an option that also changed
// another one would fail.
struct AcceptCase {
    std::u16string Key;
    std::u16string Value;
    int32_t Timeout;
    int32_t Interval;
    int32_t Tries;
};

TEST_F(CommandLineTest, NumericOptionsAcceptTheirBoundsAndRoundFractions) {
    // Values are trimmed, a comma works as the decimal sign, and halves go to the even neighbour:
    // 1000.5 gives 1000, 1001,5 gives 1002. Bounds apply after rounding, so 0.6 tries becomes 1
    // and is accepted.
    const std::vector<AcceptCase> cases = {
        {u"/timeout", u"1", 1, 30000, 1},
        {u"/TIMEOUT", u"86400000", 86400000, 30000, 1},
        {u"/Interval", u"1000", 10000, 1000, 1},
        {u"/interval", u"65535", 10000, 65535, 1},
        {u"/tries", u"1", 10000, 30000, 1},
        {u"/Tries", u"999999", 10000, 30000, 999999},
        {u"/interval", u" 2000 ", 10000, 2000, 1},
        {u"/interval", u"1000.5", 10000, 1000, 1},  // a half goes to the even neighbour
        {u"/interval", u"1001,5", 10000, 1002, 1},
        {u"/tries", u"0.6", 10000, 30000, 1},
    };
    for (const AcceptCase& c : cases) {
        // Back to the start values, so that a number set by one row cannot pass for the result of
        // the next.
        ResetProgramGlobals();
        ASSERT_TRUE(Parse({u"/addr", u"h", c.Key, c.Value})) << U8(c.Key + u" " + c.Value);
        EXPECT_EQ(gPing->Timeout(), c.Timeout) << U8(c.Value);
        EXPECT_EQ(gInterval, c.Interval) << U8(c.Value);
        EXPECT_EQ(gPing->Tries(), c.Tries) << U8(c.Value);
    }
}

// The last value wins only if every one is valid: the refused row "/tries 5 /tries 0" shows that a
// later bad value is not ignored in favour of the earlier good one.
TEST_F(CommandLineTest, LastValidValueOfARepeatedKeyCounts) {
    ASSERT_TRUE(Parse({u"/timeout", u"5", u"/addr", u"h", u"/timeout", u"7"}));
    EXPECT_EQ(gPing->Timeout(), 7);
}

TEST_F(CommandLineTest, QualityThresholdsAcceptTheirBoundsAndTheLastRepeatCounts) {
    struct Case {
        // Without the address, which the loop puts in front; a threshold whose key is missing is
        // expected to be 0.
        std::vector<std::u16string> Args;
        int32_t Slow;
        int32_t Loss;
    };
    const std::vector<Case> cases = {
        {{u"/slow", u"1"}, 1, 0},
        {{u"/SLOW", u"86400000"}, 86400000, 0},
        {{u"/loss", u"1"}, 0, 1},
        {{u"/Loss", u"100"}, 0, 100},
        {{u"/slow", u" 250 "}, 250, 0},
        {{u"/slow", u"300", u"/loss", u"30", u"/Slow", u"200", u"/LOSS", u"40"}, 200, 40},
    };
    for (const Case& c : cases) {
        ResetProgramGlobals();
        std::vector<std::u16string> args = {u"/addr", u"h"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        ASSERT_TRUE(Parse(args)) << U8(c.Args[1]);
        EXPECT_EQ(gSettings.Slow, c.Slow) << U8(c.Args[1]);
        EXPECT_EQ(gSettings.Loss, c.Loss) << U8(c.Args[1]);
        // The thresholds are the tray's alone: the ping object keeps its defaults.
        EXPECT_EQ(gPing->Timeout(), 10000);
        EXPECT_EQ(gInterval, 30000);
    }
}

TEST_F(CommandLineTest, FlagsAreSetOnceAndRepeatsChangeNothing) {
    // /NoOnline comes twice in different case; a key that toggled its flag would leave it false.
    ASSERT_TRUE(Parse({u"/noonline", u"/NOOFFLINE", u"/NoOnlineLog", u"/noofflinelog", u"/NoOnline",
                       u"/addr", u"h"}));
    EXPECT_TRUE(gNoOnline);
    EXPECT_TRUE(gNoOffline);
    EXPECT_TRUE(gNoOnlineLog);
    EXPECT_TRUE(gNoOfflineLog);
}

TEST_F(CommandLineTest, EachFlagSetsOnlyItsOwnSetting) {
    // The order must match that of the array set below, because the two are paired by index alone.
    const std::u16string flags[] = {u"/NoOnline", u"/NoOffline", u"/NoOnlineLog", u"/NoOfflineLog",
                                    u"/Stats",    u"/NoSlow",    u"/NoSlowLog",   u"/History"};
    for (size_t chosen = 0; chosen < std::size(flags); ++chosen) {
        SCOPED_TRACE(chosen);
        ResetProgramGlobals();
        // The flag is given twice, so setting it again is checked for all eight.
        ASSERT_TRUE(Parse({u"/addr", u"h", flags[chosen], flags[chosen]}));
        // These are copies of the globals, so the array has to be built after the parse.
        const bool set[] = {gNoOnline,           gNoOffline,       gNoOnlineLog,
                            gNoOfflineLog,       gSettings.Stats,  gSettings.NoSlow,
                            gSettings.NoSlowLog, gSettings.History};
        // All eight settings are checked for each flag: with /NoSlow chosen, index 5 must be true
        // and the other seven false, /NoSlowLog among them.
        for (size_t flag = 0; flag < std::size(flags); ++flag) {
            EXPECT_EQ(set[flag], flag == chosen) << "flag " << flag;
        }
    }
}

// The command line itself is valid here, so no usage follows the error box. The ping object
// already exists when the engine fails, unlike after a refused command line, where gPing stays
// null.
TEST_F(CommandLineTest, EngineThatCannotStartShowsOnlyItsOwnBox) {
    fakes.Icmp->FailCreate = true;
    EXPECT_FALSE(Parse({u"/addr", u"host"}));
    ASSERT_EQ(fakes.MessageBox->Shown.size(), 1u);
    EXPECT_EQ(fakes.MessageBox->Shown[0].Icon, MessageIcon::Error);
    EXPECT_FALSE(UsageShown());
    EXPECT_NE(gPing, nullptr);  // kept until the program ends
    EXPECT_EQ(LastParseOutcome(), ParseOutcome::EngineFailed);
}

// For a bad number the error thrown by the message box does not leave ParseCommandLine: it returns
// false and the outcome is still recorded.
TEST_F(CommandLineTest, FailingUsageDisplayForABadNumberStillEndsStartUp) {
    fakes.MessageBox->ThrowOnShow = true;
    EXPECT_FALSE(Parse({u"/addr", u"h", u"/tries", u"x"}));
    EXPECT_EQ(LastParseOutcome(), ParseOutcome::CommandLineError);
}

// For an unknown key the same error passes through to the caller, so code that calls
// ParseCommandLine must expect it.
TEST_F(CommandLineTest, FailingUsageDisplayForAnUnknownKeyIsNotCaught) {
    fakes.MessageBox->ThrowOnShow = true;
    EXPECT_THROW(Parse({u"/bogus"}), RuntimeError);
}

TEST_F(CommandLineTest, AddressOfAnyContentIsTakenAsItIs) {
    std::u16string huge(5000, u'x');
    // Control characters, a zero-width space and a surrogate pair, all inside the text, must come
    // through unit for unit, as must the 5000 units of the other address. Neither length nor
    // content is checked at this stage.
    std::u16string odd = u"хост\u0001\u0007\u200Bname\U0001F600";
    for (const std::u16string& address : {huge, odd}) {
        ResetProgramGlobals();
        ASSERT_TRUE(Parse({u"/addr", address}));
        EXPECT_EQ(gAddress, address);
    }
}

}  // namespace
}  // namespace tw::test
