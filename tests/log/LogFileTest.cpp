// The log's file on disk: the mark, the line format, and writes that fail and later
// succeed without losing or reordering anything.

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "RealLogTest.h"
#include "log/csLog.h"
#include "log/modLogging.h"
#include "platform/Utf.h"
#include "startup/modSettings.h"

namespace tw::test {
namespace {

// The delimiter as it stands in the file, with stamp and line end. A Dump whose second argument is
// true puts it after the text logged so far.
const std::string kDelimiter = Line(kDelimiterLine);

// Drives the one shared gLog(): LogAt() points it at a folder, events gather in its buffer, and a
// Dump tries to write them. The failure tests differ in the fault they set up and in the error
// number they expect; ExpectFailuresKeepEverythingInOrder() runs the common sequence, and the
// callback each test passes takes the fault away.
class LogFileTest : public RealLogTest {
protected:
    csLog& LogAt(const std::string& folder) {
        csLog& log = gLog();
        log.Path(Utf8ToUtf16(folder));
        log.FileNamePrefix(u"host");
        log.FileNameExtension(u"v2.log");
        log.FileStyle(5);
        // With 0 the events stay in the buffer until a Dump is called, so a test decides when the
        // write is tried. The writers that want each event on disk at once set 1.
        log.MaxBufferSize(0);
        return log;
    }
    // Asked of the log at each call, so it follows a later change of folder or prefix.
    std::string Path() { return Utf16ToUtf8(gLog().FileName()); }

    // Dump under a captured stderr; returns what the debugger output received.
    std::string DumpCapturingDebug(bool delimiter) {
        ::testing::internal::CaptureStderr();
        gLog().Dump(false, delimiter);
        return ::testing::internal::GetCapturedStderr();
    }

    // Expects one report on the debugger output, starting at its first byte, and the same report
    // in the support error log without the leading "csLog::Dump() ==> ". For number 76 the part
    // compared ends in "Error number: 76" and a line end; the description after it is left open.
    void ExpectOneFailureReport(const std::string& debug, int number) {
        const std::string head = "csLog::Dump() ==> " + Path() +
                                 "\r\n\r\nНе удалось записать файл с сообщениями.\r\n\r\n" +
                                 "Error number: " + std::to_string(number) + "\r\n";
        // rfind with position 0 can match at the start only, so any output ahead of the report
        // fails the check.
        EXPECT_EQ(debug.rfind(head, 0), 0u) << debug;
        EXPECT_EQ(debug.find("csLog::Dump()", 1), std::string::npos) << debug;  // once
        const std::string errors = SupportErrors(stateHome);
        const std::string entry = head.substr(std::string("csLog::Dump() ==> ").size());
        EXPECT_NE(errors.find(entry), std::string::npos) << errors;
    }

