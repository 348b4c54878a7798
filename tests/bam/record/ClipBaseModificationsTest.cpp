/*
 * Checks how MM/ML base-modification tags are clipped. A table of short reads runs
 * ClipBaseModifications and compares the MM text and ML values it writes. A randomized test checks
 * ModifiedBaseCounter::Count against a base-by-base count. Another test parses the lists once with
 * ParseModificationLists, cuts them repeatedly with CutModificationLists, and expects each result
 * to match a fresh ClipBaseModifications. The last two tests require malformed MM text, and an ML
 * array too short for its MM lists, to throw std::runtime_error.
 */
#include "bam/record/ClipBaseModifications.h"

#include <algorithm>
#include <cctype>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Veskor::BAM::internal {
namespace {

// One table row holds the read's bases, the MM text and ML values to clip, the kept range [front,
// front + length), and the MM text and ML values expected back.
struct MmCase
{
    std::string name;
    std::string bases;
    std::string mm;
    std::vector<uint8_t> ml;
    std::size_t front;
    std::size_t length;
    std::string expectedMm;
    std::vector<uint8_t> expectedMl;
};

// CACGCCAGCC: C at 0, 2, 4, 5, 8, 9; G at 3, 7.
const std::string kBases = "CACGCCAGCC";

class ClipBaseModificationsTable : public ::testing::TestWithParam<MmCase>
{};

TEST_P(ClipBaseModificationsTable, CutsEveryListToTheRange)
{
    const MmCase& c = GetParam();
    // The outputs start as "stale" and {99}, so a clip that appended to its outputs instead of
    // replacing them would fail.
    std::string mm = "stale";
    std::vector<uint8_t> ml{99};
    ClipBaseModifications(c.bases, c.mm, c.ml, c.front, c.length, mm, ml);
    EXPECT_EQ(mm, c.expectedMm);
    EXPECT_EQ(ml, c.expectedMl);
}

// In ModificationsBeforeInsideAndAfter, skips 1,0,2 mark the 2nd, 3rd and 6th C (positions 2, 4
// and 9). The range 3..8 holds C at 4, 5 and 8, so only position 4 is kept; it is the first C
// inside the range, so its skip becomes 0 and only its value 20 stays. In
// SeveralListsWithUnknownMode, G-m,1 marks the G at 7, which is the second G in range, so its skip
// stays 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipBaseModificationsTable,
    ::testing::Values(
        MmCase{"SingleListExample", "CACGCC", "C+m,1,0;", {200, 100}, 3, 3, "C+m,0;", {100}},
        MmCase{"OnlyModificationInCutPrefix", "CACGCC", "C+m,0;", {50}, 1, 5, "C+m;", {}},
        MmCase{"ModificationsBeforeInsideAndAfter", kBases, "C+m,1,0,2;", {10, 20, 30}, 3, 6, "C+m,0;", {20}},
        MmCase{"KeepsFrontOfRead", kBases, "C+m,1,0,2;", {10, 20, 30}, 0, 5, "C+m,1,0;", {10, 20}},
        MmCase{"KeepsBackOfRead", kBases, "C+m,1,0,2;", {10, 20, 30}, 5, 5, "C+m,2;", {30}},
        MmCase{"WholeReadUnchanged", kBases, "C+m,1,0,2;", {10, 20, 30}, 0, 10, "C+m,1,0,2;", {10, 20, 30}},
        MmCase{"SeveralListsWithUnknownMode",
               kBases,
               "C+m?,1,0,2;G-m,1;",
               {10, 20, 30, 40},
               3,
               6,
               "C+m?,0;G-m,1;",
               {20, 40}},
        MmCase{"ImplicitModeDotKept", kBases, "C+h.,0,0;", {1, 2}, 2, 8, "C+h.,0;", {2}},
        MmCase{"TwoCodesPerListKeepProbabilityPairs", kBases, "C+mh,1,0;", {11, 12, 21, 22}, 3, 6, "C+mh,0;", {21, 22}},
        MmCase{"AnyBaseCountsEveryBase", kBases, "N+n.,4,0;", {1, 2}, 5, 5, "N+n.,0;", {2}},
        MmCase{"ChebiCode", kBases, "C+76792,0;", {7}, 1, 9, "C+76792;", {}},
        MmCase{"MissingFinalSemicolonWrittenBack", kBases, "C+m,1,0", {10, 20}, 3, 6, "C+m,0;", {20}},
        MmCase{"EmptyListStaysEmpty", kBases, "C+m;A+a,0;", {5}, 2, 3, "C+m;A+a;", {}},
        MmCase{"EmptyText", kBases, "", {}, 2, 3, "", {}},
        MmCase{"EmptyClipKeepsNoModification", kBases, "C+m,1,0,2;", {10, 20, 30}, 3, 0, "C+m;", {}},
        MmCase{"LowerCaseBasesCount", "cacgcc", "C+m,1,0;", {200, 100}, 3, 3, "C+m,0;", {100}}),
    [](const auto& info) { return info.param.name; });

