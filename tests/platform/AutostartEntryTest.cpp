// The XDG autostart list as the Linux layer keeps it: entries written through GLib's key
// files read back to the same command line, safe names only, hidden entries left out.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/Utf.h"
#include "platform/posix/PosixLoginStart.h"
#include "tray/LoginCommand.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// Runs the real autostart list against a throwaway configuration folder, to which XDG_CONFIG_HOME
// points for the length of each test. Tests write entries through the list and read them back, or
// plant files by hand and see what the list makes of them. Write and Remove report by text: an
// empty string is success, anything else is the reason for the failure. The environment belongs to
// the whole process, so the destructor puts the variable back before the next test.
class AutostartEntryTest : public ::testing::Test {
protected:
    AutostartEntryTest() {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's.
        char pattern[] = "/tmp/tw-autostart-XXXXXX";
        root_ = mkdtemp(pattern);
        // Copied before setenv, which may invalidate the pointer getenv gave. An empty optional
        // means the variable was not set, which differs from set but empty.
        if (const char* old = getenv("XDG_CONFIG_HOME")) {
            saved_ = old;
        }
        // The folder is only named here, not made, so the first Write has to create it.
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    }
    ~AutostartEntryTest() override {
        if (saved_) {
            setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        fs::remove_all(root_);
    }
    std::string Folder() const { return root_ + "/config/autostart"; }
    // A file that cannot be opened reads as an empty string.
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Constructed before the constructor's body sets XDG_CONFIG_HOME, so the tests rely on the
    // list looking the variable up at each call.
    posix::PosixLoginStart list;
    std::string root_;
    std::optional<std::string> saved_;
};

TEST_F(AutostartEntryTest, AWrittenEntryReadsBackToTheSameArguments) {
    // The arguments hold what the two layers of escaping must carry: spaces, a backslash, a quote,
    // a line break, a percent sign, a dollar and a backtick.
    const std::vector<std::u16string> argv = {u"/opt/a b/tarnwell-watch", u"/Address",
                                              u"роутер\\дом", u"/IP", u"x\"y\ny%z$`"};
    const std::u16string line = JoinCommandLine(CommandSyntax::DesktopEntry, argv);
    ASSERT_EQ(Utf16ToUtf8(list.Write(u"tarnwell-watch-x.desktop", line, u"Tarnwell watch: x")), "");
    const std::vector<LoginEntry> entries = list.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, u"tarnwell-watch-x.desktop");
    EXPECT_EQ(entries[0].CommandLine, line);
    EXPECT_EQ(SplitCommandLine(CommandSyntax::DesktopEntry, entries[0].CommandLine), argv);
    // The key file's own escapes on top of the Exec key's quoting: a backslash twice over,
    // the line break as \n.
    const std::string text = Read(Folder() + "/tarnwell-watch-x.desktop");
    // The router name's single backslash becomes two by the Exec quoting and four in the file. The
    // quote in the last argument gains one backslash, which the file doubles, and the percent sign
    // is doubled just once.
    EXPECT_NE(text.find("Exec=\"/opt/a b/tarnwell-watch\" /Address \"роутер\\\\\\\\дом\" /IP "
                        "\"x\\\\\"y\\ny%%z\\\\$\\\\`\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
    EXPECT_NE(text.find("Name=Tarnwell watch: x\n"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(Folder().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the folder made by Write is
    // open to its user alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(Utf16ToUtf8(list.Remove(u"tarnwell-watch-x.desktop")), "");
    EXPECT_TRUE(list.Entries().empty());
    EXPECT_EQ(Utf16ToUtf8(list.Remove(u"tarnwell-watch-x.desktop")), "");  // already gone
}

TEST_F(AutostartEntryTest, NamesWithAFolderOrALeadingDotAreRefused) {
    for (const std::u16string name :
         {u"../evil.desktop", u".hidden.desktop", u"a/b.desktop", u""}) {
        EXPECT_NE(Utf16ToUtf8(list.Write(name, u"tw /Address x", u"t")), "") << Utf16ToUtf8(name);
        // Remove has to refuse the same names, or it could delete files outside the folder.
        EXPECT_NE(Utf16ToUtf8(list.Remove(name)), "") << Utf16ToUtf8(name);
    }
    // Where "../evil.desktop" would have landed, one level above the autostart folder.
    EXPECT_FALSE(fs::exists(root_ + "/config/evil.desktop"));
    // A refused Write may or may not have made the folder; either is accepted as long as nothing
    // is in it.
    EXPECT_TRUE(!fs::exists(Folder()) || fs::is_empty(Folder()));
}

TEST_F(AutostartEntryTest, HiddenEntriesAndOtherFilesStartNothing) {
    fs::create_directories(Folder());
    std::ofstream(Folder() + "/a.desktop") << "[Desktop Entry]\nType=Application\nName=a\n"
                                              "Exec=tarnwell-watch /Address a\n";
    // Differs from the first entry only in its letter and Hidden=true, so that key alone must keep
    // it out.
    std::ofstream(Folder() + "/b.desktop") << "[Desktop Entry]\nType=Application\nName=b\n"
                                              "Exec=tarnwell-watch /Address b\nHidden=true\n";
    std::ofstream(Folder() + "/c.txt") << "[Desktop Entry]\nExec=tarnwell-watch /Address c\n";
    // The suffix is right but the contents do not parse: the list must pass over it and still
    // return the good entry.
    std::ofstream(Folder() + "/d.desktop") << "not a key file\n";
    const std::vector<LoginEntry> entries = list.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, u"a.desktop");
    EXPECT_EQ(entries[0].CommandLine, u"tarnwell-watch /Address a");
}

TEST_F(AutostartEntryTest, AFileWhereTheFolderShouldBeSaysWhy) {
    fs::create_directories(root_ + "/config");
    // An empty regular file takes the folder's name, so no entry can be made below it.
    std::ofstream(Folder()) << "";
    const std::string why = Utf16ToUtf8(list.Write(u"tarnwell-watch-x.desktop", u"tw", u"t"));
    EXPECT_NE(why.find("autostart"), std::string::npos) << why;
    // The reason must carry the system's own error text besides the path.
    EXPECT_NE(why.find("Not a directory"), std::string::npos) << why;
}

TEST_F(AutostartEntryTest, ARelativeConfigHomeIsIgnoredForTheHomeFolder) {
    const char* home = getenv("HOME");
    const std::string savedHome = home != nullptr ? home : "";
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    const std::u16string why = list.Write(u"tarnwell-watch-x.desktop", u"tw", u"t");
    // Put back before the checks, as the fixture restores only XDG_CONFIG_HOME.
    setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(Utf16ToUtf8(why), "");
    // The XDG rules take a relative path as invalid, so the default, .config under HOME, applies.
    EXPECT_TRUE(fs::exists(root_ + "/.config/autostart/tarnwell-watch-x.desktop"));
}

TEST_F(AutostartEntryTest, TheProgramsPathIsTheRunningExecutable) {
    // The kernel's link is resolved to the real file, so the program's path must be absolute and
    // free of links too.
    EXPECT_EQ(Utf16ToUtf8(list.ProgramPath()), fs::canonical("/proc/self/exe").string());
}

}  // namespace
}  // namespace tw::test
