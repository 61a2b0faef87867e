// Every key the command line accepts is described in each document a user reads: the
// keys are the parser's own table, and any key literal in the start-up folder's sources, so
// a key added there and nowhere else fails.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <set>
#include <string>

#include "startup/modSettings.h"
#include "support/CoreTest.h"

namespace tw::test {
namespace {

const std::string kSourceDir = TW_SOURCE_DIR;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keys are compared without regard to case, as the parser does; only ASCII letters
// matter, so the bytes of Russian text stay as they are.
std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string Narrow(std::u16string_view key) {
    return std::string(key.begin(), key.end());
}

// The keys and aliases of the table the parser walks, and every literal key in the
// start-up folder's sources (u"/?", or a key compared outside the table).
std::set<std::string> ParserKeys() {
    static const std::regex kKey(R"re(u"(/[A-Za-z]+|/\?)")re");
    std::set<std::string> keys;
    for (const SettingKey& key : SettingKeys()) {
        keys.insert(Narrow(key.Key));
        for (std::u16string_view alias : key.Aliases) {
            keys.insert(Narrow(alias));
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(kSourceDir + "/src/startup")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") {
            continue;
        }
        const std::string text = ReadFile(entry.path().string());
        for (std::sregex_iterator it(text.begin(), text.end(), kKey), end; it != end; ++it) {
            keys.insert(AsciiUpper((*it)[1].str()));
        }
    }
    return keys;
}

// The key stands on its own: /NoSlow is not found inside /NoSlowLog.
bool Mentions(const std::string& upperText, const std::string& key) {
    for (size_t pos = upperText.find(key); pos != std::string::npos;
         pos = upperText.find(key, pos + 1)) {
        const size_t end = pos + key.size();
        const unsigned char next = end < upperText.size() ? upperText[end] : ' ';
        if (!std::isalnum(next)) {
            return true;
        }
    }
    return false;
}

struct Document {
    const char* Name;
    const char* Path;  // from the source folder
};

void PrintTo(const Document& document, std::ostream* os) {
    *os << document.Path;
}

class DocumentedKeysTest : public ::testing::TestWithParam<Document> {};

TEST_P(DocumentedKeysTest, DescribesEveryKeyTheParserKnows) {
    const std::string path = kSourceDir + "/" + GetParam().Path;
    const std::string text = AsciiUpper(ReadFile(path));
    ASSERT_FALSE(text.empty()) << path << " is missing or empty";
    const std::set<std::string> keys = ParserKeys();
    ASSERT_TRUE(keys.contains("/?") && keys.contains("/ADDR") && keys.contains("/NOSLOWLOG"))
        << "the parser's keys were not all found";
    for (const std::string& key : keys) {
        EXPECT_TRUE(Mentions(text, key)) << path << " does not mention " << key;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, DocumentedKeysTest,
    ::testing::Values(Document{"Readme", "README.md"}, Document{"ReadMeTxt", "ReadMe.TXT"},
                      Document{"ManPage", "resources/man/tarnwell-watch.1"},
                      Document{"RussianManPage", "resources/man/ru/tarnwell-watch.1"}),
    [](const ::testing::TestParamInfo<Document>& document) {
        return std::string(document.param.Name);
    });

TEST(DocumentedKeysMentionTest, KeyMustStandOnItsOwn) {
    EXPECT_TRUE(Mentions("[/NOSLOW] [/NOSLOWLOG]", "/NOSLOW"));
    EXPECT_FALSE(Mentions("[/NOSLOWLOG]", "/NOSLOW"));
    EXPECT_TRUE(Mentions(".BR /ADDR [ ESS ]", "/ADDR"));
    EXPECT_TRUE(Mentions("KEY /?", "/?"));
    EXPECT_FALSE(Mentions("/ADDR", "/ADDRESS"));
}

// The keys found are ones the parser accepts: a literal that is no key would make the
// documents' test ask for words nobody can type, and a table entry the parser does not
// walk would be a key nobody can use.
using SourceKeysTest = CoreTest;

TEST_F(SourceKeysTest, EveryKeyOfTheTableAndTheSourceIsAcceptedByTheParser) {
    for (const std::string& key : ParserKeys()) {
        ResetSettings();
        fakes.MessageBox->Shown.clear();
        const std::u16string wide(key.begin(), key.end());
        fakes.AppServices->SetArguments({wide});
        ParseCommandLine();
        for (const auto& box : fakes.MessageBox->Shown) {
            EXPECT_EQ(box.Text.find(u"не поддерживается"), std::u16string::npos)
                << key << ": " << U8(box.Text);
        }
        EXPECT_NE(LastParseOutcome(), ParseOutcome::NotRun) << key;
    }
}

TEST_F(SourceKeysTest, AKeyTheParserDoesNotKnowIsRejectedAsUnsupported) {
    // The check above can fail: a word that is no key gets the unsupported-key warning.
    fakes.AppServices->SetArguments({u"/NOSUCHKEY"});
    EXPECT_FALSE(ParseCommandLine());
    ASSERT_FALSE(fakes.MessageBox->Shown.empty());
    EXPECT_NE(fakes.MessageBox->Shown[0].Text.find(u"не поддерживается"), std::u16string::npos);
}

}  // namespace
}  // namespace tw::test
