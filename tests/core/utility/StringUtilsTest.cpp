#include "core/utility/StringUtils.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Veskor::Utility::Split;
using Veskor::Utility::StringToDouble;

TEST(Split, FieldsBetweenDelimiters)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases{
        {"a,b", {"a", "b"}}, {"a,,b", {"a", "", "b"}}, {"a,", {"a"}},    {",a", {"", "a"}},
        {",", {""}},         {",,", {"", ""}},         {"abc", {"abc"}}, {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.text, ','), c.fields) << "text: '" << c.text << "'";
}

TEST(Split, UsesOnlyTheGivenDelimiter)
{
    EXPECT_THAT(Split("xmlns:", ':'), ElementsAre("xmlns"));
    EXPECT_THAT(Split("a::b", ':'), ElementsAre("a", "", "b"));
    EXPECT_THAT(Split("k=v;x=y", ';'), ElementsAre("k=v", "x=y"));
    EXPECT_THAT(Split("", ';'), IsEmpty());
}

TEST(StringToDouble, ReadsTheLongestNumericPrefix)
{
    EXPECT_DOUBLE_EQ(StringToDouble("2.5x"), 2.5);
    EXPECT_DOUBLE_EQ(StringToDouble(" 7"), 7.0);
    EXPECT_DOUBLE_EQ(StringToDouble("-1e3"), -1000.0);
    EXPECT_DOUBLE_EQ(StringToDouble("0x10"), 16.0);
    EXPECT_DOUBLE_EQ(StringToDouble("0.99"), 0.99);
    EXPECT_TRUE(std::isinf(StringToDouble("inf")));
    EXPECT_TRUE(std::isnan(StringToDouble("nan")));
}

TEST(StringToDouble, RejectsTextWithoutANumber)
{
    try {
        StringToDouble("");
        FAIL() << "empty text accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[vkcore] string utility ERROR: cannot convert empty string to number.");
    }
    try {
        StringToDouble("x2.5");
        FAIL() << "x2.5 accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[vkcore] string utility ERROR: cannot convert string 'x2.5' to number");
    }
    EXPECT_THROW(StringToDouble(" "), std::runtime_error);
}
