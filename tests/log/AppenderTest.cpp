// The Linux appender itself: its error numbers, and a tail left torn by a killed writer.

#include <cerrno>
#include <filesystem>

#include "RealLogTest.h"
#include "platform/Utf.h"
#include "platform/posix/PosixFileAppender.h"

namespace tw::test {
namespace {

using posix::PosixFileAppender;

// Drives PosixFileAppender on real files in the scratch folder and compares the bytes on disk or
// the error record that comes back. Append adapts plain strings to the appender's arguments, and
// Failure builds on it to turn a thrown RuntimeError into a record. The tests cover the errno
// mapping, the handling of the UTF-8 mark at the start of a file, and the repair of an unfinished
// tail. TornTails reuses the fixture for a table of such tails.
class AppenderTest : public RealLogTest {
protected:
    // The span views the string's own bytes by length, without a copy. The name csLog is the
    // source that a failure must carry back.
    void Append(const std::string& path, const std::string& bytes) {
        appender.Append(
            Utf8ToUtf16(path),
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
            u"csLog", kAppendLockWait);
    }
    ErrorRecord Failure(const std::string& path, const std::string& bytes = "x\r\n") {
        try {
            Append(path, bytes);
        } catch (const RuntimeError& e) {
            return e.Record();
        }
        // An append that unexpectedly succeeds fails the test here, and the default record lets
        // the caller's checks go on. The path is cut because one case uses a 300-character name.
        ADD_FAILURE() << "no error for " << path.substr(0, 80);
        return {};
    }
    PosixFileAppender appender;
};

TEST_F(AppenderTest, ErrnoValuesMapToTheStandardRunTimeErrors) {
    const std::pair<int, int32_t> table[] = {
        {ENOENT, 76}, {ENOTDIR, 76},      {EACCES, 75}, {EPERM, 75},       {EROFS, 75},
        {EISDIR, 75}, {ENAMETOOLONG, 75}, {ELOOP, 75},  {EWOULDBLOCK, 70}, {ENOSPC, 61},
        {EDQUOT, 61}, {EMFILE, 67},       {ENOMEM, 7},  {EIO, 57},
    };
    for (const auto& [err, number] : table) {
        EXPECT_EQ(posix::FileErrorNumber(err), number) << err;
    }
}

TEST_F(AppenderTest, FailuresCarryNumberStandardDescriptionAndTheCallersSource) {
    const ErrorRecord missing = Failure(scratch + "/none/file.log");
    EXPECT_EQ(missing.Number, 76);
    EXPECT_EQ(missing.Description, u"Path not found");
    EXPECT_EQ(missing.Source, u"csLog");
    EXPECT_EQ(Failure(scratch).Number, 75);  // a folder
    // 300 characters exceed the 255 that Linux file systems commonly allow for one name, which is
    // ENAMETOOLONG in the table above.
    EXPECT_EQ(Failure(scratch + "/" + std::string(300, 'n')).Number, 75);
    // The explicit length 4 keeps the zero byte inside the path. A C call would stop there and
    // open "/a", so the next check makes sure that no such file appeared.
    EXPECT_EQ(Failure(scratch + std::string("/a\0b", 4)).Number, 75);
    EXPECT_FALSE(std::filesystem::exists(scratch + "/a"));
}

TEST_F(AppenderTest, AppendsAfterTheLastByteAndKeepsWhatWasThere) {
    const std::string file = scratch + "/f.log";
    Append(file,
           "\xEF\xBB\xBF"
           "one\r\n");
    Append(file, "two\r\n");
    EXPECT_EQ(ReadAll(file),
              "\xEF\xBB\xBF"
              "one\r\ntwo\r\n");
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::owner_write);
}

TEST_F(AppenderTest, MarkIsDroppedWhenAnotherWriterFilledTheFileFirst) {
    const std::string file = scratch + "/f.log";
    Append(file,
           "\xEF\xBB\xBF"
           "one\r\n");
    // The bytes begin with a mark, as for a new file, but the file already has content, so only
    // "two" and its line end may be added.
    Append(file,
           "\xEF\xBB\xBF"
           "two\r\n");
    EXPECT_EQ(ReadAll(file),
              "\xEF\xBB\xBF"
              "one\r\ntwo\r\n");
    // A file that holds nothing but the mark counts as already marked: the result has one mark,
    // not two.
    const std::string onlyMark = scratch + "/mark.log";
    WriteAll(onlyMark, "\xEF\xBB\xBF");
    Append(onlyMark,
           "\xEF\xBB\xBF"
           "x\r\n");
    EXPECT_EQ(ReadAll(onlyMark),
              "\xEF\xBB\xBF"
              "x\r\n");
}

struct TornCase {
    const char* Name;
    std::string Tail;    // what a killed writer left
    std::string Repair;  // what the next append puts first
};

class TornTails : public AppenderTest, public ::testing::WithParamInterface<TornCase> {};

TEST_P(TornTails, NextAppendStartsOnItsOwnLineAndTheFileStaysValidUtf8) {
    const std::string file = scratch + "/t.log";
    const std::string start =
        "\xEF\xBB\xBF"
        "whole\r\n";
    WriteAll(file, start + GetParam().Tail);
    Append(file, "next\r\n");
    // The torn bytes stay as they are and the repair follows them: "[09:05" becomes a line of its
    // own, and "next" starts on a fresh one.
    EXPECT_EQ(ReadAll(file), start + GetParam().Tail + GetParam().Repair + "next\r\n");
    const std::string all = ReadAll(file);
    // Validity is checked by converting to UTF-16 and back, which must give the same bytes.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(all)), all) << "not valid UTF-8";
}

// The repair first completes a cut character, then the line. After "ab\xD0" one continuation byte
// is missing, so 80 is added, then CR LF. E0 and F0 need A0 and 90 as their second byte, since 80
// there would be an overlong, invalid form. After a lone CR only the LF is added.
INSTANTIATE_TEST_SUITE_P(
    Table, TornTails,
    ::testing::Values(TornCase{"Whole", "", ""}, TornCase{"MidLine", "[09:05", "\r\n"},
                      TornCase{"BetweenCrAndLf", "[09:05:02] x\r", "\n"},
                      TornCase{"TwoByteLead", "ab\xD0", "\x80\r\n"},
                      TornCase{"ThreeByteLead", "ab\xE2", "\x80\x80\r\n"},
                      TornCase{"ThreeByteOneMore", "ab\xE2\x82", "\x80\r\n"},
                      TornCase{"ThreeByteE0", "ab\xE0", "\xA0\x80\r\n"},
                      TornCase{"FourByteF0", "ab\xF0", "\x90\x80\x80\r\n"},
                      TornCase{"FourByteTwoMore", "ab\xF0\x9F", "\x80\x80\r\n"},
                      TornCase{"CompleteCharacter", "ab\xD0\x96", "\r\n"}),
    [](const auto& param) { return std::string(param.param.Name); });

}  // namespace
}  // namespace tw::test
