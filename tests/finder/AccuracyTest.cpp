/*
 * Measures the k-mer finder against simulated truth. Each read's adapter locations are cut into
 * pieces, and PASSED pieces are paired with the truth's passed inserts by both adapter indices and
 * boundary distance. Per-read counts give recall, precision, and how many reads land on the same
 * passing or non-passing side as the truth. Each test simulates a fixed-seed array set, prints its
 * figures to standard output and checks thresholds. Reads with unmatched inserts or pieces are
 * listed with their locations so the cause can be traced.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "finder/BuildSegments.h"
#include "finder/KmerDeconcatAlgorithm.h"
#include "tests/support/SimulatedTruth.h"

using namespace Veskor::Deconcat;
using namespace Veskor::Deconcat::Test;

namespace {

// Running totals over all reads. matchedTruth and matchedFound always grow together, since each
// match pairs one truth insert with one found piece.
struct Score
{
    int64_t truthInserts = 0;
    int64_t foundInserts = 0;
    int64_t matchedTruth = 0;
    int64_t matchedFound = 0;
    int64_t routedAsTruth = 0;
    int64_t reads = 0;
    std::vector<std::string> misses;

    // With nothing to find, or nothing found, the figure is 100 instead of a division by zero. For
    // example, 199 of 200 matched gives 99.50.
    double Recall() const { return truthInserts ? 100.0 * matchedTruth / truthInserts : 100.0; }
    double Precision() const { return foundInserts ? 100.0 * matchedFound / foundInserts : 100.0; }
};

// True when a and b are at most tolerance apart; for example, 102 and 100 with tolerance 3.
bool Near(int32_t a, int32_t b, int32_t tolerance) { return std::abs(a - b) <= tolerance; }

std::string Interval(int32_t begin, int32_t end, int32_t left, int32_t right)
{
    // Formats as left-right[begin,end), for example 0-1[20,60).
    return std::to_string(left) + "-" + std::to_string(right) + "[" + std::to_string(begin) + "," +
           std::to_string(end) + ")";
}

// The read, its truth inserts nobody matched, its PASSED pieces that matched nothing, and
// everything the finder located: enough to tell why by the finder's rules.
std::string Describe(const TruthRead& read, const std::vector<const TruthInsert*>& lost,
                     const std::vector<const Segment*>& extra, const std::vector<AdapterLocation>& locations)
{
    std::ostringstream text;
    text << read.name << " (" << read.bases.size() << " bases, event " << read.event << ") truth not found:";
    for (const auto* t : lost) text << " " << Interval(t->begin, t->end, t->left, t->right);
    text << "; found, not in truth:";
    for (const auto* s : extra)
        text << " " << Interval(s->interval.lower(), s->interval.upper(), s->leftAdapterIndex, s->rightAdapterIndex);
    text << "; locations:";
    for (const auto& l : locations)
        text << " " << l.adapterIndex << "[" << l.interval.lower() << "," << l.interval.upper() << ")";
    return text.str();
}

// Finds and cuts every read, matching PASSED pieces to the truth's PASSED inserts by both
// adapter indices and boundaries within `tolerance`.
Score Evaluate(const SimulatedData& data, int32_t tolerance)
{
    // The finder is built once with default settings and reused for every read.
    const KmerDeconcatAlgorithm finder(FinderSettings{}, data.adapters);
    const auto adapterCount = static_cast<int32_t>(data.adapters.size());
    Score score;
    for (const auto& read : data.reads) {
        const auto locations = finder.FindAdapters(read.bases, data.adapters);
        // The adapter count lets BuildSegments judge which index pairs and read ends pass.
        const auto segments = BuildSegments(locations, static_cast<int64_t>(read.bases.size()), adapterCount);
        std::vector<const Segment*> passed;
        bool failed = false;
        for (const auto& s : segments) {
            if (s.Passed()) passed.push_back(&s);
            failed = failed || s.label == SegmentLabel::FAILED;
        }
        ++score.reads;
        // A read counts as non-passing when it has no PASSED piece or has any FAILED piece. The
        // sum counts reads where this agrees with the truth's mark.
        score.routedAsTruth += (passed.empty() || failed) == read.nonPassing;
        score.foundInserts += static_cast<int64_t>(passed.size());
        std::vector<bool> used(passed.size(), false);
        std::vector<const TruthInsert*> lost;
        for (const auto& truth : read.inserts) {
            if (!truth.passed) continue;
            ++score.truthInserts;
            bool matched = false;
            // Each truth insert takes the first unused PASSED piece with the same left and right
            // indices and both bounds within tolerance. Marking it used stops one piece from
            // matching two truth inserts.
            for (size_t i = 0; i < passed.size() && !matched; ++i) {
                const Segment& s = *passed[i];
                matched = !used[i] && s.leftAdapterIndex == truth.left && s.rightAdapterIndex == truth.right &&
                          Near(s.interval.lower(), truth.begin, tolerance) &&
                          Near(s.interval.upper(), truth.end, tolerance);
                used[i] = used[i] || matched;
            }
            if (matched) {
                ++score.matchedTruth;
                ++score.matchedFound;
            } else {
                lost.push_back(&truth);
            }
        }
        // PASSED pieces left unused are the false finds that lower precision.
        std::vector<const Segment*> extra;
        for (size_t i = 0; i < passed.size(); ++i)
            if (!used[i]) extra.push_back(passed[i]);
        // Only reads with a lost insert or an extra piece get a miss line.
        if (!lost.empty() || !extra.empty()) score.misses.push_back(Describe(read, lost, extra, locations));
    }
    return score;
}

void Report(const std::string& what, const Score& s, bool listMisses = true)
{
    // Percentages print with two decimals.
    std::cout << std::fixed << std::setprecision(2) << "[accuracy] " << what << ": reads " << s.reads
              << ", truth inserts " << s.truthInserts << ", found " << s.foundInserts << ", recall " << s.Recall()
              << "%, precision " << s.Precision() << "%, routed as truth " << s.routedAsTruth << "/" << s.reads << "\n";
    // With listMisses false, only the summary line is printed.
    if (!listMisses) return;
    for (const auto& m : s.misses) std::cout << "[accuracy]   miss: " << m << "\n";
}

// 16-adapter arrays with 16-20 base adapters, both strands.
const std::string kArrays =
    "--reads 300 --adapters 16 --adapter-min-len 16 --adapter-max-len 20 --insert-min-len 300 --insert-max-len 1000 "
    "--reverse-fraction 0.5";

}  // namespace

TEST(FinderAccuracy, CleanReadsExactBoundaries)
{
    // Tolerance 0: every boundary must be exact.
    const Score score = Evaluate(Simulate(kArrays + " --seed 101"), 0);
    Report("clean, exact", score);
    EXPECT_GE(score.Recall(), 99.5);
    EXPECT_GE(score.Precision(), 99.5);
    // Every read must land on the truth's side.
    EXPECT_EQ(score.routedAsTruth, score.reads);
}

TEST(FinderAccuracy, OnePercentSubstitutionsWithinThreeBases)
{
    // Substitutions may shift a boundary, so three bases of slack are allowed.
    const Score score = Evaluate(Simulate(kArrays + " --seed 102 --substitution-rate 0.01"), 3);
    Report("1% substitutions, within 3", score);
    EXPECT_GE(score.Recall(), 99.5);
    EXPECT_GE(score.Precision(), 99.5);
}

TEST(FinderAccuracy, OnePercentIndelsAreReported)
{
    // Figures only: indels are outside what the k-mer search is built to absorb.
    const SimulatedData data = Simulate(kArrays + " --seed 103 --insertion-rate 0.005 --deletion-rate 0.005");
    const Score within3 = Evaluate(data, 3);
    Report("1% indels (0.5% insertions + 0.5% deletions), within 3", within3, false);
    // Only a loose recall floor is checked, and misses are not listed.
    EXPECT_GT(within3.Recall(), 90.0);
}

TEST(FinderAccuracy, DroppedAdaptersAndRandomReadsGoToTheNonPassingSide)
{
    // 200 reads, where a fifth each carry a dropped first, last or internal adapter, are random,
    // or hold one reverse-complemented adapter.
    const SimulatedData data = Simulate(kArrays +
                                        " --seed 104 --reads 200 --drop-first-fraction 0.2 --drop-last-fraction 0.2 "
                                        "--drop-internal-fraction 0.2 --random-fraction 0.2 --rc-adapter-fraction 0.2");
    const Score score = Evaluate(data, 0);
    Report("dropped adapters, random reads, one adapter reverse-complemented", score);
    // Routing must agree with the truth for every read, even where dropped adapters remove
    // inserts.
    EXPECT_EQ(score.routedAsTruth, score.reads);
    EXPECT_GE(score.Recall(), 99.5);
}
