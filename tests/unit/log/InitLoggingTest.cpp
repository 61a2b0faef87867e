// The log's set-up at start-up: folder, file name from the address, the start line.

#include <filesystem>
#include <regex>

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
    InitLogging(gAddress);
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
        AddressCase{u"../../etc/passwd", "..-..-etc-passwd.v2.log"}, AddressCase{u"", ".v2.log"},
        AddressCase{u"100%", "100%.v2.log"},
        // Control characters go like the five above.
        AddressCase{u"a\nb", "a-b.v2.log"}, AddressCase{u"a\tb\x7F\r", "a-b--.v2.log"},
        AddressCase{u"\x85x\x9F", "-x-.v2.log"},
        // Bytes that were not UTF-8 (kept by the Linux entry as U+DC80..U+DCFF) and broken
        // UTF-16 show as their bytes; a whole pair is a character like any other.
        AddressCase{u"caf\xDCE9", "caf%e9.v2.log"}, AddressCase{u"\xDCFF\xDCFEx", "%ff%fex.v2.log"},
        AddressCase{u"x\xD800y", "x%ed%a0%80y.v2.log"},
        AddressCase{u"X\xDC41", "X%ed%b1%81.v2.LOG"},
        AddressCase{u"a\xD83Dz", "a%ed%a0%bdz.v2.log"},  // every bit of the last byte used
        AddressCase{u"\U0001F600", "\xF0\x9F\x98\x80.v2.log"},
        AddressCase{u"2001:db8::1", "2001-db8--1.v2.log"},
        AddressCase{u"2001:DB8::1", "2001-DB8--1.v2.LOG"},
        AddressCase{u"[fe80::1%eth0]", "[fe80--1%eth0].v2.log"},
        AddressCase{u"роутер.дом", "роутер.дом.v2.log"},
        // A space is no separator: the name keeps it, so the log is found again.
        AddressCase{u"my router", "my router.v2.log"},
        AddressCase{u" Gate Way ", " Gate Way .v2.LOG"}));

// Windows' rules: a name whose part before the first dot names a device gets a "-" there.
struct DeviceCase {
    const char16_t* Address;
    const char* OnWindows;
};

void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << '"' << U8(c.Address) << '"';
}

