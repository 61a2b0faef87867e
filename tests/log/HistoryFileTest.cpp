// The history file on the real Linux layer: rotation of real files, a link planted at
// either name, another writer holding the lock, and the offset the clock reads for a time
// zone with half hours and summer time.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>

#include "RealLogTest.h"
#include "log/csHistory.h"
#include "platform/Utf.h"
#include "platform/posix/PosixClock.h"
#include "platform/posix/UniqueFd.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

constexpr char kHeader[] = "time,rtt_ms,status,tries\r\n";
// The text has 33 characters, but sizeof gives 34 because it counts the terminating zero. The
// tests at the rotation bound depend on that extra one.
constexpr char kLine[] = "2015-03-07T09:05:02+03:00,4,0,1\r\n";

// Works on real files in a private folder under the scratch directory. A test prepares the current
// file, the rotated one or a link first, then makes a csHistory on Path() and passes it to
// Record(), whose result is empty when the write succeeded and holds the report when it failed.
class HistoryFileTest : public RealLogTest {
protected:
    HistoryFileTest() {
        folder = scratch + "/logs";
        fs::create_directories(folder);
        // The mode is set outright because the one create_directories gives depends on the umask,
        // and a folder that others can write to is refused before any of the file checks here
        // would matter.
        chmod(folder.c_str(), 0700);
    }
    std::string Path() const { return folder + "/host.v2.csv"; }
    std::string Rotated() const { return folder + "/host.v2.csv.1"; }
    // `size` bytes of 100-byte lines.
    static void Fill(const std::string& path, size_t size) {
        std::string text(size, 'x');
        // Index 99 is the hundredth byte, so 300 bytes get newlines at 99, 199 and 299. A size
        // that is no multiple of 100 ends in an unfinished line.
        for (size_t at = 99; at < size; at += 100) {
            text[at] = '\n';
        }
        WriteAll(path, text);
    }
    // Records one answered poll; returns what the debugger output received.
    static std::string Record(csHistory& history) {
        ::testing::internal::CaptureStderr();
        history.Record(4, 0, 1);
        return ::testing::internal::GetCapturedStderr();
    }
    std::string folder;
};

TEST_F(HistoryFileTest, AFullFileBecomesTheRotatedOneReplacingTheOlderAndANewOneStarts) {
    WriteAll(Rotated(), "older\n");
    // sizeof kLine - 1 is the line's 33 bytes, so the file starts 33 bytes below the bound and the
    // new line would bring it to the bound exactly. That already counts as full.
    const size_t before = csHistory::kRotateAtBytes - sizeof kLine + 1;  // reaches it exactly
    Fill(Path(), before);
    csHistory history(Utf8ToUtf16(Path()));
    EXPECT_EQ(Record(history), "");
    // The rotated file keeps its old size: the rotation comes before the write, and the line that
    // caused it goes into the new file, after a fresh header.
    EXPECT_EQ(fs::file_size(Rotated()), before);
    EXPECT_EQ(ReadAll(Path()), std::string(kHeader) + kLine);
    history.Record(4, 0, 1);
    EXPECT_EQ(ReadAll(Path()), std::string(kHeader) + kLine + kLine);
    EXPECT_EQ(fs::file_size(Rotated()), before);
}

TEST_F(HistoryFileTest, OneByteShortOfTheBoundTheFileGrows) {
    // One byte less than in the test above: 34 below the bound plus a line of 33 leaves the file
    // at the bound minus one, so it is appended to and nothing is rotated.
    const size_t before = csHistory::kRotateAtBytes - sizeof kLine;
    std::string text(before, 'x');
    text.back() = '\n';
    WriteAll(Path(), text);
    csHistory history(Utf8ToUtf16(Path()));
    EXPECT_EQ(Record(history), "");
    EXPECT_FALSE(fs::exists(Rotated()));
    EXPECT_EQ(fs::file_size(Path()), csHistory::kRotateAtBytes - 1);
    EXPECT_EQ(ReadAll(Path()), text + kLine);
}

TEST_F(HistoryFileTest, ALinkAtTheRotatedNameIsReplacedNotFollowed) {
    const std::string victim = scratch + "/victim";
    WriteAll(victim, "precious\n");
    fs::create_symlink(victim, Rotated());
    // The file is at the bound already, so the next record has to rotate it onto the name where
    // the link stands.
    Fill(Path(), csHistory::kRotateAtBytes);
    csHistory history(Utf8ToUtf16(Path()));
    EXPECT_EQ(Record(history), "");
    EXPECT_EQ(ReadAll(victim), "precious\n");
    // The rotated name must now be a file of its own. Had the rotation written through the link,
    // the link would still be here and the victim would have changed.
    EXPECT_FALSE(fs::is_symlink(Rotated()));
    EXPECT_EQ(fs::file_size(Rotated()), csHistory::kRotateAtBytes);
}

struct LinkCase {
    const char* Name;
    size_t TargetSize;  // 0: dangling
};

// The three targets cover different ways to go wrong: a small file could be appended to, a full
// one could set off a rotation of the link, and a dangling link could have its target created by
// the open.
class PlantedHistoryLink : public HistoryFileTest,
                           public ::testing::WithParamInterface<LinkCase> {};

