#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "finder/AdapterAlignment.h"
#include "finder/AlignDeconcatAlgorithm.h"
#include "finder/ComplementBase.h"
#include "tests/finder/TestHelpers.h"

using namespace Veskor::Deconcat;
using namespace Veskor::Deconcat::Test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const std::string kAdapter = "ATCTCTCTCAACAACAACGG";  // 20 bases

int32_t Score(const std::string& adapter, const std::string& read)
{
    std::vector<int32_t> rows;
    return AlignAdapterToRead(adapter, read, AlignmentScores{}, rows).score;
}

}  // namespace

TEST(AlignAdapterToRead, ScoresMatchesMismatchesAndHomopolymerGaps)
{
    std::vector<int32_t> rows;
    const auto exact = AlignAdapterToRead("ACGT", "TTACGTTT", AlignmentScores{}, rows);
    EXPECT_EQ(exact.score, 16);
    EXPECT_EQ(exact.readPosition, 5);  // last aligned base
    // First position of the best score wins.
    EXPECT_EQ(AlignAdapterToRead("ACG", "ACGACG", AlignmentScores{}, rows).readPosition, 2);
    EXPECT_EQ(Score("ACGTACGTAC", "ACGTACCTAC"), 9 * 4 - 4);
    // An extra read base equal to the next one costs 2, a different one 3.
    EXPECT_EQ(Score("ACGTACGTAC", "ACGTTACGTAC"), 10 * 4 - 2);
    EXPECT_EQ(Score("ACGTACGTAC", "ACGTGACGTAC"), 10 * 4 - 3);
    // A left-out adapter base equal to the next adapter base costs 2, otherwise 3.
    EXPECT_EQ(Score("ACGGTACGTA", "ACGTACGTA"), 9 * 4 - 2);
    EXPECT_EQ(Score("ACGTCACGTA", "ACGTACGTA"), 9 * 4 - 3);
    EXPECT_EQ(AlignAdapterToRead("ACGT", "", AlignmentScores{}, rows).readPosition, -1);
}

TEST(AlignFinder, ExactCopiesComeFirstForwardBeforeReverse)
{
    const AlignDeconcatAlgorithm finder{FinderSettings{}};
    const auto adapters = MakeAdapters({kAdapter});
    const std::string background = RandomBases(400, 11);
    // Forward copy at 100 wins over an earlier reverse complement.
    const std::string both = WithAt(WithAt(background, 100, kAdapter), 20, ReverseComplement(kAdapter));
    EXPECT_THAT(Locs(finder.FindAdapters(both, adapters)), ElementsAre(Loc{0, 100, 120}));
    // Only the first of two copies.
    EXPECT_THAT(Locs(finder.FindAdapters(WithAt(WithAt(background, 300, kAdapter), 50, kAdapter), adapters)),
                ElementsAre(Loc{0, 50, 70}));
    EXPECT_THAT(Locs(finder.FindAdapters(WithAt(background, 7, ReverseComplement(kAdapter)), adapters)),
                ElementsAre(Loc{0, 7, 27}));
    // Lower-case adapters are found as upper case.
    EXPECT_THAT(Locs(finder.FindAdapters(WithAt(background, 60, kAdapter), MakeAdapters({"atctctctcaacaacaacgg"}))),
                ElementsAre(Loc{0, 60, 80}));
}

