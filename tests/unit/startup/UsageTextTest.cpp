// The usage text as the user reads it, built from the stored template.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/SupportLibrary.h"
#include "startup/modSettings.h"
#include "support/CoreTest.h"

namespace tw::test {
namespace {

// The box is compared with this as one string, so each space and each \r\n counts. The program's
// name stands where the template has %EXE_NAME%, and there is no line break at the end.
const std::u16string kExpectedUsage =
    u"Использование: \r\n"
    u"\r\n"
    u"tarnwell-watch[.EXE] /Addr[ess] Address [/Timeout Timeout] [/Interval Interval] "
    u"[/Tries Tries] [/NoOnline] [/NoOffline] [/NoOnlineLog] [/NoOfflineLog]\r\n"
    u"\r\n"
    u"Address - адрес пингуемого хоста в виде доменного имени или IP адреса.\r\n"
    u"\r\n"
    u"Timeout - таймаут ожидания ответа от хоста. Задаётся в миллисекундах и должен быть "
    u"положительным числом от 1 до 86400000. По умолчанию - 10000.\r\n"
    u"\r\n"
    u"Interval - интервал между пингами. Задаётся в миллисекундах и должен быть "
    u"положительным числом от 1000 до 65535. По умолчанию - 30000.\r\n"
    u"\r\n"
    u"Tries - количество попыток пинга. Должно быть положительным числом от 1 до 999999. "
    u"По умолчанию - 1.\r\n"
    u"\r\n"
    u"Параметры /NoOnline и /NoOffline подавляют сообщения о выходе хоста в онлайн и "
    u"оффлайн соответственно.\r\n"
    u"\r\n"
    u"Параметры /NoOnlineLog и /NoOfflineLog подавляют запись в лог сообщений о выходе "
    u"хоста в онлайн и оффлайн соответственно.";

using UsageTextTest = CoreTest;

TEST_F(UsageTextTest, StoredTemplateIsUtf16LittleEndianWithMarkAnd1876Bytes) {
    // Binary mode matters on Windows, where text mode would turn \r\n into \n and change the byte
    // count.
    std::ifstream in(TW_SOURCE_DIR "/resources/TXT_USAGE.utf16le.txt", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 1876u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
    // In little-endian order the second byte from the end is the low byte of the last unit, the
    // place where a final line feed would show.
    EXPECT_NE(bytes[bytes.size() - 2], '\n');  // no line break after the last line

    std::u16string compiledIn;
    ASSERT_EQ(tsLoadResTextW(u"TXT_USAGE", u"TEXT_DATABLOCK", compiledIn), kTsOk);
    // The compiled-in text comes without the byte order mark: 1876 bytes less 2 for the mark, at
    // two bytes a unit, leave 937 units.
    EXPECT_EQ(compiledIn.size(), (1876u - 2) / 2);
    EXPECT_TRUE(compiledIn.starts_with(u"Использование: \r\n\r\n%EXE_NAME%[.EXE]"));
}

// An empty message means there is no error to report, so the usage comes alone, without a warning
// box before it.
TEST_F(UsageTextTest, UsageBoxShowsTheTemplateWithEveryPlaceholderReplaced) {
    ShowUsage(u"");
    ASSERT_EQ(fakes.MessageBox->Shown.size(), 1u);
    EXPECT_EQ(fakes.MessageBox->Shown[0].Icon, MessageIcon::Information);
    EXPECT_EQ(fakes.MessageBox->Shown[0].Text, kExpectedUsage);
}

// The caller passes only the reason. ShowUsage puts the fixed start of the sentence before it and
// shows the usage as a second box.
TEST_F(UsageTextTest, MessageComesFirstAsAWarning) {
    ShowUsage(u"Таймаут задан неверно.");
    ASSERT_EQ(fakes.MessageBox->Shown.size(), 2u);
    EXPECT_EQ(fakes.MessageBox->Shown[0].Icon, MessageIcon::Warning);
    EXPECT_EQ(fakes.MessageBox->Shown[0].Text,
              u"Ошибка парсинга командной строки. Таймаут задан неверно.");
    EXPECT_EQ(fakes.MessageBox->Shown[1].Text, kExpectedUsage);
}

TEST_F(UsageTextTest, ExecutableNameIsReplacedBeforeTheNumbers) {
    // Replacement runs in table order over the whole text, so a placeholder inside the
    // executable's name is replaced too.
    fakes.AppServices->App.ExeName = u"w%MIN_TRIES%";
    ShowUsage(u"");
    // %EXE_NAME% first becomes "w%MIN_TRIES%", and the later step for %MIN_TRIES% then finds that
    // text and makes it "w1". Changing the order of the table would break this.
    EXPECT_TRUE(fakes.MessageBox->Shown[0].Text.find(u"w1[.EXE] /Addr[ess]") !=
                std::u16string::npos);
}

}  // namespace
}  // namespace tw::test
