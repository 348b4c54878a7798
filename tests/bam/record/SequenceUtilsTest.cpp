#include <string>

#include <gtest/gtest.h>

#include "bam/record/SequenceUtils.h"

namespace Veskor::BAM {
namespace {

TEST(SequenceUtils, ComplementTableOfEveryByte)
{
    const std::string from = "ABCDGHKMNRSTUVWY";
    const std::string to = "TVGHCDMKNYSAABWR";
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        char expected = '\0';
        if (const auto upper = from.find(c); upper != std::string::npos) expected = to[upper];
        if (c >= 'a' && c <= 'z') {
            if (const auto lower = from.find(static_cast<char>(c - 'a' + 'A')); lower != std::string::npos) expected = to[lower];
        }
        if (c == '*' || c == '-') expected = c;
        EXPECT_EQ(Complement(c), expected) << byte;
    }
}

TEST(SequenceUtils, ReverseComplementAndPackedDecoding)
{
    for (const auto& [bases, expected] : {std::pair<std::string, std::string>{"", ""},
                                          {"a", "T"},
                                          {"AC", "GT"},
                                          {"ACg", "CGT"},
                                          {"AC-*u=", std::string{"\0A*-GT", 6}}}) {
        std::string text = bases;
        ReverseComplement(text);
        EXPECT_EQ(text, expected) << bases;
    }
    const uint8_t packed[] = {0x12, 0x48, 0xF0};
    EXPECT_EQ(DecodePackedBases(packed, 5), "ACGTN");
    EXPECT_EQ(DecodePackedBases(packed, 4), "ACGT");
    EXPECT_EQ(DecodePackedBases(packed, 0), "");
    const uint8_t extremes[] = {0x0F};
    EXPECT_EQ(DecodePackedBases(extremes, 2), "=N");
    std::string joined = "xy";
    AppendPackedBases(packed, 3, joined);
    EXPECT_EQ(joined, "xyACG");
}

}  // namespace
}  // namespace Veskor::BAM
