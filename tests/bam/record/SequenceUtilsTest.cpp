#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <htslib/sam.h>

#include "bam/record/SequenceUtils.h"

namespace Veskor::BAM {
namespace {

// The expected complements are derived from what the IUPAC codes mean, not from a copy of the
// table: each code stands for a set of bases, its complement is the code of the set of their
// Watson-Crick partners, in upper case. Gaps ("*", "-") stay; every other byte has none (0).
TEST(SequenceUtils, ComplementTableOfEveryByte)
{
    enum : unsigned
    {
        A = 1,
        C = 2,
        G = 4,
        T = 8
    };
    const std::pair<char, unsigned> codes[] = {
        {'A', A},         {'C', C},         {'G', G},         {'T', T},         {'R', A | G},
        {'Y', C | T},     {'K', G | T},     {'M', A | C},     {'S', C | G},     {'W', A | T},
        {'B', C | G | T}, {'D', A | G | T}, {'H', A | C | T}, {'V', A | C | G}, {'N', A | C | G | T},
    };
    const auto partners = [](unsigned set) {
        return ((set & A) ? T : 0u) | ((set & T) ? A : 0u) | ((set & C) ? G : 0u) | ((set & G) ? C : 0u);
    };
    const auto codeOf = [&](unsigned set) {
        for (const auto& [code, bases] : codes)
            if (bases == set) return code;
        return '?';
    };
    const auto basesOf = [&](char upper) -> unsigned {
        if (upper == 'U') return T;  // RNA uracil pairs as thymine does
        for (const auto& [code, bases] : codes)
            if (code == upper) return bases;
        return 0;
    };
    int withComplement = 0;
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        char expected = '\0';
        if (const unsigned bases = basesOf(upper); bases != 0) expected = codeOf(partners(bases));
        if (c == '*' || c == '-') expected = c;
        if (expected != '\0') ++withComplement;
        EXPECT_EQ(Complement(c), expected) << byte;
    }
    // 16 letters in two cases and the two gaps.
    EXPECT_EQ(withComplement, 34);
    // Spot checks a reader can verify at a glance.
    EXPECT_EQ(Complement('a'), 'T');
    EXPECT_EQ(Complement('u'), 'A');
    EXPECT_EQ(Complement('B'), 'V');
    EXPECT_EQ(Complement('N'), 'N');
    EXPECT_EQ(Complement('='), '\0');
    EXPECT_EQ(Complement('\xC1'), '\0');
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

// Joining packed bases gives what decoding them, reverse complementing the reverse ones and
// encoding the text gives: every code, sources of odd and even lengths at odd and even places.
TEST(SequenceUtils, PackedJoinEqualsDecodingAndEncodingTheText)
{
    uint32_t state = 7;
    const auto draw = [&state](uint32_t below) {
        state = state * 1103515245U + 12345U;
        return (state >> 16) % below;
    };
    for (int round = 0; round < 200; ++round) {
        PackedBasesJoin join;
        std::string text;
        const uint32_t sources = 1 + draw(5);
        for (uint32_t s = 0; s < sources; ++s) {
            const std::size_t length = draw(10);
            std::vector<uint8_t> packed((length + 1) / 2);
            // Every code, and garbage in the unused low half of an odd source's last byte.
            for (uint8_t& byte : packed) byte = static_cast<uint8_t>(draw(256));
            const bool reverse = draw(2) == 1;
            join.Append(packed.data(), length, reverse);
            std::string bases = DecodePackedBases(packed.data(), length);
            if (reverse) ReverseComplement(bases);
            text += bases;
        }
        std::vector<uint8_t> expected((text.size() + 1) / 2);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto code = static_cast<uint8_t>(seq_nt16_table[static_cast<uint8_t>(text[i])]);
            expected[i / 2] = static_cast<uint8_t>(expected[i / 2] | (i % 2 == 0 ? code << 4 : code));
        }
        ASSERT_EQ(join.Size(), text.size()) << round;
        ASSERT_TRUE(std::equal(join.Bytes().begin(), join.Bytes().end(), expected.begin(), expected.end()))
            << round << ": " << text;
    }
}

}  // namespace
}  // namespace Veskor::BAM