class LogFileForDeviceLikeAddress : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(LogFileForDeviceLikeAddress, IsARealFileOnWindowsAndUnchangedElsewhere) {
    const std::u16string prefix = LogFilePrefix(GetParam().Address);
    const auto name = [&prefix](bool devicesReserved) {
        const std::u16string free = DeviceFreeLogFilePrefix(prefix, devicesReserved);
        return U8(free + u"." + LogFileExtension(free));
    };
    EXPECT_EQ(name(true), GetParam().OnWindows);
    EXPECT_EQ(name(false), U8(prefix + u"." + LogFileExtension(prefix)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogFileForDeviceLikeAddress,
    ::testing::Values(
        DeviceCase{u"nul", "nul-.v2.log"}, DeviceCase{u"NUL", "NUL-.v2.LOG"},
        DeviceCase{u"nul.x", "nul-.x.v2.log"}, DeviceCase{u"nul.local", "nul-.local.v2.log"},
        DeviceCase{u"Nul.Local", "Nul-.Local.v2.LOG"}, DeviceCase{u"con", "con-.v2.log"},
        DeviceCase{u"prn", "prn-.v2.log"}, DeviceCase{u"aux", "aux-.v2.log"},
        DeviceCase{u"com1", "com1-.v2.log"}, DeviceCase{u"com9", "com9-.v2.log"},
        DeviceCase{u"COM1.example", "COM1-.example.v2.LOG"}, DeviceCase{u"lpt1", "lpt1-.v2.log"},
        DeviceCase{u"lpt9", "lpt9-.v2.log"}, DeviceCase{u"aux.a.b", "aux-.a.b.v2.log"},
        // Only those names, and only before the first dot.
        DeviceCase{u"com0", "com0.v2.log"}, DeviceCase{u"com10", "com10.v2.log"},
        DeviceCase{u"lpt0", "lpt0.v2.log"}, DeviceCase{u"console", "console.v2.log"},
        DeviceCase{u"nul-", "nul-.v2.log"}, DeviceCase{u"anul", "anul.v2.log"},
        DeviceCase{u"nu", "nu.v2.log"}, DeviceCase{u"host.nul", "host.nul.v2.log"},
        DeviceCase{u".nul", ".nul.v2.log"}, DeviceCase{u"", ".v2.log"},
        DeviceCase{u"comx", "comx.v2.log"}, DeviceCase{u"10.0.0.1", "10.0.0.1.v2.log"}));

TEST_F(InitLoggingTest, AddressNamedLikeADeviceGetsTheNameThisPlatformCanKeep) {
    gAddress = u"nul";
    InitLogging(gAddress);
#ifdef _WIN32
    const char* expected = "nul-.v2.log";
#else
    const char* expected = "nul.v2.log";  // a name Linux keeps, and logs kept under it
#endif
    EXPECT_EQ(U8(gLog().FileName()), Joined(InitLoggingFolder(), expected));
}

// The name of the log file alone, for an address.
std::string LogNameFor(const std::u16string& address) {
    ResetLog();
    gAddress = address;
    InitLogging(gAddress);
    const std::u16string path = gLog().FileName();
    return U8(path.substr(path.find_last_of(u"/\\") + 1));
}

TEST_F(InitLoggingTest, NameOfUpTo255BytesIsKeptAndALongerOneIsCutWithAHashOfTheAddress) {
    // 248 + ".v2.log" is 255 bytes: the longest name kept as it is.
    EXPECT_EQ(LogNameFor(std::u16string(248, u'a')), std::string(248, 'a') + ".v2.log");

    const std::regex cut(R"((a+)~([0-9a-f]{16})\.v2\.log)");
    const std::string longer = LogNameFor(std::u16string(249, u'a'));
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(longer, parts, cut)) << longer;
    EXPECT_EQ(longer.size(), 255u);
    EXPECT_EQ(parts[1].length(), 231);

    // Addresses that differ only after the cut get files of their own; the same address
    // always finds its file again.
    const std::u16string base(300, u'a');
    const std::string first = LogNameFor(base + u"1");
    EXPECT_NE(first, LogNameFor(base + u"2"));
    EXPECT_EQ(first, LogNameFor(base + u"1"));
    // Even where the character replacements of the file name make the prefixes equal.
    EXPECT_NE(LogNameFor(base + u":"), LogNameFor(base + u"/"));
}

// The hash of a long address is part of its file's name: a change of the hash would leave
// every such log behind, so these names are written out.
TEST_F(InitLoggingTest, CutNameOfALongAddressIsTheSameInEveryVersion) {
    std::u16string lower;
    std::u16string upper;
    std::u16string cyrillic;
    for (int i = 0; i < 60; ++i) {
        lower += u"host-";
        upper += u"Gate:";
    }
    for (int i = 0; i < 40; ++i) {
        cyrillic += u"роутер.";
    }
    std::string lowerKept;
    std::string upperKept;
    std::string cyrillicKept;
    for (int i = 0; i < 46; ++i) {
        lowerKept += "host-";
        upperKept += "Gate-";
    }
    for (int i = 0; i < 17; ++i) {
        cyrillicKept += "роутер.";
    }
    EXPECT_EQ(LogNameFor(lower), lowerKept + "h~d1705b5ac1d05db5.v2.log");
    // The hash is of the address as given, before ':' became '-'.
    EXPECT_EQ(LogNameFor(upper), upperKept + "G~2357b15aea431b55.v2.LOG");
    // 231 bytes of room: 124 characters of two bytes and one.
    EXPECT_EQ(LogNameFor(cyrillic), cyrillicKept + "роуте~aa0b232118d1b6e5.v2.log");
}

TEST_F(InitLoggingTest, CutNameEndsOnAWholeCharacterAndKeepsTheCaseOfTheWholeAddress) {
    const std::string name = LogNameFor(std::u16string(200, u'ж') + u"Z");
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(name.ends_with(".v2.LOG")) << name;  // the capital was cut off, not forgotten
    const std::string start = name.substr(0, name.find('~'));
    EXPECT_EQ(Utf8ToUtf16(start), std::u16string(start.size() / 2, u'ж'));
    EXPECT_EQ(start.size(), 230u);  // 231 bytes of room hold 115 two-byte characters
}

TEST_F(InitLoggingTest, SettingsGiveEveryEventToTheFileAtOnce) {
    gAddress = u"host";
    InitLogging(gAddress);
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
    InitLogging(gAddress);
    EXPECT_TRUE(std::filesystem::is_directory(InitLoggingFolder()));
    EXPECT_EQ(FileBytes(gLog().FileName()), kBom + Line(ExpectedStartLine()));
    EXPECT_TRUE(gLog().Buffer().empty());

    // A second start appends its line to the same file, without a second mark.
    ResetLog();
    InitLogging(gAddress);
    EXPECT_EQ(FileBytes(gLog().FileName()),
              kBom + Line(ExpectedStartLine()) + Line(ExpectedStartLine()));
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
        InitLogging(gAddress);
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
    const std::string startLine = kBom + Line(ExpectedStartLine());
    EXPECT_EQ(FileBytes(Joined(InitLoggingFolder(), "10.0.0.1.v2.log")).substr(0, startLine.size()),
              startLine);
}

TEST_F(InitLoggingTest, FailureOfTheSetUpGoesToTheTopLevelHandler) {
    class BrokenClock final : public IClock {
    public:
        SystemTime LocalNow() override {
            RaiseError(kErrInvalidCall, u"Clock", u"The clock cannot be read");
        }
        ZonedTime ZonedNow() override { return {LocalNow(), 0}; }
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
