#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "core/logging/Logger.h"
#include "finder/ComplementBase.h"
#include "finder/KmerAdapterIndex.h"
#include "finder/KmerDeconcatAlgorithm.h"
#include "kmer/KmerNeighbors.h"
#include "kmer/KmerScan.h"
#include "kmer/SequenceToKmers.h"
#include "tests/finder/TestHelpers.h"

using namespace Veskor::Deconcat;
using namespace Veskor::Deconcat::Test;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// Three 20-base adapters (k = 19).
const std::vector<std::string> kSequences = {"GATCGGAAGAGCACACGTCT", "TTGGCCAAGGTTCCAATGCA", "CAGTCAGTACGTACTGACGG"};

// `adapter` with substitutions at the given positions.
std::string Mutated(std::string adapter, const std::vector<size_t>& positions)
{
    for (const size_t p : positions) adapter[p] = adapter[p] == 'A' ? 'C' : 'A';
    return adapter;
}

FinderSettings WithPostFilter(bool on)
{
    FinderSettings settings;
    settings.disablePostFilter = on;
    return settings;
}

}  // namespace

TEST(KmerFinder, KmerLengthIsOneBelowTheShortestAdapterAtMostThirtyTwo)
{
    const std::vector<std::pair<std::vector<size_t>, int>> cases = {{{20, 45}, 19},     {{40, 50}, 32}, {{258}, 32},
                                                                    {{16, 17, 18}, 15}, {{33}, 32},     {{2}, 1}};
    for (const auto& [lengths, k] : cases) {
        std::vector<std::string> sequences;
        for (size_t i = 0; i < lengths.size(); ++i) sequences.push_back(RandomBases(lengths[i], 40 + i));
        const KmerAdapterIndex index(MakeAdapters(sequences));
        ASSERT_FALSE(index.BuildError());
        EXPECT_EQ(index.Settings().k, k);
    }
    EXPECT_EQ(*KmerAdapterIndex(MakeAdapters({"A", "ACGT"})).BuildError(),
              "[vkmer] parsing ERROR: kmerSize must be in the range [1, 32].");
}

TEST(KmerFinder, AnEarlierAdapterKeepsTheKmersItShares)
{
    // Both adapters hold the 19-mer X; every k-mer within one substitution of X, in both
    // orientations, stays with adapter 0.
    const std::string x = kSequences[0].substr(0, 19);
    const KmerAdapterIndex index(MakeAdapters({"T" + x, x + "G"}));
    ASSERT_FALSE(index.BuildError());
    const Veskor::KmerSettings& k = index.Settings();
    std::string variant = x;
    variant[7] = variant[7] == 'A' ? 'C' : 'A';
    for (const std::string& shared : {x, variant, ReverseComplement(x), ReverseComplement(variant)})
        EXPECT_EQ(index.Lookup(Veskor::SequenceToKmers(k, shared).front().value), 0) << shared;
    // A k-mer of adapter 1 alone stays with it.
    EXPECT_EQ(index.Lookup(Veskor::SequenceToKmers(k, x.substr(1) + "G").front().value), 1);
}

