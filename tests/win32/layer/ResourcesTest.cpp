// The program's resources as the .rc stores them: names, types, language, bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempFolder.h"
#include "platform/SupportLibrary.h"
#include "platform/Utf.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Picture.h"

namespace tw::win32 {
namespace {

// Checks the resources linked into the test executable against the source files and fixed values:
// text blocks, icon groups and the version block. Lookups through the plain Win32 calls, with the
// language given, show how an entry is stored; the tests through tsLoadResTextW, tsLoadResTextA
// and LoadResourceIcon show how the program reads it. The tests share no state and may run in any
// order.
std::u16string SourceFile(const char* relative) {
    // Under Wine the source tree is reached through the drive of the Unix root.
    return Utf8ToUtf16(std::string(TW_SOURCE_DIR) + "/" + relative);
}

TEST(Resources, UsageTemplateIsTheSame1876BytesUnderRussian) {
    const std::vector<unsigned char> file =
        test::ReadAll(SourceFile("resources/TXT_USAGE.utf16le.txt"));
    ASSERT_EQ(file.size(), 1876u);
    HMODULE self = GetModuleHandleW(nullptr);
    // 1049 is 0x0419, the language id of Russian. Naming it makes the lookup check the language
    // the entry is stored under, not just its name.
    HRSRC info = FindResourceExW(self, L"TEXT_DATABLOCK", L"TXT_USAGE", 1049);
    ASSERT_NE(info, nullptr);
    // The size has to be certain before the bytes are compared, because the range below reads
    // exactly 1876 bytes from the pointer.
    ASSERT_EQ(SizeofResource(self, info), 1876u);
    // The pointer leads into the loaded module and stays valid as long as the module does, so
    // there is nothing to free.
    const auto* stored = static_cast<const unsigned char*>(LockResource(LoadResource(self, info)));
    EXPECT_EQ(std::vector<unsigned char>(stored, stored + 1876), file);
}

TEST(Resources, UsageTextLoadsWithoutItsByteOrderMark) {
    std::u16string text;
    ASSERT_EQ(tsLoadResTextW(u"TXT_USAGE", u"TEXT_DATABLOCK", text), kTsOk);
    // Of the 1876 bytes, 2 are the byte order mark and the rest are UTF-16 units of 2 bytes, which
    // makes 937 characters.
    EXPECT_EQ(text.size(), (1876u - 2) / 2);
    EXPECT_TRUE(text.starts_with(u"Использование: \r\n")) << Utf16ToUtf8(text.substr(0, 20));
    EXPECT_TRUE(text.ends_with(u"соответственно."));
}

TEST(Resources, NamesAndTypesAreFoundInAnyLetterCase) {
    std::u16string text;
    EXPECT_EQ(tsLoadResTextW(u"txt_usage", u"Text_DataBlock", text), kTsOk);
}

TEST(Resources, MissingTextIsReportedAsMissing) {
    // Filled beforehand so that the last check can tell an output left alone from one that was
    // cleared on failure.
    std::u16string text = u"unchanged";
    EXPECT_EQ(tsLoadResTextW(u"NO_SUCH_TEXT", u"TEXT_DATABLOCK", text), kTsResourceNotFound);
    EXPECT_EQ(tsLoadResTextA(u"NO_SUCH_TEXT", u"TEXT_DATABLOCK", text), kTsResourceNotFound);
    EXPECT_EQ(text, u"unchanged");
}

TEST(Resources, AnsiDescriptionReadsInItsLanguagesCodePageWhateverTheSystemsIs) {
    const std::vector<unsigned char> utf8 = test::ReadAll(SourceFile("resources/DESCRIPTION.txt"));
    ASSERT_FALSE(utf8.empty());
    std::u16string text;
    ASSERT_EQ(tsLoadResTextA(u"DESCRIPTION", u"TEXT_DATABLOCK", text), kTsOk);
    // The source file is UTF-8 and the resource is ANSI text. Both are brought to UTF-16, so
    // decoding the resource in the wrong code page would show as different letters.
    EXPECT_EQ(text, Utf8ToUtf16(std::string(utf8.begin(), utf8.end())));
}

class IconResource : public ::testing::TestWithParam<const char16_t*> {};

TEST_P(IconResource, GroupHolds16And32PixelImagesUnderRussian) {
    const std::wstring name = Wide(GetParam());
    // Type 14 is RT_GROUP_ICON, the directory that lists an icon's images by size.
    EXPECT_NE(FindResourceExW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(14), name.c_str(), 1049),
              nullptr);
    for (int size : {16, 32}) {
        UniqueIcon icon = LoadResourceIcon(GetParam(), size);
        ASSERT_TRUE(icon) << size;
        ICONINFO info{};
        // GetIconInfo makes new bitmaps for the colours and the mask, which belong to the caller.
        // That is why both are deleted at the end of the turn, apart from the icon itself.
        ASSERT_NE(GetIconInfo(icon.Get(), &info), 0);
        BITMAP colour{};
        GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, size);
        EXPECT_EQ(colour.bmHeight, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
}

INSTANTIATE_TEST_SUITE_P(Win32, IconResource,
                         ::testing::Values(u"A_MAIN", u"LIGHT_YELLOW", u"LIGHT_RED", u"LIGHT_GREEN",
                                           u"LIGHT_AMBER"));

// Returns one text of the version block, or an empty string if the query finds nothing. The value
// found is a pointer into block, so it is copied into a string of its own.
std::wstring VersionString(const std::vector<char>& block, const wchar_t* query) {
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), query, &value, &length) == 0 || length == 0) {
        return {};
    }
    return static_cast<const wchar_t*>(value);
}

TEST(Resources, VersionIs1_5_0_38InRussianCodePage1251) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_NE(GetFileVersionInfoW(self, 0, size, block.data()), 0);

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_NE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length), 0);
    // Each half of the version packs two numbers of 16 bits: 1.5 is 0x00010005 in the upper half,
    // and 0.38 is 38 in the lower.
    EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 5u);
    EXPECT_EQ(fixed->dwFileVersionLS, (0u << 16) | 38u);
    EXPECT_EQ(fixed->dwProductVersionMS, (1u << 16) | 5u);
    EXPECT_EQ(fixed->dwProductVersionLS, 38u);

    WORD* translation = nullptr;
    ASSERT_NE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length),
              0);
    // The length is in bytes. One translation is two WORDs, the language and the code page, so at
    // least 4 are needed before both are read.
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0419);
    EXPECT_EQ(translation[1], 1251);
    // The key in the path is the same pair in hexadecimal: 0419 for the language and 04E3, which
    // is 1251, for the code page.
    EXPECT_EQ(VersionString(block, L"\\StringFileInfo\\041904E3\\ProductName"),
              L"Talvek - Tarnwell watch");
    EXPECT_EQ(VersionString(block, L"\\StringFileInfo\\041904E3\\FileVersion"), L"1.5.0.38");
}

}  // namespace
}  // namespace tw::win32
