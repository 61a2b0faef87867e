// The graph's reading of the history on the real Linux layer: by the writer's rules, and
// never waiting on what stands at the path instead of a file. And the rotation's refusal
// of a folder at the rotated name, in words.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

#include "RealLogTest.h"
#include "platform/ErrorRecord.h"
#include "platform/Utf.h"
#include "platform/posix/PosixFileAppender.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// The tests lay out real files and folders under the scratch folder and run the posix appender on
// them, so the kernel's own answers are judged. One places a different thing at the same path for
// each case and compares the reason the opening gives; the other renames a file onto a folder and
// reads the error thrown. The folder has to be 0700 before the appender is asked, because a folder
// others may write is itself a reason to refuse.
class ReadingRulesTest : public RealLogTest {
protected:
    std::string folder = scratch + "/own";
    std::string path = folder + "/host.v2.csv.1";
    posix::PosixFileAppender files;
};

TEST_F(ReadingRulesTest, OnlyARegularFileInTheUsersOwnFolderIsOpenedAndNothingWaits) {
    struct Case {
        const char* Name;
        std::function<void(const std::string& folder, const std::string& path)> Place;
        ReadRefusal Refusal;
    };
    const Case cases[] = {
        {"a regular file", [](auto&, auto& p) { WriteAll(p, "time,rtt_ms,status,tries\r\n"); },
         ReadRefusal::None},
        {"nothing", [](auto&, auto&) {}, ReadRefusal::Missing},
        {"a FIFO without a writer", [](auto&, auto& p) { ::mkfifo(p.c_str(), 0600); },
         ReadRefusal::NotRegular},
        {"a folder", [](auto&, auto& p) { fs::create_directory(p); }, ReadRefusal::NotRegular},
        {"a link to a regular file",
         [](auto& f, auto& p) {
             // The target is a regular file in the same private folder, so only the link can be
             // the reason.
             WriteAll(f + "/real", "x");
             fs::create_symlink(f + "/real", p);
         },
         ReadRefusal::Link},
        {"a file in a folder others may write",
         [](auto& f, auto& p) {
             WriteAll(p, "x");
             ::chmod(f.c_str(), 0777);
         },
         ReadRefusal::FolderNotOwn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Built anew for each case, so that a FIFO, a link or the 0777 mode left by one case
        // cannot decide the next.
        fs::remove_all(folder);
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
        c.Place(folder, path);
        // Opened on another thread, so that an open stuck on the FIFO shows as a timeout.
        auto opening =
            std::async(std::launch::async, [&] { return files.OpenForReading(Utf8ToUtf16(path)); });
        ASSERT_EQ(opening.wait_for(std::chrono::seconds(5)), std::future_status::ready)
            << "the opening waits";
        const ReadOpening opened = opening.get();
        EXPECT_EQ(opened.Refusal, c.Refusal);
        EXPECT_EQ(opened.File != nullptr, c.Refusal == ReadRefusal::None);
        if (opened.File) {
            char bytes[64] = {};
            // The header line has 24 characters and CR LF, 26 bytes. Reading from offset 5 skips
            // "time," and leaves 21, fewer than the buffer holds, so the count is cut by the
            // file's end.
            EXPECT_EQ(opened.File->Size(), 26);
            EXPECT_EQ(opened.File->ReadAt(5, bytes), 21u);
            EXPECT_EQ(std::string(bytes, 6), "rtt_ms");
        }
    }
}

TEST_F(ReadingRulesTest, ARenameOntoAFolderIsRefusedNamingTheFolder) {
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    const std::string csv = folder + "/host.v2.csv";
    WriteAll(csv, "x\r\n");
    // The inner folder makes the target a folder that is not empty.
    fs::create_directories(path + "/inside");
    try {
        files.Rename(Utf8ToUtf16(csv), Utf8ToUtf16(path), u"csHistory");
        FAIL() << "renamed onto a folder";
    } catch (...) {
        const ErrorRecord error = CurrentErrorRecord();
        EXPECT_EQ(error.Number, kErrPathFileAccess);
        EXPECT_NE(Utf16ToUtf8(error.Description).find("a folder stands at " + path),
                  std::string::npos)
            << Utf16ToUtf8(error.Description);
    }
    // A refused rename must leave the source in place with its bytes, or the history would be
    // lost.
    EXPECT_EQ(ReadAll(csv), "x\r\n");
}

}  // namespace
}  // namespace tw::test
