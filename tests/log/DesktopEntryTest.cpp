// Command lines from desktop entries: quoting, field codes, and what is never accepted.

#include <gtest/gtest.h>

#include "platform/posix/DesktopEntry.h"

namespace tw::test {
namespace {

using posix::DesktopEntry;
using posix::ExpandExec;

// Checks three functions of the desktop-entry code separately, on strings alone and without
// touching the disk. The ExecLines table feeds ExpandExec one command line per case with a fixed
// path and compares the argument list or expects a refusal. The other tests cover which keys
// ParseDesktopEntry takes from which group, and how FileUrl encodes a path.
struct ExecCase {
    const char* Exec;
    std::vector<std::string> Expected;  // empty: the line is refused
};

class ExecLines : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecLines, BecomeArgumentsWithThePathAsOneArgument) {
    std::vector<std::string> argv;
    // The path contains a space on purpose: it must arrive as one argument, although spaces in the
    // command line itself separate arguments.
    const bool ok = ExpandExec(GetParam().Exec, "/logs/my host.v2.log", argv);
    if (GetParam().Expected.empty()) {
        EXPECT_FALSE(ok);
    } else {
        ASSERT_TRUE(ok);
        EXPECT_EQ(argv, GetParam().Expected);
    }
}

// Without a file code the path is added at the end, so "editor" alone still opens it. %i, %c and
// %k yield no argument at all, %% yields one percent sign, and a code may sit inside an argument,
// as in --file=%f. A line that names no program is refused, even when %f would supply a path.
INSTANTIATE_TEST_SUITE_P(
    Table, ExecLines,
    ::testing::Values(ExecCase{"editor %f", {"editor", "/logs/my host.v2.log"}},
                      ExecCase{"editor %F", {"editor", "/logs/my host.v2.log"}},
                      ExecCase{"editor --new %u",
                               {"editor", "--new", "file:///logs/my%20host.v2.log"}},
                      ExecCase{"editor %U", {"editor", "file:///logs/my%20host.v2.log"}},
                      ExecCase{"editor", {"editor", "/logs/my host.v2.log"}},
                      ExecCase{"editor %i %c %k %f", {"editor", "/logs/my host.v2.log"}},
                      ExecCase{"editor 100%% %f", {"editor", "100%", "/logs/my host.v2.log"}},
                      ExecCase{"\"/opt/my editor/run\" -x %f",
                               {"/opt/my editor/run", "-x", "/logs/my host.v2.log"}},
                      ExecCase{"sh -c \"echo \\\"$0\\\"\" %f",
                               {"sh", "-c", "echo \"$0\"", "/logs/my host.v2.log"}},
                      ExecCase{"editor --file=%f", {"editor", "--file=/logs/my host.v2.log"}},
                      ExecCase{"", {}}, ExecCase{"   ", {}}, ExecCase{"\"unclosed %f", {}},
                      ExecCase{"%f", {}}, ExecCase{"%i", {}}));

TEST(DesktopEntries, ReadTheDesktopEntryGroupOnly) {
    DesktopEntry entry;
    // The text holds decoys: a localized Exec[ru], and a later group whose Exec and Hidden must
    // not override the entry's own. The parser sees a backslash and an s in Exec and must turn
    // them into a space; blanks around "=" do not count.
    ASSERT_TRUE(
        posix::ParseDesktopEntry("# comment\n"
                                 "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Exec=editor\\s--x %f\n"
                                 "Exec[ru]=other\n"
                                 "Terminal = true\n"
                                 "MimeType=text/plain;inode/directory;\n"
                                 "[Desktop Action new]\n"
                                 "Exec=wrong\n"
                                 "Hidden=true\n",
                                 entry));
    EXPECT_EQ(entry.Type, "Application");
    EXPECT_EQ(entry.Exec, "editor --x %f");
    EXPECT_TRUE(entry.Terminal);
    EXPECT_FALSE(entry.Hidden);
    EXPECT_EQ(entry.MimeTypes, (std::vector<std::string>{"text/plain", "inode/directory"}));
    // Without a [Desktop Entry] group parsing fails, even if an Exec key is present.
    EXPECT_FALSE(posix::ParseDesktopEntry("[Other]\nExec=x\n", entry));
}

TEST(DesktopEntries, FileUrlsEncodeEverythingButUnreservedCharacters) {
    // Encoding works on UTF-8 bytes, so Ж becomes %D0%96, while slashes stay. An unencoded # or ?
    // would start a fragment or a query and cut the path short.
    EXPECT_EQ(posix::FileUrl("/a b/Журнал#1?.log"),
              "file:///a%20b/%D0%96%D1%83%D1%80%D0%BD%D0%B0%D0%BB%231%3F.log");
}

}  // namespace
}  // namespace tw::test