TEST(AlignFinder, AcceptsPlacementsFromEightyPercentAndRealignsTheStart)
{
    const AlignDeconcatAlgorithm finder{FinderSettings{}};
    const auto adapters = MakeAdapters({kAdapter});
    const std::string background = std::string(400, 'G');
    std::string oneMismatch = kAdapter;
    oneMismatch[9] = 'G';  // 72 of 80: 90 percent
    EXPECT_THAT(Locs(finder.FindAdapters(WithAt(background, 150, oneMismatch), adapters)),
                ElementsAre(Loc{0, 150, 170}));
    // One deleted base inside: the start still comes out right.
    const std::string deleted = kAdapter.substr(0, 8) + kAdapter.substr(9);
    EXPECT_THAT(Locs(finder.FindAdapters(WithAt(background, 150, deleted), adapters)), ElementsAre(Loc{0, 150, 169}));
    // Reverse orientation with a mismatch.
    std::string reverse = ReverseComplement(kAdapter);
    reverse[4] = reverse[4] == 'A' ? 'C' : 'A';
    EXPECT_THAT(Locs(finder.FindAdapters(WithAt(background, 40, reverse), adapters)), ElementsAre(Loc{0, 40, 60}));
    // The line itself: percentages are truncated, so 80.0 passes and 79.3 and 79.6 do not.
    struct Line
    {
        size_t length;
        size_t mismatches;
        bool accepted;
    };
    for (const auto& [length, mismatches, accepted] :
         std::vector<Line>{{10, 1, true}, {29, 3, false}, {49, 5, false}}) {
        const std::string adapter = RandomBases(length, 70 + length);
        std::string copy = adapter;
        for (size_t m = 0; m < mismatches; ++m) {
            const size_t at = 1 + m * (length - 2) / mismatches + 2;
            copy[at] = copy[at] == 'A' ? 'C' : 'A';
        }
        const std::string read = WithAt(std::string(300, 'N'), 120, copy);
        // The placement scores 4 per match and -4 per mismatch, nothing better.
        ASSERT_EQ(Score(adapter, read), static_cast<int32_t>(4 * (length - mismatches) - 4 * mismatches)) << length;
        const auto found = Locs(finder.FindAdapters(read, MakeAdapters({adapter})));
        if (accepted)
            EXPECT_THAT(found, ElementsAre(Loc{0, 120, static_cast<int32_t>(120 + length)})) << length;
        else
            EXPECT_THAT(found, IsEmpty()) << length;
    }
    // Four mismatches spread out: 48 of 80 is below 80 percent.
    std::string four = kAdapter;
    for (const size_t p : {1, 6, 11, 16}) four[p] = four[p] == 'G' ? 'T' : 'G';
    EXPECT_THAT(finder.FindAdapters(WithAt(background, 150, four), adapters), IsEmpty());
}

TEST(AlignFinder, EdgeCases)
{
    const AlignDeconcatAlgorithm finder{FinderSettings{}};
    // An empty adapter sits at [0, 0) of every read; an empty read gives nothing else.
    EXPECT_THAT(Locs(finder.FindAdapters("ACGTACGT", MakeAdapters({""}))), ElementsAre(Loc{0, 0, 0}));
    EXPECT_THAT(finder.FindAdapters("", MakeAdapters({kAdapter})), IsEmpty());
    // A read shorter than the adapter goes straight to the alignment.
    EXPECT_THAT(Locs(finder.FindAdapters(kAdapter.substr(0, 19), MakeAdapters({kAdapter}))),
                ElementsAre(Loc{0, 0, 19}));
    // Equal forward and reverse scores pick the reverse complement's placement: one mismatch
    // in a forward copy at 40 and one in a reverse copy at 200 score alike.
    std::string forwardCopy = kAdapter;
    forwardCopy[10] = 'G';
    std::string reverseCopy = ReverseComplement(kAdapter);
    reverseCopy[10] = 'C';
    const std::string tie = WithAt(WithAt(std::string(300, 'G'), 40, forwardCopy), 200, reverseCopy);
    ASSERT_EQ(Score(kAdapter, tie), Score(ReverseComplement(kAdapter), tie));
    EXPECT_THAT(Locs(finder.FindAdapters(tie, MakeAdapters({kAdapter}))), ElementsAre(Loc{0, 200, 220}));
    // A byte without complement inside the realigned window is an error.
    std::string withEquals = WithAt(std::string(100, 'G'), 30, kAdapter.substr(0, 10) + "=" + kAdapter.substr(11));
    try {
        finder.FindAdapters(withEquals, MakeAdapters({kAdapter}));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "= is an invalid base!");
    }
}