TEST(KmerFinder, HitsMergeOnlyWhenTheyStartInsideTheRun)
{
    const auto adapters = MakeAdapters(kSequences);
    const std::string& a = kSequences[0];
    const std::string background = RandomBases(1000, 15);
    // A copy at 300 gives hits at 300 and 301, the run [300, 320). A second copy right after
    // it hits at 320, the run's end: a new location. One base earlier it joins the run.
    struct Case
    {
        std::string read;
        std::vector<Loc> expected;
    };
    const std::vector<Case> cases = {
        {background.substr(0, 300) + a + a + background.substr(340), {Loc{0, 300, 320}, Loc{0, 320, 340}}},
        {background.substr(0, 300) + a.substr(0, 19) + a + background.substr(339), {Loc{0, 300, 339}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Locs(KmerDeconcatAlgorithm(WithPostFilter(false)).FindAdapters(c.read, adapters)), c.expected);
}

TEST(KmerFinder, ExactAndOneSubstitutionCopiesInBothOrientations)
{
    const auto adapters = MakeAdapters(kSequences);
    const std::string background = RandomBases(3000, 5);
    for (const bool filter : {true, false}) {
        const KmerDeconcatAlgorithm finder(WithPostFilter(filter));
        // Exact copy: the two windows [p, p + 19) and [p + 1, p + 20) merge into one location.
        EXPECT_THAT(Locs(finder.FindAdapters(WithAt(background, 700, kSequences[1]), adapters)),
                    ElementsAre(Loc{1, 700, 720}));
        // Reverse complement with a substitution in the middle.
        EXPECT_THAT(
            Locs(finder.FindAdapters(WithAt(background, 90, Mutated(ReverseComplement(kSequences[2]), {9})), adapters)),
            ElementsAre(Loc{2, 90, 110}));
    }
    // Three adapters in order along the read.
    std::string read = WithAt(WithAt(WithAt(background, 100, kSequences[0]), 1100, kSequences[1]), 2100, kSequences[2]);
    EXPECT_THAT(Locs(KmerDeconcatAlgorithm(FinderSettings{}).FindAdapters(read, adapters)),
                ElementsAre(Loc{0, 100, 120}, Loc{1, 1100, 1120}, Loc{2, 2100, 2120}));
}

TEST(KmerFinder, NothingFoundGivesThePlaceholder)
{
    const auto adapters = MakeAdapters(kSequences);
    // Three substitutions leave no k-mer hit and exceed the edit distance of 2.
    const std::string read = WithAt(RandomBases(2000, 8), 500, Mutated(kSequences[0], {3, 9, 15}));
    for (const bool filter : {true, false}) {
        EXPECT_THAT(Locs(KmerDeconcatAlgorithm(WithPostFilter(filter)).FindAdapters(read, adapters)),
                    ElementsAre(Loc{-1, 0, 0}));
    }
    EXPECT_THAT(Locs(KmerDeconcatAlgorithm(FinderSettings{}).FindAdapters(read, {})), ElementsAre(Loc{-1, 0, 0}));
    // Empty reads and reads without bases do not crash.
    for (const std::string& odd : std::vector<std::string>{std::string(), std::string(40, 'N'),
                                                           std::string("=*-.\x80\xff"), std::string(3, '\0')}) {
        EXPECT_THAT(Locs(KmerDeconcatAlgorithm(FinderSettings{}).FindAdapters(odd, adapters)),
                    ElementsAre(Loc{-1, 0, 0}));
    }
}

TEST(KmerFinder, EditDistanceFallbackFindsAdaptersWithoutKmerHits)
{
    const auto adapters = MakeAdapters(kSequences);
    // Two substitutions 5 apart hit both 19-base windows: only edlib finds the copy.
    const std::string read = WithAt(RandomBases(2000, 9), 400, Mutated(kSequences[1], {5, 10}));
    // The placeholder does not survive beside the fallback's location, with the filter on or off.
    for (const bool filter : {true, false}) {
        EXPECT_THAT(Locs(KmerDeconcatAlgorithm(WithPostFilter(filter)).FindAdapters(read, adapters)),
                    ElementsAre(Loc{1, 400, 420}));
    }
    // Lower-case adapters are aligned as upper case.
    std::vector<std::string> lower = kSequences;
    for (auto& s : lower)
        for (auto& c : s) c = static_cast<char>(c - 'A' + 'a');
    EXPECT_THAT(Locs(KmerDeconcatAlgorithm(FinderSettings{}).FindAdapters(read, MakeAdapters(lower))),
                ElementsAre(Loc{1, 400, 420}));
    // max-edit-distance bounds what the fallback accepts.
    FinderSettings strict;
    strict.maxEditDistance = 1;
    EXPECT_THAT(Locs(KmerDeconcatAlgorithm(strict).FindAdapters(read, adapters)), ElementsAre(Loc{-1, 0, 0}));
    // A negative one lets the fallback accept nothing; k-mer hits are still found.
    const std::string withCopy = WithAt(read, 1200, kSequences[2]);
    for (const int32_t negative : {-1, std::numeric_limits<int32_t>::min()}) {
        strict.maxEditDistance = negative;
        EXPECT_THAT(Locs(KmerDeconcatAlgorithm(strict).FindAdapters(read, adapters)), ElementsAre(Loc{-1, 0, 0}));
        EXPECT_THAT(Locs(KmerDeconcatAlgorithm(strict).FindAdapters(withCopy, adapters)),
                    ElementsAre(Loc{2, 1200, 1220}));
    }
}

TEST(KmerFinder, FallbackPlacementsSharingAStartAreOrderedByEnd)
{
    const auto adapters = MakeAdapters(kSequences);
    // Adapter 1 without k-mer hits and an extra C before its last base: with three edits
    // allowed, alignments from 400 end at 418, 419 and 420 alike.
    const std::string copy = Mutated(kSequences[1], {5, 10}).substr(0, 19) + "C" + kSequences[1].substr(19);
    const std::string background = RandomBases(3000, 16);
    FinderSettings settings = WithPostFilter(false);
    settings.maxEditDistance = 3;
    const std::string alone = WithAt(background, 400, copy);
    EXPECT_THAT(Locs(KmerDeconcatAlgorithm(settings).FindAdapters(alone, adapters)),
                ElementsAre(Loc{1, 400, 419}, Loc{1, 400, 420}, Loc{1, 400, 421}));
    // The post filter keeps one of them: inside the chain the last in that order (the
    // longest), at the chain's end the first (the shortest).
    settings.disablePostFilter = true;
    const std::string before = WithAt(alone, 100, kSequences[0]);
    EXPECT_THAT(Locs(KmerDeconcatAlgorithm(settings).FindAdapters(WithAt(before, 1000, kSequences[2]), adapters)),
                ElementsAre(Loc{0, 100, 120}, Loc{1, 400, 421}, Loc{2, 1000, 1020}));
    EXPECT_THAT(Locs(KmerDeconcatAlgorithm(settings).FindAdapters(before, adapters)),
                ElementsAre(Loc{0, 100, 120}, Loc{1, 400, 419}));
}

TEST(KmerFinder, KeepSingleAlignmentTakesTheFirstBestForwardFirst)
{
    const auto adapters = MakeAdapters(kSequences);
    const std::string read = WithAt(WithAt(RandomBases(3000, 10), 300, Mutated(kSequences[0], {4, 12})), 2000,
                                    Mutated(ReverseComplement(kSequences[0]), {6, 13}));
    FinderSettings all = WithPostFilter(false);
    EXPECT_THAT(Locs(KmerDeconcatAlgorithm(all).FindAdapters(read, adapters)),
                UnorderedElementsAre(Loc{0, 300, 320}, Loc{0, 2000, 2020}));
    FinderSettings single = all;
    single.keepSingleAlignment = true;
    EXPECT_THAT(Locs(KmerDeconcatAlgorithm(single).FindAdapters(read, adapters)), ElementsAre(Loc{0, 300, 320}));
}

TEST(KmerFinder, ReadShorterThanKIsLoggedAtDebugAndStillAligned)
{
    const auto adapters = MakeAdapters(kSequences);
    std::ostringstream lines;
    std::vector<AdapterLocation> found;
    {
        // Level and context only; the logger writes everything before it is destroyed.
        Veskor::Logging::Logger logger(lines,
                                       Veskor::Logging::LoggerConfig(Veskor::Logging::LogLevel::DEBUG, "", "|", 6));
        Veskor::Logging::Logger::SetCurrentInstance(&logger);
        found = KmerDeconcatAlgorithm(FinderSettings{}).FindAdapters(kSequences[2].substr(0, 18), adapters);
    }
    EXPECT_EQ(lines.str(), "DEBUG|FindAdapters|[vkmer] parsing ERROR: DNA sequence shorter than kmer size.\n");
    EXPECT_THAT(Locs(found), ElementsAre(Loc{2, 0, 18}));
}

TEST(KmerFinder, PostFilterKeepsTheLongestOrderedRunEitherWay)
{
    const auto adapters = MakeAdapters(kSequences);
    const std::string background = RandomBases(4000, 12);
    const KmerDeconcatAlgorithm finder(FinderSettings{});
    // A stray second copy of adapter 1 is dropped.
    const std::string stray =
        WithAt(WithAt(WithAt(WithAt(background, 100, kSequences[0]), 1000, kSequences[1]), 2000, kSequences[2]), 3000,
               kSequences[1]);
    EXPECT_THAT(Locs(finder.FindAdapters(stray, adapters)),
                ElementsAre(Loc{0, 100, 120}, Loc{1, 1000, 1020}, Loc{2, 2000, 2020}));
    // Decreasing order along the read survives through the reverse chain.
    const std::string backwards = WithAt(
        WithAt(WithAt(background, 100, ReverseComplement(kSequences[2])), 1000, ReverseComplement(kSequences[1])), 2000,
        ReverseComplement(kSequences[0]));
    EXPECT_THAT(Locs(finder.FindAdapters(backwards, adapters)),
                ElementsAre(Loc{0, 2000, 2020}, Loc{1, 1000, 1020}, Loc{2, 100, 120}));
    // Chains of equal length either way: 0 then 1 at 2000 forwards, 0 then 1 at 500
    // backwards; the forward chain wins.
    const std::string equal =
        WithAt(WithAt(WithAt(background, 500, kSequences[1]), 1000, kSequences[0]), 2000, kSequences[1]);
    EXPECT_THAT(Locs(finder.FindAdapters(equal, adapters)), ElementsAre(Loc{0, 1000, 1020}, Loc{1, 2000, 2020}));
    // Without the filter both copies of adapter 1 stay, sorted by index then start.
    EXPECT_THAT(Locs(KmerDeconcatAlgorithm(WithPostFilter(false)).FindAdapters(stray, adapters)),
                ElementsAre(Loc{0, 100, 120}, Loc{1, 1000, 1020}, Loc{1, 3000, 3020}, Loc{2, 2000, 2020}));
}

TEST(KmerFinder, NonBasesRemoveHitsWithoutShiftingPositions)
{
    const auto adapters = MakeAdapters(kSequences);
    std::string read = WithAt(RandomBases(2000, 13), 900, kSequences[0]);
    read[300] = 'N';
    EXPECT_THAT(Locs(KmerDeconcatAlgorithm(FinderSettings{}).FindAdapters(read, adapters)),
                ElementsAre(Loc{0, 900, 920}));
    // An N inside the copy kills both of its windows; the fallback counts it as one edit.
    read[910] = 'N';
    EXPECT_THAT(Locs(KmerDeconcatAlgorithm(FinderSettings{}).FindAdapters(read, adapters)),
                ElementsAre(Loc{0, 900, 920}));
}

TEST(KmerFinder, PolyACheckDropsMiddleAdaptersWithoutARun)
{
    const auto adapters = MakeAdapters(kSequences);
    const std::string background = RandomBases(4000, 14);
    std::string read = WithAt(WithAt(WithAt(background, 100, kSequences[0]), 1000, kSequences[1]), 2000, kSequences[2]);
    FinderSettings polyA;
    polyA.polyADetection = true;
    EXPECT_THAT(Locs(KmerDeconcatAlgorithm(polyA).FindAdapters(read, adapters)),
                ElementsAre(Loc{0, 100, 120}, Loc{2, 2000, 2020}));
    read = WithAt(read, 950, std::string(12, 'A'));
    EXPECT_THAT(Locs(KmerDeconcatAlgorithm(polyA).FindAdapters(read, adapters)),
                ElementsAre(Loc{0, 100, 120}, Loc{1, 1000, 1020}, Loc{2, 2000, 2020}));
}

TEST(KmerFinder, ScanHitsEveryReadKmerOfTheDictionaryAndNothingElse)
{
    // The scan's bit tables only skip work: its hits are the read k-mers found in a plain map
    // of the dictionary, the first adapter keeping a shared k-mer. Short adapters (k = 19, one
    // table), long ones (k = 32 and a dictionary too large for one cached table, so the table
    // of the k-mers' halves goes first) and a mixed list.
    const std::vector<std::vector<std::string>> lists = {
        kSequences,
        {RandomBases(70, 1), RandomBases(80, 2), RandomBases(75, 3), RandomBases(64, 4)},
        {RandomBases(33, 5), RandomBases(150, 6)},
    };
    for (size_t l = 0; l < lists.size(); ++l) {
        const auto adapters = MakeAdapters(lists[l]);
        const KmerAdapterIndex index(adapters);
        ASSERT_FALSE(index.BuildError());
        const Veskor::KmerSettings& k = index.Settings();
        std::unordered_map<uint64_t, int32_t> plain;
        for (const auto& a : adapters) {
            for (const auto& kmer : Veskor::SequenceToKmers(k, a.sequence)) {
                for (const auto& w : Veskor::KmerNeighbors(kmer)) {
                    plain.emplace(w.value, a.index);
                    plain.emplace(Veskor::ReverseComplement(w).value, a.index);
                }
            }
        }
        for (uint64_t seed = 0; seed < 30; ++seed) {
            // Pieces of the adapters with none to two substitutions, either orientation, some
            // in lower case or next to an N, in random bases.
            std::string read = RandomBases(2500, 700 + seed);
            for (size_t c = 0; c < 12; ++c) {
                const std::string& a = lists[l][(seed + c) % lists[l].size()];
                const size_t length = std::min<size_t>(a.size(), k.k + c % 9);
                std::string piece = a.substr((seed * 3 + c) % (a.size() - length + 1), length);
                std::vector<size_t> edits;
                for (size_t e = 0; e < c % 3; ++e) edits.push_back((seed + 11 * c + 5 * e) % piece.size());
                piece = Mutated(c % 2 ? ReverseComplement(piece) : piece, edits);
                if (c == 5) piece[0] = static_cast<char>(std::tolower(piece[0]));
                if (c == 7) piece[piece.size() / 2] = 'N';
                read = WithAt(read, 50 + 200 * c + seed, piece);
            }
            std::vector<std::pair<size_t, int32_t>> expected;
            Veskor::ScanKmers(k, read, [&](size_t start, uint64_t value) {
                if (const auto it = plain.find(value); it != plain.end()) expected.emplace_back(start, it->second);
            });
            std::vector<std::pair<size_t, int32_t>> hits;
            index.Scan(read, [&](size_t start, int32_t adapter) { hits.emplace_back(start, adapter); });
            ASSERT_EQ(hits, expected) << "list " << l << " seed " << seed;
            EXPECT_GE(hits.size(), 6U) << "list " << l << " seed " << seed;
        }
    }
}

TEST(KmerFinder, PrebuiltDictionaryGivesTheSameLocations)
{
    const auto adapters = MakeAdapters(kSequences);
    const KmerDeconcatAlgorithm perCall(FinderSettings{});
    const KmerDeconcatAlgorithm prebuilt(FinderSettings{}, adapters);
    for (uint64_t seed = 0; seed < 20; ++seed) {
        std::string read = RandomBases(3000, 100 + seed);
        for (size_t a = 0; a < 3; ++a) {
            const std::string copy = seed % 2 ? ReverseComplement(kSequences[a]) : kSequences[a];
            read = WithAt(read, 200 + 900 * a + seed, Mutated(copy, {seed % 20}));
        }
        EXPECT_EQ(Locs(prebuilt.FindAdapters(read, adapters)), Locs(perCall.FindAdapters(read, adapters))) << seed;
    }
    // Another adapter list is searched with its own dictionary.
    const auto others = MakeAdapters({kSequences[2], kSequences[0]});
    const std::string read = WithAt(RandomBases(1000, 3), 500, kSequences[2]);
    EXPECT_THAT(Locs(prebuilt.FindAdapters(read, others)), ElementsAre(Loc{0, 500, 520}));
}

TEST(KmerFinder, OneFinderServesManyThreadsAtOnce)
{
    const auto adapters = MakeAdapters(kSequences);
    std::vector<std::string> reads;
    for (uint64_t seed = 0; seed < 40; ++seed) {
        std::string read = RandomBases(2500, 300 + seed);
        for (size_t a = 0; a < 3; ++a)
            read = WithAt(read, 100 + 800 * a, Mutated(kSequences[(a + seed) % 3], {seed % 20, (seed * 7) % 20}));
        reads.push_back(read);
    }
    std::vector<std::vector<Loc>> serial;
    const KmerDeconcatAlgorithm reference(FinderSettings{}, adapters);
    for (const auto& r : reads) serial.push_back(Locs(reference.FindAdapters(r, adapters)));
    // A finder made from settings alone builds its dictionary in the threads' first calls.
    const KmerDeconcatAlgorithm prebuilt(FinderSettings{}, adapters);
    const KmerDeconcatAlgorithm onFirstUse(FinderSettings{});
    for (const KmerDeconcatAlgorithm* finder : {&prebuilt, &onFirstUse}) {
        std::vector<std::vector<std::vector<Loc>>> parallel(4, std::vector<std::vector<Loc>>(reads.size()));
        std::vector<std::thread> threads;
        for (size_t t = 0; t < parallel.size(); ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 5; ++round)
                    for (size_t i = 0; i < reads.size(); ++i)
                        parallel[t][i] = Locs(finder->FindAdapters(reads[i], adapters));
            });
        }
        for (auto& thread : threads) thread.join();
        for (const auto& results : parallel) EXPECT_EQ(results, serial);
    }
}