TEST_P(PlantedHistoryLink, IsNeitherWrittenThroughNorRotatedAndTheLineIsKept) {
    const std::string victim = scratch + "/victim";
    if (GetParam().TargetSize > 0) {
        Fill(victim, GetParam().TargetSize);
    }
    fs::create_symlink(victim, Path());
    csHistory history(Utf8ToUtf16(Path()));
    const std::string debug = Record(history);
    EXPECT_NE(debug.find("Не удалось записать файл истории."), std::string::npos) << debug;
    EXPECT_NE(debug.find("a symbolic link stands at " + Path()), std::string::npos) << debug;
    EXPECT_TRUE(fs::is_symlink(Path()));
    // symlink_status looks at the name itself. A plain exists() follows links, so a dangling link
    // moved to the rotated name would pass for nothing there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Rotated())));
    if (GetParam().TargetSize > 0) {
        EXPECT_EQ(fs::file_size(victim), GetParam().TargetSize);
    } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
    }
    // What is kept is the line alone. The header is no part of the pending text.
    EXPECT_EQ(history.Pending(), kLine);
    // The report goes to the error log, once.
    history.Record(4, 0, 1);
    const std::string errors = SupportErrors(stateHome);
    EXPECT_EQ(errors.find("Не удалось записать файл истории."),
              errors.rfind("Не удалось записать файл истории."));
}

INSTANTIATE_TEST_SUITE_P(Table, PlantedHistoryLink,
                         ::testing::Values(LinkCase{"ToASmallFile", 300},
                                           LinkCase{"ToAFullFile", csHistory::kRotateAtBytes},
                                           LinkCase{"Dangling", 0}),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST_F(HistoryFileTest, AFolderOthersCanWriteToIsRefused) {
    chmod(folder.c_str(), 0777);
    csHistory history(Utf8ToUtf16(Path()));
    const std::string debug = Record(history);
    EXPECT_NE(debug.find("the folder " + folder + " can be written by other users"),
              std::string::npos)
        << debug;
    EXPECT_FALSE(fs::exists(Path()));
}

TEST_F(HistoryFileTest, AnotherWriterHoldingTheLockKeepsTheLineForTheNextWrite) {
    WriteAll(Path(), std::string(kHeader) + "2015-03-07T09:05:00+03:00,1,0,1\r\n");
    // A flock lock belongs to the open file description, not to the process. This second open of
    // the file therefore conflicts with the one csHistory makes, and no child process is needed to
    // play the other writer.
    const posix::UniqueFd other(::open(Path().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_TRUE(other);
    ASSERT_EQ(::flock(other.Get(), LOCK_EX), 0);
    csHistory history(Utf8ToUtf16(Path()));
    const std::string debug = Record(history);
    EXPECT_NE(debug.find("Error number: 70"), std::string::npos) << debug;
    EXPECT_EQ(ReadAll(Path()), std::string(kHeader) + "2015-03-07T09:05:00+03:00,1,0,1\r\n");
    EXPECT_EQ(history.Pending(), kLine);
    // The descriptor stays open and just the lock is dropped, so the lock alone decides between
    // the failed write above and the successful one below.
    ASSERT_EQ(::flock(other.Get(), LOCK_UN), 0);
    // Without an event loop the next poll writes what was kept, before its own line.
    history.Record(5, 0, 1);
    EXPECT_EQ(ReadAll(Path()), std::string(kHeader) + "2015-03-07T09:05:00+03:00,1,0,1\r\n" +
                                   kLine + "2015-03-07T09:05:02+03:00,5,0,1\r\n");
    EXPECT_TRUE(history.Pending().empty());
}

// Each case turns one instant into local time and back. 1772947799 is 01:59:59 at -03:30, and one
// second later the clock reads 03:00:00 at -02:30. In the autumn pair two instants 3600 seconds
// apart both read 02:00:00, and only the offset, +02:00 or +01:00, tells them apart. POSIX zone
// strings count west as positive, so -5:30 means +05:30.
TEST_F(HistoryFileTest, TheClockGivesTheOffsetOfTheZoneAtEachMoment) {
    struct Case {
        const char* Zone;
        time_t Instant;
        const char* Text;
    };
    // POSIX zone strings need no zone database. St. John's: -03:30, summer -02:30 from
    // the second Sunday of March 02:00; 2026-03-08 05:30 UTC is that change.
    const Case cases[] = {
        {"UTC0", 1797665703, "2026-12-19T07:35:03+00:00"},
        {"<+0530>-5:30", 1797665703, "2026-12-19T13:05:03+05:30"},
        {"<-0330>3:30<-0230>,M3.2.0,M11.1.0", 1772947799, "2026-03-08T01:59:59-03:30"},
        {"<-0330>3:30<-0230>,M3.2.0,M11.1.0", 1772947800, "2026-03-08T03:00:00-02:30"},
        {"<+0100>-1<+0200>,M3.5.0,M10.5.0/3", 1792886400, "2026-10-25T02:00:00+02:00"},
        {"<+0100>-1<+0200>,M3.5.0,M10.5.0/3", 1792890000, "2026-10-25T02:00:00+01:00"},
    };
    for (const Case& c : cases) {
        ScopedEnv zone("TZ", c.Zone);
        // The C library keeps the zone it has read, so a changed TZ has to be announced before the
        // conversion.
        tzset();
        const ZonedTime time = posix::ZonedTimeAt({c.Instant, 0});
        EXPECT_EQ(HistoryTime(UtcMilliseconds(time), time.UtcOffsetMinutes), c.Text) << c.Zone;
        // The instant must come back unchanged whatever the zone. It is widened to 64 bits before
        // the multiplication, since milliseconds would overflow 32 bits.
        EXPECT_EQ(UtcMilliseconds(time), int64_t{c.Instant} * 1000) << c.Zone;
    }
    // The last ScopedEnv has ended by now, so this drops the last case's zone for the tests that
    // follow in the same process.
    tzset();
}

}  // namespace
}  // namespace tw::test
