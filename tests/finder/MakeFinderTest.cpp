/*
 * Tests MakeFinder and MaxAdapterBases. It checks that finder names in any letter case build the
 * matching finder type and carry the settings through, and that kDefaultFinderName gives the k-mer
 * finder. It also checks that a name that matches no finder throws a runtime_error quoting that
 * name exactly as given.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "finder/AlignDeconcatAlgorithm.h"
#include "finder/ChunkDeconcatAlgorithm.h"
#include "finder/KmerDeconcatAlgorithm.h"
#include "finder/MakeFinder.h"

using namespace Veskor::Deconcat;

TEST(MakeFinder, NamesInAnyCaseGiveTheirFinderWithTheSettings)
{
    FinderSettings settings;
    settings.maxEditDistance = 5;
    settings.polyADetection = true;
    // Only the k-mer spellings also check that the settings reach the finder; the other names
    // check only the finder type found with dynamic_cast.
    for (const std::string name : {"kmer", "KMER", "Kmer"}) {
        const auto finder = MakeFinder(name, settings);
        EXPECT_NE(dynamic_cast<const KmerDeconcatAlgorithm*>(finder.get()), nullptr) << name;
        EXPECT_EQ(finder->Settings().maxEditDistance, 5) << name;
        EXPECT_TRUE(finder->Settings().polyADetection) << name;
    }
    for (const std::string name : {"align", "ALIGN"})
        EXPECT_NE(dynamic_cast<const AlignDeconcatAlgorithm*>(MakeFinder(name, settings).get()), nullptr) << name;
    for (const std::string name : {"chunk", "Chunk"})
        EXPECT_NE(dynamic_cast<const ChunkDeconcatAlgorithm*>(MakeFinder(name, settings).get()), nullptr) << name;
    EXPECT_NE(dynamic_cast<const KmerDeconcatAlgorithm*>(MakeFinder(kDefaultFinderName, settings).get()), nullptr);
}

// The bound on the adapters holds for the k-mer finder by any spelling of its name, and for it alone.
TEST(MakeFinder, OnlyTheKmerFinderBoundsTheAdapterBases)
{
    // kDefaultFinderName is a string_view, so the other names are written as string_view to form
    // one initializer list.
    for (const std::string_view name : {std::string_view{"kmer"}, std::string_view{"KMER"}, kDefaultFinderName})
        EXPECT_EQ(MaxAdapterBases(name), kMaxKmerAdapterBases) << name;
    for (const std::string name : {"align", "ALIGN", "chunk", "unknown"})
        EXPECT_EQ(MaxAdapterBases(name), std::nullopt) << name;
}

TEST(MakeFinder, AnUnknownNameIsRefusedAsGiven)
{
    // "kmer " shows that a trailing space is not trimmed, and the empty name is refused like any
    // other unknown name.
    for (const std::string name : {"Best", "", "kmer "}) {
        try {
            MakeFinder(name, FinderSettings{});
            // ADD_FAILURE rather than FAIL, so the loop goes on to check the remaining names.
            ADD_FAILURE() << name;
        } catch (const std::runtime_error& e) {
            // The message holds the name unchanged in case and spacing, e.g. "Unknown algorithm
            // Best".
            EXPECT_EQ(std::string{e.what()}, "Unknown algorithm " + name);
        }
    }
}
