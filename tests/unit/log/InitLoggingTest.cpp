// The log's set-up at start-up: folder, file name from the address, the start line.

#include <filesystem>

#include "log/LogTest.h"
#include "log/modLogging.h"
#include "platform/Utf.h"
#include "startup/modMain.h"
#include "startup/modSettings.h"

namespace tw::test {
namespace {

using InitLoggingTest = LogTest;

struct AddressCase {
    const char16_t* Address;
    const char* FileName;
};

class LogFileForAddress : public LogTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(LogFileForAddress, IsNamedAfterTheAddressInTheLogFolder) {
    gAddress = GetParam().Address;
    InitLogging();
    EXPECT_EQ(U8(gLog().FileName()), Joined(InitLoggingFolder(), GetParam().FileName));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogFileForAddress,
    ::testing::Values(
        AddressCase{u"192.168.0.1", "192.168.0.1.v2.log"},
        AddressCase{u"10.0.0.1", "10.0.0.1.v2.log"}, AddressCase{u"a:b", "a-b.v2.log"},
        AddressCase{u"a\\b/c|d", "a-b-c-d.v2.log"}, AddressCase{u"\"q\"::x", "-q---x.v2.log"},
        AddressCase{u"MyRouter", "MyRouter.v2.LOG"}, AddressCase{u"myrouter", "myrouter.v2.log"},
        AddressCase{u"host.Example", "host.Example.v2.LOG"},
        AddressCase{u"МойРоутер", "МойРоутер.v2.LOG"},
        AddressCase{u"мойроутер", "мойроутер.v2.log"}, AddressCase{u"ÀB", "ÀB.v2.LOG"},
        AddressCase{u"..", "...v2.log"},
        AddressCase{u"../../etc/passwd", "..-..-etc-passwd.v2.log"}, AddressCase{u"", ".v2.log"}));

TEST_F(InitLoggingTest, SettingsGiveEveryEventToTheFileAtOnce) {
    gAddress = u"host";
    InitLogging();
    csLog& log = gLog();
    EXPECT_EQ(U8(log.Path()), InitLoggingFolder());
    EXPECT_EQ(log.FileNamePrefix(), u"host");
    EXPECT_EQ(log.FileNameExtension(), u"v2.log");
    EXPECT_EQ(log.FileStyle(), 5);
    EXPECT_EQ(log.MaxBufferSize(), 1);
}

TEST_F(InitLoggingTest, FirstRunCreatesTheFolderAndStartsTheFileWithMarkAndStartLine) {
    if (!OwnAppDataFolder()) {
        GTEST_SKIP() << "the application-data folder is the user's own here";
    }
    gAddress = u"10.0.0.1";
    ASSERT_FALSE(std::filesystem::exists(InitLoggingFolder()));
    InitLogging();
    EXPECT_TRUE(std::filesystem::is_directory(InitLoggingFolder()));
    EXPECT_EQ(FileBytes(gLog().FileName()),
              std::string(kBom) + kStamp + "Стартуем Talvek - Tarnwell watch 1.5.38...\r\n");
    EXPECT_TRUE(gLog().Buffer().empty());

    // A second start appends its line to the same file, without a second mark.
    ResetLog();
    InitLogging();
    EXPECT_EQ(FileBytes(gLog().FileName()),
              std::string(kBom) + kStamp + "Стартуем Talvek - Tarnwell watch 1.5.38...\r\n" +
                  kStamp + "Стартуем Talvek - Tarnwell watch 1.5.38...\r\n");
}

TEST_F(InitLoggingTest, AddressOfAnyLengthAndContentStaysInsideTheLogFolder) {
    std::u16string address;
    for (char16_t c = 1; c < 0x80; ++c) {
        address += c;
    }
    address += u"..\\..//..";
    for (const std::u16string& a :
         {address, std::u16string(5000, u'x') + u"/../..", std::u16string(u"\\\\server\\share")}) {
        ResetLog();
        gAddress = a;
        InitLogging();
        const std::filesystem::path file(U8(gLog().FileName()));
        EXPECT_EQ(file.parent_path().string(), InitLoggingFolder());
        EXPECT_NE(file.filename().string(), "..");
    }
}

TEST_F(InitLoggingTest, StartedProgramLeavesItsStartLineOnDisk) {
    fakes.AppServices->SetArguments({u"/addr", u"10.0.0.1"});
    bool started = false;
    EXPECT_EQ(RunMain(started), kExitOk);
    EXPECT_TRUE(started);
    // The start line comes first; the tray form may add its own lines after it.
    const std::string startLine =
        std::string(kBom) + kStamp + "Стартуем Talvek - Tarnwell watch 1.5.38...\r\n";
    EXPECT_EQ(FileBytes(Joined(InitLoggingFolder(), "10.0.0.1.v2.log")).substr(0, startLine.size()),
              startLine);
}

TEST_F(InitLoggingTest, FailureOfTheSetUpGoesToTheTopLevelHandler) {
    class BrokenClock final : public IClock {
    public:
        SystemTime LocalNow() override {
            RaiseError(kErrInvalidCall, u"Clock", u"The clock cannot be read");
        }
    };
    PlatformPorts ports = fakes.Ports();
    ports.Clock = std::make_shared<BrokenClock>();
    InstallPlatform(ports);
    fakes.AppServices->SetArguments({u"/addr", u"10.0.0.1"});
    bool started = true;
    EXPECT_EQ(RunMain(started), kExitUncaughtError);
    EXPECT_FALSE(started);
    ASSERT_EQ(fakes.MessageBox->Shown.size(), 1u);
    EXPECT_EQ(fakes.MessageBox->Shown[0].Text,
              u"Ошибка выполнения 5:\r\n\r\nThe clock cannot be read");
    EXPECT_TRUE(fakes.Files->Calls.empty());
}

}  // namespace
}  // namespace tw::test