// The counter against a base-by-base count with the letter rules of MM lists (N any base, U also T,
// either case), ranges reaching past the bases included.
TEST(ModifiedBaseCounter, CountsWhatEachListLetterStandsFor)
{
    std::mt19937 random{17};
    // '=' and '*' match no list letter except N, and lower-case bases must count like upper-case
    // ones.
    const std::string alphabet = "ACGTUNacgtu=*";
    for (const std::size_t size : {0, 1, 63, 200}) {
        std::string bases(size, 'A');
        for (auto& c : bases) c = alphabet[random() % alphabet.size()];
        const ModifiedBaseCounter counter{bases};
        for (const char list : std::string{"ACGTUN"}) {
            for (std::size_t begin = 0; begin <= size + 1; begin += 7) {
                for (std::size_t end = begin; end <= size + 2; end += 5) {
                    std::size_t expected = 0;
                    // The reference clamps the end to the text size, so a begin at or past size
                    // counts nothing.
                    for (std::size_t i = begin; i < std::min(end, size); ++i) {
                        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(bases[i])));
                        expected += list == 'N' || upper == list || (list == 'U' && upper == 'T');
                    }
                    ASSERT_EQ(counter.Count(list, begin, end), expected) << size << list << begin << "-" << end;
                }
            }
        }
    }
}

// Lists located once and cut again and again keep cursors; cuts in any order must give what a
// fresh cut gives.
TEST(ModificationLists, CutsInAnyOrderMatchFreshCuts)
{
    // The three lists take 3, 2 and 3 values, so all eight ML values are used. The pieces come in
    // no order and include empty ones ({9, 0}) and the whole read.
    const std::string mm = "C+m,1,0,2;G-m,0,1;N+n.,3,0,4;";
    const std::vector<uint8_t> ml{1, 2, 3, 4, 5, 6, 7, 8};
    const ModifiedBaseCounter counter{kBases};
    const std::vector<std::pair<std::size_t, std::size_t>> pieces{{0, 2}, {2, 3}, {5, 5}, {3, 4}, {0, 10},
                                                                  {9, 1}, {9, 0}, {1, 8}, {4, 2}, {6, 4}};
    std::vector<ModificationList> lists;
    // The lists are parsed once, at the first piece's front, and then reused for every cut below
    // without being parsed again.
    ParseModificationLists(mm, ml.size(), counter, pieces.front().first, lists);
    for (const auto& [front, length] : pieces) {
        std::string cutMm;
        std::vector<uint8_t> cutMl;
        CutModificationLists(lists, mm, ml, counter, front, length, cutMm, cutMl);
        std::string freshMm;
        std::vector<uint8_t> freshMl;
        ClipBaseModifications(kBases, mm, ml, front, length, freshMm, freshMl);
        EXPECT_EQ(cutMm, freshMm) << front << "+" << length;
        EXPECT_EQ(cutMl, freshMl) << front << "+" << length;
    }
}

TEST(ClipBaseModifications, RejectsTextOutsideTheGrammar)
{
    std::string mm;
    std::vector<uint8_t> ml;
    const std::vector<uint8_t> values{1, 2, 3};
    // Each of these texts must throw with exactly this message, which quotes the text back.
    for (const std::string bad : {"C*m,1;", "X+m,1;", "C+,1;", "C+m,a;", "C+m,1;junk", "C+m,,1;", "C+M,1;"}) {
        EXPECT_THAT([&] { ClipBaseModifications(kBases, bad, values, 0, 4, mm, ml); },
                    ::testing::ThrowsMessage<std::runtime_error>(
                        ::testing::StrEq("[vkbam] BAM record ERROR: malformed 'MM' tag: '" + bad + "'")))
            << bad;
    }
}

TEST(ClipBaseModifications, RejectsTooFewProbabilities)
{
    std::string mm;
    std::vector<uint8_t> ml;
    const std::vector<uint8_t> values{1};
    // The list marks two modifications but ML carries only one value.
    EXPECT_THAT([&] { ClipBaseModifications(kBases, "C+m,1,0;", values, 0, 4, mm, ml); },
                ::testing::ThrowsMessage<std::runtime_error>(::testing::HasSubstr("'ML' tag holds fewer values")));
}

}  // namespace
}  // namespace Veskor::BAM::internal
