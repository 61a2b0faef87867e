// The command line of a login entry: written in the Exec key's or CommandLineToArgvW's
// syntax and read back to the same arguments, named safely after the address, and
// recognised as this program's for an address.

#include <gmock/gmock.h>

#include "support/CoreTest.h"
#include "tray/LoginCommand.h"

namespace tw::test {
namespace {

using Argv = std::vector<std::u16string>;

// Adds nothing of its own to CoreTest. The table-in-body tests run on it directly and JoinTest
// derives from it to add a parameter, so a member put here reaches both kinds.
class LoginCommandTest : public CoreTest {};

// One argument list with its line in each syntax. Both lines serve as the expected output of the
// join and as the input of the split, so they must be spelled exactly as JoinCommandLine writes
// them; other spellings that split alike belong in the hand-written test below.
struct Joined {
    const char* Name;
    Argv Args;
    std::u16string Exec;
    std::u16string Windows;
};

// The literals carry C++ escaping on top of the syntax's own, so four backslashes in the source
// are two in the line.
const Joined kJoined[] = {
    {"PlainWordsStayBare",
     {u"/usr/bin/tarnwell-watch", u"/Address", u"gateway", u"/Interval", u"5000"},
     u"/usr/bin/tarnwell-watch /Address gateway /Interval 5000",
     u"\"/usr/bin/tarnwell-watch\" /Address gateway /Interval 5000"},
    {"BlanksInThePathAndTheName",
     {u"/home/a b/tarnwell-watch", u"/Addr", u"my host"},
     u"\"/home/a b/tarnwell-watch\" /Addr \"my host\"",
     u"\"/home/a b/tarnwell-watch\" /Addr \"my host\""},
    {"Ipv6LiteralWithZoneAndPercent",
     {u"tw", u"/Address", u"fe80::1%eth0", u"/NoOnline"},
     u"tw /Address fe80::1%%eth0 /NoOnline",
     u"\"tw\" /Address fe80::1%eth0 /NoOnline"},
    {"InternationalName",
     {u"tw", u"/Address", u"роутер.дом", u"/Stats", u"/History"},
     u"tw /Address роутер.дом /Stats /History",
     u"\"tw\" /Address роутер.дом /Stats /History"},
    {"ShellCharactersQuotedAndEscaped",
     {u"tw", u"/Address", u"a\"b$c`d\\e"},
     u"tw /Address \"a\\\"b\\$c\\`d\\\\e\"",
     u"\"tw\" /Address \"a\\\"b$c`d\\e\""},
    {"EmptyArgumentAndTrailingBackslashes",
     {u"C:\\Program Files\\tw.exe", u"", u"dir\\", u"q \\"},
     u"\"C:\\\\Program Files\\\\tw.exe\" \"\" \"dir\\\\\" \"q \\\\\"",
     u"\"C:\\Program Files\\tw.exe\" \"\" dir\\ \"q \\\\\""},
};

// WithParamInterface rather than TestWithParam, which would bring in a second ::testing::Test base
// beside the fixture's.
class JoinTest : public LoginCommandTest, public ::testing::WithParamInterface<Joined> {};

TEST_P(JoinTest, ArgumentsBecomeOneLineThatSplitsBackIntoThem) {
    const Joined& c = GetParam();
    EXPECT_EQ(U8(JoinCommandLine(CommandSyntax::DesktopEntry, c.Args)), U8(c.Exec));
    EXPECT_EQ(U8(JoinCommandLine(CommandSyntax::Windows, c.Args)), U8(c.Windows));
    // Splits the table's line, not the joined result, so a mistake made alike in joining and
    // splitting can't cancel out.
    EXPECT_EQ(SplitCommandLine(CommandSyntax::DesktopEntry, c.Exec), c.Args);
    EXPECT_EQ(SplitCommandLine(CommandSyntax::Windows, c.Windows), c.Args);
}

// The row's Name becomes part of the test's name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(LoginCommand, JoinTest, ::testing::ValuesIn(kJoined),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST_F(LoginCommandTest, LinesWrittenByHandSplitAsTheDesktopAndWindowsSplitThem) {
    // Runs of blanks and tabs separate once, single quotes group, an unquoted %u leaves no
    // argument, and text touching a closing quote joins it: "a b"c is a bc.
    const std::pair<std::u16string, Argv> exec[] = {
        {u"tarnwell-watch /Address 192.168.1.1", {u"tarnwell-watch", u"/Address", u"192.168.1.1"}},
        {u"  tarnwell-watch\t/Address  'my host' %u", {u"tarnwell-watch", u"/Address", u"my host"}},
        {u"tw \"a b\"c %%d", {u"tw", u"a bc", u"%d"}},
    };
    for (const auto& [line, args] : exec) {
        EXPECT_EQ(SplitCommandLine(CommandSyntax::DesktopEntry, line), args) << U8(line);
    }
    // Three backslashes before a quote give one backslash and a literal quote. An empty pair of
    // quotes is an argument, while blanks at the end add none.
    const std::pair<std::u16string, Argv> windows[] = {
        {u"C:\\tw\\tw.exe /Address x", {u"C:\\tw\\tw.exe", u"/Address", u"x"}},
        {u"\"C:\\a b\\tw.exe\"  a\\\\\\\"b \"c\"\"\"d\"", {u"C:\\a b\\tw.exe", u"a\\\"b", u"c\"d"}},
        {u"tw.exe \"\" x", {u"tw.exe", u"", u"x"}},
        {u"tw.exe", {u"tw.exe"}},
        {u"tw.exe /Address x \t ", {u"tw.exe", u"/Address", u"x"}},
        // Three quotes give one and leave the quoting as it was; an unclosed name ends
        // the line.
        {u"tw.exe \"a\"\"\" b", {u"tw.exe", u"a\" b"}},
        {u"\"C:\\a b\\tw.exe", {u"C:\\a b\\tw.exe"}},
    };
    for (const auto& [line, args] : windows) {
        EXPECT_EQ(SplitCommandLine(CommandSyntax::Windows, line), args) << U8(line);
    }
}

TEST_F(LoginCommandTest, EntryNamesHoldNoSeparatorNoLeadingDotAndStayDistinct) {
    // Case is folded, so both spellings of gateway share an entry. Other bytes of the UTF-8 text
    // become _ and two hex digits, and _ itself becomes _5f: otherwise a_2f would get the name of
    // a/. A leading dot is harmless behind the prefix.
    const std::pair<std::u16string, std::u16string> names[] = {
        {u"gateway", u"tarnwell-watch-gateway.desktop"},
        {u"GateWay", u"tarnwell-watch-gateway.desktop"},
        {u"../../etc/passwd", u"tarnwell-watch-.._2f.._2fetc_2fpasswd.desktop"},
        {u".hidden", u"tarnwell-watch-.hidden.desktop"},
        {u"fe80::1%eth0", u"tarnwell-watch-fe80_3a_3a1_25eth0.desktop"},
        {u"a_2f", u"tarnwell-watch-a_5f2f.desktop"},
        {u"дом", u"tarnwell-watch-_d0_b4_d0_be_d0_bc.desktop"},
    };
    for (const auto& [address, name] : names) {
        EXPECT_EQ(U8(LoginEntryName(CommandSyntax::DesktopEntry, address)), U8(name));
    }
    // The Windows name is folded too but escapes less: blanks and ! stay, and the line feed
    // becomes a plain _ without its code.
    EXPECT_EQ(U8(LoginEntryName(CommandSyntax::Windows, u"Gateway\n")), "Tarnwell watch: gateway_");
    EXPECT_EQ(U8(LoginEntryName(CommandSyntax::Windows, u"my host!")), "Tarnwell watch: my host!");
    // A long address keeps a bounded name, still told apart from its neighbour.
    const std::u16string longA(300, u'a');
    // Differs from longA only in its 301st character, so a name that was merely cut short would be
    // the same for both.
    const std::u16string longB = longA + u"b";
    const std::u16string nameA = LoginEntryName(CommandSyntax::DesktopEntry, longA);
    EXPECT_LE(nameA.size(), 200u);
    // The 64-bit FNV-1a of the folded address, as entries made before are named: a name
    // that changed would leave them behind.
    EXPECT_TRUE(U8(nameA).ends_with("~ee7717eba7a17e21.desktop")) << U8(nameA);
    EXPECT_NE(nameA, LoginEntryName(CommandSyntax::DesktopEntry, longB));
}

TEST_F(LoginCommandTest, AnEntryIsThisProgramsWhenItRunsItForTheSameAddress) {
    struct Case {
        CommandSyntax Syntax;
        Argv Args;
        bool Ours;
    };
    const std::u16string linux = u"/usr/bin/tarnwell-watch";
    const std::u16string windows = u"C:\\Program Files\\Tarnwell watch\\tarnwell-watch.exe";
    // A bare program name matches, but a path must be the program's own, compared without case on
    // Windows. The address is trimmed and folded, and the last address option wins, as /DNS does
    // over /Ip. After /Timeout the word /Address is taken as that option's value, so gateway is no
    // address there.
    const Case cases[] = {
        {CommandSyntax::DesktopEntry, {linux, u"/Address", u"gateway"}, true},
        {CommandSyntax::DesktopEntry, {u"tarnwell-watch", u"/addr", u" GATEWAY "}, true},
        {CommandSyntax::DesktopEntry,
         {u"tarnwell-watch", u"/Timeout", u"/Address", u"gateway"},
         false},
        {CommandSyntax::DesktopEntry, {u"tarnwell-watch", u"/Ip", u"x", u"/DNS", u"gateway"}, true},
        {CommandSyntax::DesktopEntry, {u"tarnwell-watch", u"/Address", u"router"}, false},
        {CommandSyntax::DesktopEntry,
         {u"/opt/other/tarnwell-watch", u"/Address", u"gateway"},
         false},
        {CommandSyntax::DesktopEntry, {u"ping", u"/Address", u"gateway"}, false},
        {CommandSyntax::DesktopEntry, {u"tarnwell-watch", u"/Ask"}, false},
        {CommandSyntax::DesktopEntry, {}, false},
        {CommandSyntax::Windows, {windows, u"/Address", u"gateway"}, true},
        {CommandSyntax::Windows,
         {u"c:\\program files\\tarnwell watch\\TARNWELL-WATCH.EXE", u"/Address", u"gateway"},
         true},
        {CommandSyntax::Windows, {u"tarnwell-watch", u"/Address", u"gateway"}, true},
        {CommandSyntax::Windows, {u"D:\\tarnwell-watch.exe", u"/Address", u"gateway"}, false},
    };
    for (const Case& c : cases) {
        const std::u16string& program = c.Syntax == CommandSyntax::Windows ? windows : linux;
        EXPECT_EQ(StartsProgramFor(c.Syntax, c.Args, program, u"gateway"), c.Ours)
            << U8(JoinCommandLine(c.Syntax, c.Args));
    }
}

}  // namespace
}  // namespace tw::test
