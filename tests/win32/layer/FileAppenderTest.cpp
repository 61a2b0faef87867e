// The log's file writer: appends under a share-read, deny-write open.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "platform/ErrorRecord.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Files.h"

namespace tw::win32 {
namespace {

using test::ReadAll;
using test::TempFolder;

// The iterator pair picks the range constructor, since string iterators do not convert to uint8_t,
// so the vector holds one element per character. An empty text gives an empty vector.
std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Stands in for another program's handle on the log. OPEN_ALWAYS creates a missing file, so
// success alone does not prove the file was there. The caller owns the handle, must test it before
// relying on the lock it stands for, and lets go of it with Reset or at the end of the scope.
UniqueFile Open(const std::u16string& path, DWORD access, DWORD share) {
    return UniqueFile(CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

class FileAppenderTest : public ::testing::Test {
protected:
    // Declared before path, whose initializer calls folder.File: members are built in declaration
    // order, so moving path above it would read an unbuilt folder.
    TempFolder folder;
    Win32FileAppender appender;
    const std::u16string path = folder.File(u"Журнал.v2.log");
};

// The first append meets no file and the second must start at byte 7, right after "first\r\n".
// Comparing the whole content also shows that the line ends are written as given.
TEST_F(FileAppenderTest, CreatesAMissingFileThenAppendsAtItsEnd) {
    appender.Append(path, Bytes("first\r\n"), u"csLog", kAppendLockWait);
    appender.Append(path, Bytes("second\r\n"), u"csLog", kAppendLockWait);
    const std::vector<unsigned char> content = ReadAll(path);
    EXPECT_EQ(std::string(content.begin(), content.end()), "first\r\nsecond\r\n");
}

TEST_F(FileAppenderTest, ReadersMayHoldTheFileWhileItIsWritten) {
    appender.Append(path, Bytes("a"), u"csLog", kAppendLockWait);
    // The reader has to share writing: Windows checks share modes both ways, so a reader offering
    // only FILE_SHARE_READ would itself make the next append's open fail.
    UniqueFile reader = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(reader);
    appender.Append(path, Bytes("b"), u"csLog", kAppendLockWait);
    const std::vector<unsigned char> content = ReadAll(path);
    EXPECT_EQ(std::string(content.begin(), content.end()), "ab");
}

TEST_F(FileAppenderTest, AnotherWriterHoldingTheFileMakesTheAppendFailWithItsRecord) {
    appender.Append(path, Bytes("kept"), u"csLog", kAppendLockWait);
    // Sharing only reads shuts out a second writer for as long as this handle lives, while ReadAll
    // can still look at the file.
    UniqueFile writer = Open(path, GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_TRUE(writer);
    // Taken before the call, so the elapsed time checked below covers the whole wait.
    const auto start = std::chrono::steady_clock::now();
    try {
        appender.Append(path, Bytes("lost?"), u"csLog", std::chrono::milliseconds(200));
        // FAIL records the failure and returns from the test; it throws nothing, so the catch
        // below sees only the appender's own error.
        FAIL() << "the append went through another writer's lock";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Record().Number, kErrPermissionDenied);
        EXPECT_EQ(e.Record().Source, u"csLog");
        EXPECT_FALSE(e.Record().Description.empty());
    }
    // Only a lower bound: the append must use up its 200 ms before giving up, while a slow machine
    // may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    writer.Reset();
    appender.Append(path, Bytes("+later"), u"csLog", kAppendLockWait);
    const std::vector<unsigned char> content = ReadAll(path);
    // "lost?" must be absent altogether: a refused append leaves no part of its bytes behind for
    // the later one to follow.
    EXPECT_EQ(std::string(content.begin(), content.end()), "kept+later");
}

TEST_F(FileAppenderTest, WriterThatLetsGoWithinTheWaitIsWaitedFor) {
    appender.Append(path, Bytes("kept"), u"csLog", kAppendLockWait);
    UniqueFile writer = Open(path, GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_TRUE(writer);
    // The lock goes after about 300 ms, so the append below can succeed only by trying again
    // within kAppendLockWait, which has to be longer than that.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        writer.Reset();
    });
    appender.Append(path, Bytes("+waited"), u"csLog", kAppendLockWait);
    // The thread resets writer through a reference, so it must have finished before writer leaves
    // the scope.
    release.join();
    const std::vector<unsigned char> content = ReadAll(path);
    EXPECT_EQ(std::string(content.begin(), content.end()), "kept+waited");
}

TEST_F(FileAppenderTest, TheAppenderHoldsNoHandleAfterItsWrite) {
    appender.Append(path, Bytes("x"), u"csLog", kAppendLockWait);
    // An exclusive open succeeds only when nobody holds the file any more.
    UniqueFile exclusive = Open(path, GENERIC_WRITE, 0);
    EXPECT_TRUE(exclusive);
}

// The appender creates a missing file but not a missing folder, and the error has to tell the two
// apart: path not found, not file not found.
TEST_F(FileAppenderTest, MissingFolderRaisesPathNotFound) {
    try {
        appender.Append(folder.File(u"нет\\file.log"), Bytes("x"), u"csLog", kAppendLockWait);
        FAIL() << "wrote into a missing folder";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Record().Number, kErrPathNotFound);
    }
}

// One row of the mapping: the code Windows reports and the error number the appender must raise
// for it.
struct ErrorCase {
    uint32_t System;
    int32_t Runtime;
};

TEST(FileAppenderErrors, SystemErrorsMapToTheStandardRuntimeErrors) {
    // Several system codes share one runtime error. A sharing violation counts as permission
    // denied, which is the number the test with a second writer expects once the wait is over.
    const ErrorCase cases[] = {
        {ERROR_FILE_NOT_FOUND, kErrFileNotFound},
        {ERROR_PATH_NOT_FOUND, kErrPathNotFound},
        {ERROR_ACCESS_DENIED, kErrPermissionDenied},
        {ERROR_SHARING_VIOLATION, kErrPermissionDenied},
        {ERROR_DISK_FULL, kErrDiskFull},
        {ERROR_HANDLE_DISK_FULL, kErrDiskFull},
        {ERROR_WRITE_FAULT, kErrDeviceIo},
        {ERROR_INVALID_NAME, kErrPathFileAccess},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(Win32FileAppender::RuntimeErrorFor(c.System), c.Runtime) << c.System;
    }
}

TEST_F(FileAppenderTest, RenameReplacesTheOlderRotatedFile) {
    const std::u16string rotated = path + u".1";
    appender.Append(rotated, Bytes("older"), u"csHistory", kAppendLockWait);
    appender.Append(path, Bytes("full"), u"csHistory", kAppendLockWait);
    appender.Rename(path, rotated, u"csHistory");
    const std::vector<unsigned char> content = ReadAll(rotated);
    // The new content must stand alone: writing "full" over "older" in place would leave "fullr",
    // and appending would leave "olderfull".
    EXPECT_EQ(std::string(content.begin(), content.end()), "full");
    EXPECT_EQ(GetFileAttributesW(Wide(path).c_str()), INVALID_FILE_ATTRIBUTES);
}

// Two refusals in turn, first with no source file and then with a source that is held open. After
// both, the target name must still not exist.
TEST_F(FileAppenderTest, RenameOfAMissingFileOrOneAReaderHoldsFailsAndChangesNothing) {
    const std::u16string rotated = path + u".1";
    try {
        appender.Rename(path, rotated, u"csHistory");
        FAIL() << "a missing file was renamed";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Record().Number, kErrFileNotFound);
        EXPECT_EQ(e.Record().Source, u"csHistory");
    }
    appender.Append(path, Bytes("kept"), u"csHistory", kAppendLockWait);
    // A reader that does not share deletion keeps the name where it is.
    UniqueFile reader = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(reader);
    EXPECT_THROW(appender.Rename(path, rotated, u"csHistory"), RuntimeError);
    reader.Reset();
    const std::vector<unsigned char> content = ReadAll(path);
    EXPECT_EQ(std::string(content.begin(), content.end()), "kept");
    EXPECT_EQ(GetFileAttributesW(Wide(rotated).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace tw::win32

namespace tw::win32 {
namespace {

// The graph's reading: a disk file only, shared so the writer and a rotation never wait.
TEST_F(FileAppenderTest, ReadingOpensOnlyADiskFileAndLeavesTheWriterFree) {
    struct Case {
        const char* Name;
        std::u16string Path;
        ReadRefusal Refusal;
    };
    // This header is 13 bytes long, which fixes the offsets checked in the loop.
    appender.Append(path, Bytes("time,rtt_ms\r\n"), u"csHistory", kAppendLockWait);
    // A folder under a name like a rotated file's: the name alone must not be enough to have it
    // opened.
    const std::u16string folderAtPath = folder.File(u"папка.v2.csv.1");
    ASSERT_NE(CreateDirectoryW(Wide(folderAtPath).c_str(), nullptr), 0);
    const Case cases[] = {
        {"a regular file", path, ReadRefusal::None},
        {"nothing", folder.File(u"нет.v2.csv"), ReadRefusal::Missing},
        {"no folder", folder.File(u"нет\\x.v2.csv"), ReadRefusal::Missing},
        {"a folder", folderAtPath, ReadRefusal::NotRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ReadOpening opening = appender.OpenForReading(c.Path);
        EXPECT_EQ(opening.Refusal, c.Refusal);
        EXPECT_EQ(opening.File != nullptr, c.Refusal == ReadRefusal::None);
        if (!opening.File) {
            continue;
        }
        // Held open, the file still takes appends and may be renamed.
        appender.Append(path, Bytes("1,2\r\n"), u"csHistory", kAppendLockWait);
        // 13 bytes of header and the 5 just appended. The size is read through the handle opened
        // before that append, so it must not be remembered from the opening.
        EXPECT_EQ(opening.File->Size(), 18);
        char bytes[8] = {};
        // The buffer has room for 8 bytes but only 5 remain after offset 13, so a read that
        // reaches the end returns the shorter count.
        EXPECT_EQ(opening.File->ReadAt(13, bytes), 5u);
        EXPECT_EQ(std::string(bytes, 5), "1,2\r\n");
        const std::u16string rotated = path + u".1";
        // Unlike the reader in the rename test above, this handle must share deletion, or the
        // rename would be refused. The file is gone from path afterwards, which the remaining
        // cases do not use.
        EXPECT_NO_THROW(appender.Rename(path, rotated, u"csHistory"));
    }
}

}  // namespace
}  // namespace tw::win32
