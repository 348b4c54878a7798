/*
 * Tests the chunk finder and the base complement helpers. The chunk finder reports pseudo-adapter
 * locations at fixed thousand-base steps, whatever the read's bases or the adapter list. The
 * complement tests also cover the Adapter type, which is built on these helpers, and check error
 * messages word for word.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "finder/Adapter.h"
#include "finder/ChunkDeconcatAlgorithm.h"
#include "finder/ComplementBase.h"
#include "tests/finder/TestHelpers.h"

using namespace Veskor::Deconcat;
using namespace Veskor::Deconcat::Test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ChunkFinder, PseudoAdaptersEveryThousandBasesEndingBeforeTheLastBase)
{
    const ChunkDeconcatAlgorithm finder{FinderSettings{}};
    const auto adapters = MakeAdapters({"ACGTTT"});
    // A pseudo adapter spans [1000, 1010) and must end before the last base, so reads of up to
    // 1010 bases get none.
    for (const size_t n : {0, 5, 1010}) EXPECT_THAT(finder.FindAdapters(std::string(n, 'A'), adapters), IsEmpty()) << n;
    EXPECT_THAT(Locs(finder.FindAdapters(std::string(1011, 'A'), adapters)), ElementsAre(Loc{0, 1000, 1010}));
    // At 2010 bases the second span [2000, 2010) would end on the read's end, so it is left out.
    EXPECT_THAT(Locs(finder.FindAdapters(std::string(2010, 'A'), adapters)), ElementsAre(Loc{0, 1000, 1010}));
    // Neither the adapter list nor the bases matter: an empty list still yields numbered
    // locations.
    EXPECT_THAT(Locs(finder.FindAdapters(std::string(2011, 'C'), {})),
                ElementsAre(Loc{0, 1000, 1010}, Loc{1, 2000, 2010}));
    // 10000 bases give nine: the tenth span [10000, 10010) would lie past the read.
    const auto nine = Locs(finder.FindAdapters(RandomBases(10000, 3), {}));
    ASSERT_EQ(nine.size(), 9U);
    for (int32_t k = 0; k < 9; ++k)
        EXPECT_EQ(nine[static_cast<size_t>(k)], (Loc{k, 1000 * (k + 1), 1000 * (k + 1) + 10}));
}

TEST(ComplementBase, IupacTableInBothCases)
{
    const std::string from = "ABCDGHKMNRSTUVWY*-";
    const std::string to = "TVGHCDMKNYSAABWR*-";
    for (size_t i = 0; i < from.size(); ++i) {
        EXPECT_EQ(ComplementBase(from[i]), to[i]) << from[i];
        // Lower-case letters complement to the same upper-case base.
        if (from[i] >= 'A' && from[i] <= 'Z') {
            EXPECT_EQ(ComplementBase(static_cast<char>(from[i] - 'A' + 'a')), to[i]);
        }
    }
    EXPECT_THROW(ComplementBase('\0'), std::invalid_argument);
    // A byte that could drive a terminal is named escaped.
    const std::pair<char, const char*> bad[] = {{'X', "X"},        {'x', "x"},        {'=', "="},
                                                {' ', " "},        {'.', "."},        {'\x80', "\\x80"},
                                                {'\x1b', "\\x1b"}, {'\x9b', "\\x9b"}, {'\xe9', "\xe9"}};
    for (const auto& [base, shown] : bad) {
        try {
            ComplementBase(base);
            FAIL() << "accepted " << shown;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string{shown} + " is an invalid base!");
        }
    }
}

TEST(ComplementBase, AdapterCarriesUpperCaseReverseComplement)
{
    // The output is upper case whatever the input case.
    EXPECT_EQ(ReverseComplement("acGT"), "ACGT");
    EXPECT_EQ(ReverseComplement("AACGN"), "NCGTT");
    EXPECT_EQ(ReverseComplement(""), "");
    const Adapter adapter("x", "aacg", 4);
    EXPECT_EQ(adapter.sequence, "aacg");
    // The sequence is kept as given, while its reverse complement is upper case.
    EXPECT_EQ(adapter.reverseComplement, "CGTT");
    EXPECT_EQ(adapter.index, 4);
    EXPECT_THROW(Adapter("y", "ACXT", 0), std::invalid_argument);
}
