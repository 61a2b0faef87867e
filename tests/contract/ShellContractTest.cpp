// The result codes of platform/Shell.h, checked on the layer this is built with (the
// Linux layer in a program of its own, the Win32 layer among its tests under Wine).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "ShellLayer.h"

namespace tw::test {
namespace {

// A class that no desktop associates with anything.
constexpr char16_t kUnknownClass[] = u".tw-contract-none";

// The tests share one scratch folder, made once for the suite, while each test gets its own shell
// object.
class ShellContract : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The random suffix keeps test runs on the same machine out of each other's folders.
        std::random_device random;
        scratch_ = std::filesystem::temp_directory_path() /
                   ("tw-shell-contract-" + std::to_string(random()));
        std::filesystem::create_directories(scratch_ / "folder");
        // The temporary stream closes at the end of the statement, so the document is complete on
        // disk before the layer is prepared.
        std::ofstream(scratch_ / "folder" / "document.tw-contract-none") << "x";
        PrepareShellLayer(scratch_);
    }
    static void TearDownTestSuite() {
        // With an error_code remove_all does not throw, so a failed cleanup cannot fail the suite.
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    static std::u16string In(const std::filesystem::path& relative) {
        return (scratch_ / relative).make_preferred().u16string();
    }
    int32_t Open(const std::u16string& file) {
        return shell_->Execute(0, u"open", file, u"", u"", kSwShowDefault);
    }
    // The class named in the info decides the handler, not the file's extension. The no-UI flag
    // makes a failure come back as a code without an error dialog that would hold up the run.
    ShellExecuteOutcome OpenAs(const std::u16string& file, const std::u16string& fileClass) {
        ShellExecuteInfo info;
        info.Mask = kSeeMaskClassName | kSeeMaskNoCloseProcess | kSeeMaskFlagNoUi;
        info.Verb = u"open";
        info.File = file;
        info.Class = fileClass;
        return shell_->ExecuteEx(info);
    }

    std::unique_ptr<IShell> shell_ = MakeLayerShell();
    static std::filesystem::path scratch_;
};

std::filesystem::path ShellContract::scratch_;

TEST_F(ShellContract, MissingDocumentIs2AndAMissingFolderOnItsWayIs3) {
    struct Case {
        const char* Path;
        int32_t Code;
    };
    // The folder exists in the first case, so only the document is missing: 2. In the second the
    // folder itself is missing: 3. Both ways of opening must agree.
    for (const Case& c :
         {Case{"folder/none.txt", kSeErrFileNotFound}, Case{"gone/none.txt", kSeErrPathNotFound}}) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(Open(In(c.Path)), c.Code);
        const ShellExecuteOutcome outcome = OpenAs(In(c.Path), u".txt");
        EXPECT_FALSE(outcome.Succeeded);
        EXPECT_EQ(outcome.InstApp, c.Code);
    }
}

TEST_F(ShellContract, AFolderOpenedByAFileClassIs2) {
    const ShellExecuteOutcome outcome = OpenAs(In("folder"), u".txt");
    EXPECT_FALSE(outcome.Succeeded);
    EXPECT_EQ(outcome.InstApp, kSeErrFileNotFound);
}

TEST_F(ShellContract, AClassNobodyHandlesIs31) {
    if (const std::string limitation = UnknownClassLimitation(); !limitation.empty()) {
        GTEST_SKIP() << limitation;
    }
    // The document exists, which rules out codes 2 and 3 and leaves the class as the reason for
    // the failure.
    const ShellExecuteOutcome outcome =
        OpenAs(In("folder/document.tw-contract-none"), kUnknownClass);
    EXPECT_FALSE(outcome.Succeeded);
    EXPECT_EQ(outcome.InstApp, kSeErrNoAssoc);
}

}  // namespace
}  // namespace tw::test
