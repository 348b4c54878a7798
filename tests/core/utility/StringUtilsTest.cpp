#include "core/utility/StringUtils.h"

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/Files.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Veskor::TestSupport::RawControlByte;
using Veskor::Utility::EscapedText;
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

// A count in a message agrees with its noun.
TEST(Counted, TheNounIsSingularForOneAlone)
{
    EXPECT_EQ(Veskor::Utility::Counted(1, "row"), "1 row");
    EXPECT_EQ(Veskor::Utility::Counted(0, "row"), "0 rows");
    EXPECT_EQ(Veskor::Utility::Counted(2, "non-passing read"), "2 non-passing reads");
    EXPECT_EQ(Veskor::Utility::Counted(-1, "base"), "-1 bases");
    EXPECT_EQ(Veskor::Utility::Counted(1, "reference entry", "reference entries"), "1 reference entry");
    EXPECT_EQ(Veskor::Utility::Counted(3, "reference entry", "reference entries"), "3 reference entries");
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

namespace {

// Reads an escaped value back by the rule the writer documents: a backslash before t, n, r, x
// (with two hex digits) or another backslash is an escape, any other backslash is itself.
std::string Unescaped(const std::string& text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] != '\\' || (next != 't' && next != 'n' && next != 'r' && next != 'x' && next != '\\')) {
            plain += text[i];
            continue;
        }
        ++i;
        if (next == 'x') {
            plain += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            plain += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
        }
    }
    return plain;
}

bool OnOneLine(const std::string& text) { return text.find('\n') == std::string::npos && RawControlByte(text).empty(); }

TEST(EscapedText, ControlCharactersAreEscapedAndReadBackUnchanged)
{
    struct Case
    {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"tarno split in.bam ad.fasta out.bam", "tarno split in.bam ad.fasta out.bam"},
        {"dir/ä ö.bam  'quoted' \"x\"", "dir/ä ö.bam  'quoted' \"x\""},
        {"a\nb.bam", "a\\nb.bam"},
        {"a\tb\r.bam", "a\\tb\\r.bam"},
        {std::string{"\x01\x1f\x7f", 3}, "\\x01\\x1f\\x7f"},
        // A backslash stays as it is unless it would read as the start of an escape.
        {"a\\b\\", "a\\b\\"},
        {"C:\\new\\tab\\r\\x41", "C:\\\\new\\\\tab\\\\r\\\\x41"},
        {"two\\\\back", "two\\\\\\back"},
        {"end\\\n", "end\\\\\\n"},
        // C1 controls: U+009B (a terminal's one-byte CSI) and U+0085 as UTF-8, and lone bytes
        // 0x80-0x9F that no valid UTF-8 sequence holds.
        {"\xc2\x9b[2J", "\\xc2\\x9b[2J"},
        {"a\xc2\x85-\xc2\x80", "a\\xc2\\x85-\\xc2\\x80"},
        {"\xc2\x9f|\xc2\xa0", "\\xc2\\x9f|\xc2\xa0"},  // the last C1 control, and the no-break space after it
        {"\x9b[31m \x80\x9f", "\\x9b[31m \\x80\\x9f"},
        {"\xe2\x82", "\xe2\\x82"},                             // € cut short: its continuation byte stands alone
        {"\xc0\x9b \xed\xa0\x80", "\xc0\\x9b \xed\xa0\\x80"},  // overlong, surrogate
        {"\\\xc2\x9b \\\x9b", "\\\\\\xc2\\x9b \\\\\\x9b"},     // a backslash before them doubles
        // Other characters beyond ASCII keep their bytes, continuation bytes 0x80-0x9F included.
        {"é € 日本 \xc2\xa0 \xf0\x9f\x98\x80", "é € 日本 \xc2\xa0 \xf0\x9f\x98\x80"},
        {"\\é \xa9\xff", "\\é \xa9\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string escaped = EscapedText(c.text);
        EXPECT_EQ(escaped, c.escaped);
        EXPECT_TRUE(OnOneLine(escaped));
        EXPECT_EQ(Unescaped(escaped), c.text);
    }
}

// Texts made of the characters that matter, every mix of them: each escapes to a text on one
// line that reads back as it was.
TEST(EscapedText, EveryEscapedTextReadsBackAsItWas)
{
    const std::string alphabet{"\\\\\\tnrxa\t\n\r\x01\x7f\xc2\x9b\x80\xa9\xe2\x82\xac\xe6\x97\xa5", 23};
    std::mt19937 random{7};
    std::uniform_int_distribution<std::size_t> pick{0, alphabet.size() - 1};
    std::uniform_int_distribution<int> length{0, 12};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) text += alphabet[pick(random)];
        const std::string escaped = EscapedText(text);
        ASSERT_TRUE(OnOneLine(escaped)) << escaped;
        ASSERT_EQ(Unescaped(escaped), text) << escaped;
    }
}

}  // namespace
