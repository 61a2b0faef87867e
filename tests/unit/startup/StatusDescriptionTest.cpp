/*
 * Checks the text that TsStatusDescription gives for a status: a fixed sentence for the library's
 * own codes, the system's wording for a negated system error number, and "failure" with the number
 * for a code it does not know.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/SupportLibrary.h"
#include "platform/Utf.h"

namespace tw::test {
namespace {

TEST(StatusDescription, OwnCodesAndUnknownStatusesHaveFixedTexts) {
    const struct {
        TsStatus Status;
        const char16_t* Text;
    } cases[] = {
        {kTsInvalidArgument, u"Support library: invalid argument"},
        {kTsResourceNotFound, u"Support library: resource not found"},
        {kTsUnknownFolder, u"Support library: unknown special folder"},
        {kTsNoWindowSystem, u"Support library: no window system"},
        {kTsWindowNotFound, u"Support library: no such window"},
        {-70000, u"Support library: failure -70000"},
        {5, u"Support library: failure 5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TsStatusDescription(c.Status), c.Text) << c.Status;
    }
}

TEST(StatusDescription, SystemErrorNumberGivesTheSystemsText) {
    // 2 is "file not found" on both systems.
    const std::u16string text = TsStatusDescription(-2);
    const std::u16string prefix = u"Support library: ";
    ASSERT_TRUE(text.starts_with(prefix)) << Utf16ToUtf8(text);
    // The system's wording depends on platform and language, so the test asks only for more than
    // five characters after the prefix, and not the "failure" text.
    EXPECT_GT(text.size(), prefix.size() + 5) << Utf16ToUtf8(text);
    EXPECT_EQ(text.find(u"failure"), std::u16string::npos) << Utf16ToUtf8(text);
}

}  // namespace
}  // namespace tw::test
