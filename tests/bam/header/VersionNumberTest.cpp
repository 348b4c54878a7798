/*
 * Tests VersionNumber: how text is parsed into three fields, where missing fields become zero and
 * a fourth is dropped; the error text for empty, malformed, overflowing and negative input; and
 * field-by-field ordering and equality.
 */
#include "bam/header/VersionNumber.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace Veskor::BAM {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(VersionNumberTest, ParsesAndNormalisesText)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    // Leading blanks, a plus sign and letters after a field's digits are all accepted; for example
    // "3a.0.1" still gives 3.0.1.
    const Case cases[] = {
        {"3.0.1", "3.0.1"}, {"3.0", "3.0.0"},    {"3", "3.0.0"},      {"3.0.1.7", "3.0.1"},     {"3.0.", "3.0.0"},
        {" 3.1", "3.1.0"},  {"3a.0.1", "3.0.1"}, {"+4.0.0", "4.0.0"}, {"10.20.30", "10.20.30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VersionNumber{c.text}.ToString(), c.expected);
    }
    EXPECT_EQ(CurrentVkBamVersion.ToString(), "5.0.0");
    EXPECT_EQ(VersionNumber{}.ToString(), "0.0.0");
}

TEST(VersionNumberTest, MalformedTextFailsWithWrappedMessage)
{
    // The empty-string reason is itself a full wrapped message, nested inside the outer one.
    EXPECT_THAT([] { VersionNumber{""}; },
                ThrowsMessage<std::runtime_error>(
                    StrEq("[vkbam] version string parsing ERROR: failed to parse:\n  version: \n  reason: "
                          "[vkbam] version string parsing ERROR: empty string")));
    // An empty field, a non-numeric field and a value too large for an int all give "stoi" as the
    // reason.
    for (const std::string text : {"3..1", ".3", "abc.1", "99999999999.0"}) {
        SCOPED_TRACE(text);
        EXPECT_THAT(
            [&] { VersionNumber{text}; },
            ThrowsMessage<std::runtime_error>(StrEq(
                "[vkbam] version string parsing ERROR: failed to parse:\n  version: " + text + "\n  reason: stoi")));
    }
}

TEST(VersionNumberTest, NegativeNumbersAreRefused)
{
    // Negative fields get their own message, without the parse wrapper.
    for (const std::string text : {"-1.0.0", "1.0.-2"}) {
        SCOPED_TRACE(text);
        EXPECT_THAT(
            [&] { VersionNumber{text}; },
            ThrowsMessage<std::runtime_error>(StrEq("[vkbam] version string ERROR: cannot contain negative numbers")));
    }
}

TEST(VersionNumberTest, OrdersFieldByField)
{
    EXPECT_LT(VersionNumber("3.0.0"), VersionNumber("3.0.1"));
    EXPECT_LT(VersionNumber("3.0.1"), VersionNumber("3.1.0"));
    EXPECT_LT(VersionNumber("3.1.0"), VersionNumber("4.0.0"));
    EXPECT_LT(VersionNumber("3.9.9"), VersionNumber("4.0.0"));
    // Together with the next line, this places MinimumVkBamVersion above 2.9.9 and at or below
    // 3.0.1.
    EXPECT_LT(VersionNumber("2.9.9"), MinimumVkBamVersion);
    EXPECT_FALSE(VersionNumber("3.0.1") < MinimumVkBamVersion);
    EXPECT_EQ(VersionNumber("3.1"), VersionNumber(3, 1, 0));
    EXPECT_NE(VersionNumber("3.1"), VersionNumber(3, 1, 1));
}

}  // namespace
}  // namespace Veskor::BAM
