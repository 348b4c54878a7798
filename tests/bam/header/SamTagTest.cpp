#include "bam/header/SamTag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace Veskor::BAM {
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

bool FitsAHeaderField(const std::string& text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    return true;
}

TEST(SamTagTest, HeaderValuesEscapeControlCharactersAndReadBackUnchanged)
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string escaped = EscapedHeaderValue(c.text);
        EXPECT_EQ(escaped, c.escaped);
        EXPECT_TRUE(FitsAHeaderField(escaped));
        EXPECT_EQ(Unescaped(escaped), c.text);
    }
}

// Texts made of the characters that matter, every mix of them: each escapes to a text that
// fits a header field and reads back as it was.
TEST(SamTagTest, EveryEscapedValueReadsBackAsItWas)
{
    const std::string alphabet{"\\\\\\tnrxa\t\n\r\x01\x7f", 13};
    std::mt19937 random{7};
    std::uniform_int_distribution<std::size_t> pick{0, alphabet.size() - 1};
    std::uniform_int_distribution<int> length{0, 12};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) text += alphabet[pick(random)];
        const std::string escaped = EscapedHeaderValue(text);
        ASSERT_TRUE(FitsAHeaderField(escaped)) << escaped;
        ASSERT_EQ(Unescaped(escaped), text) << escaped;
    }
}

}  // namespace
}  // namespace Veskor::BAM
