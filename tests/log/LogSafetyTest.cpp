// The log and the support library's error log never write through a link planted at
// their path, nor into a folder that someone else could change; paths from the
// environment are taken as they are written.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "RealLogTest.h"
#include "log/csLog.h"
#include "log/modLogging.h"
#include "platform/Utf.h"
#include "startup/modSettings.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// Sets up the state folder in some odd condition, then calls Start(), which lets InitLogging
// choose the path and write the start line. An empty result means the line was written; otherwise
// ExpectRefusal() checks the reason in the report.
class LogSafetyTest : public RealLogTest {
protected:
    std::string LogFolder() const { return stateHome + "/Orvantis Works/Tarnwell Watch"; }
    // The name follows from the address Start() sets; the two have to change together.
    std::string LogFile() const { return LogFolder() + "/10.0.0.1.v2.log"; }

    // InitLogging for 10.0.0.1; returns what the debugger output received.
    std::string Start() {
        gAddress = u"10.0.0.1";
        ::testing::internal::CaptureStderr();
        InitLogging(gAddress);
        return ::testing::internal::GetCapturedStderr();
    }
    // The reason must come right after the opening bracket of the description. The bracket is not
    // closed here, so text may follow the reason.
    static void ExpectRefusal(const std::string& debug, const std::string& why) {
        EXPECT_EQ(debug.rfind("csLog::Dump() ==> ", 0), 0u) << debug;
        EXPECT_NE(debug.find("Error number: 75\r\nDescription:  Path/File access error (" + why),
                  std::string::npos)
            << debug;
    }
};

// The history tests have a struct of the same name with other members. Both sit in unnamed
// namespaces, so they are separate types and do not clash at link time.
struct LinkCase {
    const char* Name;
    bool TargetExists;
};

class PlantedLink : public LogSafetyTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(PlantedLink, AtTheLogsPathIsNotWrittenThroughAndIsReported) {
    fs::create_directories(LogFolder());
    // Closed to others, so that the link is the one thing left to refuse.
    chmod(LogFolder().c_str(), 0700);
    const std::string target = scratch + "/victim";
    if (GetParam().TargetExists) {
        WriteAll(target, "precious\n");
    }
    fs::create_symlink(target, LogFile());
    const std::string debug = Start();
    ExpectRefusal(debug, "a symbolic link stands at " + LogFile());
    if (GetParam().TargetExists) {
        EXPECT_EQ(ReadAll(target), "precious\n");
    } else {
        // Opening a dangling link for writing with creation allowed would make its target, so the
        // target must still be missing. symlink_status checks the name without following a link
        // there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    }
    EXPECT_TRUE(fs::is_symlink(LogFile()));
    // The text is kept, as for any failed write.
    EXPECT_NE(Utf16ToUtf8(gLog().Buffer()).find(ExpectedStartLine()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, PlantedLink,
                         ::testing::Values(LinkCase{"ToAnExistingFile", true},
                                           LinkCase{"Dangling", false}),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST_F(LogSafetyTest, FolderOthersCanWriteToIsRefusedWithTheReason) {
    fs::create_directories(LogFolder());
    // Three ways for others to write: everyone with the sticky bit set, the group alone, and
    // others without read permission. The sticky bit is no excuse.
    for (const mode_t mode : {01777, 0770, 0702}) {
        chmod(LogFolder().c_str(), mode);
        // Each round begins with a reset log, so text kept after one refusal does not carry over
        // into the next.
        ResetLog();
        ExpectRefusal(Start(), "the folder " + LogFolder() + " can be written by other users");
        EXPECT_FALSE(fs::exists(LogFile())) << std::oct << mode;
    }
    // Others may read and enter the folder here but not write to it, and that is accepted.
    chmod(LogFolder().c_str(), 0755);
    ResetLog();
    EXPECT_EQ(Start(), "");
    EXPECT_TRUE(fs::exists(LogFile()));
}

TEST_F(LogSafetyTest, FolderOfAnotherUserIsRefusedWithTheReason) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    fs::create_directories(LogFolder());
    // This mode passes the check on write permission, which leaves the owner as the reason for the
    // refusal.
    chmod(LogFolder().c_str(), 0755);
    ASSERT_EQ(chown(LogFolder().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ExpectRefusal(Start(), "the folder " + LogFolder() + " belongs to another user");
    EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(LogSafetyTest, FoldersTheProgramMakesAreItsUsersAlone) {
    const mode_t old = umask(0);  // the modes are the program's own choice, not the umask's
    Start();
    // The umask belongs to the whole process, so it is put back before the first ASSERT can leave
    // the test.
    umask(old);
    for (const std::string& folder : {stateHome + "/Orvantis Works", LogFolder()}) {
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
    EXPECT_TRUE(fs::exists(LogFile()));
}

TEST_F(LogSafetyTest, SupportErrorLogIsNotWrittenThroughALink) {
    fs::create_directories(stateHome + "/Orvantis Works");
    // With the folder itself in order, the link is the only obstacle to the error log.
    chmod((stateHome + "/Orvantis Works").c_str(), 0700);
    const std::string target = scratch + "/victim";
    WriteAll(target, "precious\n");
    fs::create_symlink(target, stateHome + "/Orvantis Works/support-errors.log");
    // A folder that cannot be made (a file stands at its parent's name) makes the log's
    // write fail, and the report goes to the error log.
    WriteAll(scratch + "/blocked", "");
    csLog& log = gLog();
    log.Path(Utf8ToUtf16(scratch + "/blocked/missing"));
    log.LogEvent(u"x");
    ::testing::internal::CaptureStderr();
    log.Dump(false, false);
    const std::string debug = ::testing::internal::GetCapturedStderr();
    // Shows that the write did fail and was reported; otherwise an untouched target would prove
    // nothing.
    EXPECT_NE(debug.find("csLog::Dump()"), std::string::npos);
    EXPECT_EQ(ReadAll(target), "precious\n");
}

TEST_F(LogSafetyTest, BackslashInTheStateFolderIsPartOfItsName) {
    const std::string odd = scratch + "/a\\b";
    fs::create_directories(odd);
    // The backslash is an ordinary character in a Linux file name. Were it taken for a separator,
    // the folders would appear under a/b instead.
    ScopedEnv state("XDG_STATE_HOME", odd.c_str());
    EXPECT_EQ(Start(), "");
    EXPECT_TRUE(fs::exists(odd + "/Orvantis Works/Tarnwell Watch/10.0.0.1.v2.log"));
    EXPECT_FALSE(fs::exists(scratch + "/a/b"));
}

TEST_F(LogSafetyTest, BackslashInHomeIsPartOfItsName) {
    const std::string odd = scratch + "/home\\x";
    fs::create_directories(odd);
    // With XDG_STATE_HOME unset the path is built from HOME and .local/state, so this covers the
    // second source of the state folder.
    ScopedEnv state("XDG_STATE_HOME", nullptr);
    ScopedEnv home("HOME", odd.c_str());
    EXPECT_EQ(Start(), "");
    EXPECT_TRUE(fs::exists(odd + "/.local/state/Orvantis Works/Tarnwell Watch/10.0.0.1.v2.log"));
    EXPECT_FALSE(fs::exists(scratch + "/home"));
}

}  // namespace
}  // namespace tw::test
