// A log folder removed while the program runs, on the real Linux layer: made again for the
// user alone, and the text kept goes in.

#include <sys/stat.h>

#include <filesystem>

#include "RealLogTest.h"
#include "log/csHistory.h"
#include "log/csLog.h"
#include "platform/Utf.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

using FolderAgainTest = RealLogTest;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST_F(FolderAgainTest, TheLogAndTheHistoryMakeTheirFolderAgainForTheUserAlone) {
    const std::string parent = stateHome + "/Orvantis Works";
    const std::string folder = parent + "/Tarnwell Watch";
    fs::create_directories(folder);
    csLog& log = gLog();
    log.Path(Utf8ToUtf16(folder));
    log.FileNamePrefix(u"host");
    log.FileNameExtension(u"v2.log");
    log.FileStyle(5);
    log.MaxBufferSize(1);
    csHistory history(Utf8ToUtf16(folder + "/host.v2.csv"));
    log.LogEvent(u"первая");
    history.Record(5, 0, 1);
    // Both folders go, as a cleaner of the state folder would take them.
    fs::remove_all(parent);
    history.Record(6, 0, 1);
    log.LogEvent(u"вторая");
    EXPECT_EQ(ReadAll(folder + "/host.v2.log"), kBom + Line("вторая"));
    EXPECT_EQ(ReadAll(folder + "/host.v2.csv"),
              "time,rtt_ms,status,tries\r\n2015-03-07T09:05:02+03:00,6,0,1\r\n");
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(parent), 0700u);
    // Nothing was lost: nothing to report.
    EXPECT_EQ(SupportErrors(stateHome).find("Не удалось записать"), std::string::npos)
        << SupportErrors(stateHome);
}

TEST_F(FolderAgainTest, AFolderMadeAgainForAnotherUserIsNotWrittenInto) {
    const std::string folder = stateHome + "/logs";
    fs::create_directories(folder);
    csLog& log = gLog();
    log.Path(Utf8ToUtf16(folder));
    log.FileNamePrefix(u"host");
    log.FileNameExtension(u"v2.log");
    log.FileStyle(5);
    log.MaxBufferSize(1);
    log.LogEvent(u"первая");
    fs::remove_all(folder);
    // Made again by someone else, open to all: the ownership checks hold.
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0777);
    log.LogEvent(u"вторая");
    EXPECT_FALSE(fs::exists(folder + "/host.v2.log"));
    EXPECT_EQ(Utf16ToUtf8(log.Buffer()), Line("вторая"));
    EXPECT_NE(SupportErrors(stateHome).find("can be written by other users"), std::string::npos);
}

}  // namespace
}  // namespace tw::test