    // Two failing dumps with new lines between, then the fault goes and one more dump.
    void ExpectFailuresKeepEverythingInOrder(int number, const std::function<void()>& clear) {
        csLog& log = gLog();
        log.LogEvent(u"первая");
        ExpectOneFailureReport(DumpCapturingDebug(false), number);
        log.LogEvent(u"вторая");
        const std::string second = DumpCapturingDebug(true);
        EXPECT_EQ(second.rfind("csLog::Dump() ==> ", 0), 0u);
        // The delimiter asked for by the failed dump is kept as well, in its place after the
        // second line. The third line, logged later, has to follow it.
        EXPECT_EQ(Utf16ToUtf8(log.Buffer()), Line("первая") + Line("вторая") + kDelimiter);
        // Read before the fault goes, to know what the file held. An empty result stands for a
        // missing file too, and then the mark is expected ahead of the text; otherwise the kept
        // text continues the old content without a second mark.
        const std::string before = ReadAll(Path());
        // The checks up to here are EXPECTs, which do not leave the function when they fail, so
        // the fault is still taken away after a failed check.
        clear();
        log.LogEvent(u"третья");
        EXPECT_EQ(DumpCapturingDebug(false), "");
        EXPECT_TRUE(log.Buffer().empty());
        const std::string expected = Line("первая") + Line("вторая") + kDelimiter + Line("третья");
        EXPECT_EQ(ReadAll(Path()), before.empty() ? kBom + expected : before + expected);
    }
};

TEST_F(LogFileTest, StartLineAndDelimiterAreWrittenByteForByte) {
    gAddress = u"10.0.0.1";
    InitLogging(gAddress);
    gLog().Dump(false, true);
    const std::string file = stateHome + "/Orvantis Works/Tarnwell Watch/10.0.0.1.v2.log";
    // The log line's own test: its bytes are written out here, elsewhere they come from
    // ExpectedTexts.h.
    EXPECT_EQ(ReadAll(file),
              "\xEF\xBB\xBF"
              "[09:05:02] [07.03.2015] "
              "\xD0\xA1\xD1\x82\xD0\xB0\xD1\x80\xD1\x82\xD1\x83\xD0\xB5\xD0\xBC"  // Стартуем
              " Talvek - Tarnwell watch 1.5.38...\r\n"
              "[09:05:02] [07.03.2015] ---------- ~ ----------\r\n");
}

TEST_F(LogFileTest, MarkOnAMissingAndOnAnEmptyFileAndNeverTwice) {
    csLog& log = LogAt(scratch);
    log.LogEvent(u"a");
    log.Dump(false, false);
    log.LogEvent(u"b");
    log.Dump(false, false);
    EXPECT_EQ(ReadAll(Path()), kBom + Line("a") + Line("b"));

    // A new prefix moves the log to another file, and Path() now names that one. It exists with no
    // bytes, which must count as a new file and get the mark.
    log.FileNamePrefix(u"empty");
    WriteAll(Path(), "");
    log.LogEvent(u"c");
    log.Dump(false, true);
    EXPECT_EQ(ReadAll(Path()), kBom + Line("c") + kDelimiter);
}

TEST_F(LogFileTest, AFolderThatCannotBeMadeFailsEachDumpOnceAndTheTextFollowsWhenItCan) {
    // A file stands where the folder's parent would be; a missing folder alone is made again.
    const std::string folder = scratch + "/not/yet";
    // No folder can be made below a plain file, whoever asks, so this fault works for root too,
    // unlike one made with file modes.
    WriteAll(scratch + "/not", "");
    LogAt(folder);
    ExpectFailuresKeepEverythingInOrder(76, [&] {
        std::filesystem::remove(scratch + "/not");
        std::filesystem::create_directories(folder);
    });
}

TEST_F(LogFileTest, ReadOnlyFileFailsEachDumpOnceAndTheTextFollowsWhenWritable) {
    LogAt(scratch);
    WriteAll(Path(), kBom + Line("old"));
    ASSERT_EQ(chmod(Path().c_str(), 0444), 0);
    bool immutable = false;
    if (geteuid() == 0) {
        // Root ignores file modes; the immutable flag stops even root.
        int fd = open(Path().c_str(), O_RDONLY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            // Added to the flags just read, so the file's other attributes stay as they were.
            flags |= FS_IMMUTABLE_FL;
            immutable = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) {
            close(fd);
        }
        if (!immutable) {
            GTEST_SKIP() << "running as root on a filesystem without the immutable flag";
        }
    }
    // The immutable flag has to go before the chmod, because it blocks a change of mode as well.
    // Left in place it would also keep the file from being deleted.
    ExpectFailuresKeepEverythingInOrder(75, [&] {
        if (immutable) {
            int fd = open(Path().c_str(), O_RDONLY);
            int flags = 0;
            ioctl(fd, FS_IOC_GETFLAGS, &flags);
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
            close(fd);
        }
        chmod(Path().c_str(), 0644);
    });
}

TEST_F(LogFileTest, AnotherWriterHoldingTheLockFailsEachDumpOnceButNeverBlocksReaders) {
    LogAt(scratch);
    WriteAll(Path(), kBom + Line("old"));
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child opens the file itself after the fork, so the lock is on its own open file
    // description. It answers 'L' once it holds the lock, then waits for a byte. _exit ends it
    // without running the test program's exit handlers, and the lock goes with its descriptors.
    if (child == 0) {
        const int fd = open(Path().c_str(), O_WRONLY | O_APPEND);
        char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'L' : 'E';
        ssize_t ignored = write(fromChild[1], &ok, 1);
        char go = 0;
        ignored = read(toChild[0], &go, 1);
        static_cast<void>(ignored);
        _exit(0);
    }
    char state = 0;
    // Waits for the child's answer, so the first dump cannot run before the lock is taken.
    ASSERT_EQ(read(fromChild[0], &state, 1), 1);
    ASSERT_EQ(state, 'L');
    ExpectFailuresKeepEverythingInOrder(70, [&] {
        // While the lock is held the file can be read.
        EXPECT_EQ(ReadAll(Path()), kBom + Line("old"));
        char go = 'G';
        ASSERT_EQ(write(toChild[1], &go, 1), 1);
        int status = 0;
        // Once the child has been reaped its lock is gone. Without this wait the next dump could
        // still find the file locked.
        waitpid(child, &status, 0);
    });
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) {
        close(fd);
    }
}

TEST_F(LogFileTest, FullDiskFailsEachDumpOnceWritesNoPieceAndTheTextFollowsWhenThereIsRoom) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const std::string mountPoint = scratch + "/small";
    std::filesystem::create_directories(mountPoint);
    // A mount namespace of this process's own: the tmpfs goes away with it, even after a
    // crash, and nobody else sees it.
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << strerror(errno);
    // Mounts may be shared between namespaces. Making them all private first keeps the tmpfs below
    // from spreading to the rest of the system.
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << strerror(errno);
    // The mode is given because a tmpfs root is open to all by default, and the log refuses a
    // folder that others can write to.
    ASSERT_EQ(mount("tw-log-test", mountPoint.c_str(), "tmpfs", 0, "size=64k,mode=0755"), 0)
        << strerror(errno);
    // The destructor also runs when an ASSERT leaves the test early. MNT_DETACH takes the mount
    // away even if something in it is still open.
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint};

    csLog& log = LogAt(mountPoint);
    log.LogEvent(u"before");
    log.Dump(false, false);
    const std::string filler = mountPoint + "/filler";
    {
        const int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        // Writes until the disk is full: a short write still counts as progress, and the one after
        // it fails and ends the loop.
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }
    // Leave about one page free: a text of several pages does not fit, a part of it would.
    std::filesystem::resize_file(filler, std::filesystem::file_size(filler) - 4096);
    const std::string kept = ReadAll(Path());
    std::u16string longLine(6000, u'ж');
    // Each ж takes two bytes in UTF-8, so the line is over 12000 bytes, close to three pages of
    // 4096. With one page free a plain write would leave its first part in the file.
    log.LogEvent(longLine);
    ExpectOneFailureReport(DumpCapturingDebug(false), 61);
    EXPECT_EQ(ReadAll(Path()), kept);  // not a byte of the failed text
    log.LogEvent(u"после");
    ExpectOneFailureReport(DumpCapturingDebug(true), 61);
    EXPECT_EQ(ReadAll(Path()), kept);

    std::filesystem::remove(filler);
    log.LogEvent(u"end");
    EXPECT_EQ(DumpCapturingDebug(false), "");
    EXPECT_EQ(ReadAll(Path()),
              kept + Line(Utf16ToUtf8(longLine)) + Line("после") + kDelimiter + Line("end"));
}

TEST_F(LogFileTest, OverlongAddressIsLoggedUnderANameTheFileSystemTakes) {
    gAddress = std::u16string(5000, u'a');
    ::testing::internal::CaptureStderr();
    InitLogging(gAddress);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(gLog().Buffer().empty());
    const std::string folder = stateHome + "/Orvantis Works/Tarnwell Watch";
    // The empty braces stand for the end iterator, so the vector takes in the whole folder. The
    // count is asserted before the first element is used.
    std::vector<std::filesystem::path> files(std::filesystem::directory_iterator(folder), {});
    ASSERT_EQ(files.size(), 1u);
    // The log itself reports the shortened name, so Path() and the file on disk agree. 255 bytes
    // is the longest single name the usual Linux file systems take.
    EXPECT_EQ(files[0].string(), Path());
    EXPECT_EQ(files[0].filename().string().size(), 255u);
    EXPECT_EQ(ReadAll(Path()), kBom + Line(ExpectedStartLine()));
}

}  // namespace
}  // namespace tw::test
