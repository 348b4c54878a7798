/*
 * Tests IntervalTree::VisitOverlapping and FilterByPolyA. The tree is checked on a few hand-placed
 * intervals and against a linear scan of 500 intervals. The poly-A cases place runs of A or T in
 * an all-C read around one adapter at [200, 230). With distance 80 and length 10, they pin the A
 * window at [120, 200] and the T window at [230, 310], both closed. Further cases cover negative
 * and extreme distances and lengths. The last test shows that the first and last adapters are kept
 * as given, in input order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "finder/IntervalTree.h"
#include "finder/PolyADetection.h"
#include "tests/finder/TestHelpers.h"

using namespace Veskor::Deconcat;
using namespace Veskor::Deconcat::Test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::vector<int32_t> Overlapping(const IntervalTree& tree, int32_t start, int32_t stop)
{
    // The values are sorted so that the comparison does not depend on the order in which the tree
    // visits intervals.
    std::vector<int32_t> values;
    tree.VisitOverlapping(start, stop, [&](const ClosedInterval& i) { values.push_back(i.value); });
    std::sort(values.begin(), values.end());
    return values;
}

// A read of `n` bases of C with the given runs written in.
std::string ReadWith(size_t n, const std::vector<std::pair<size_t, std::string>>& runs)
{
    std::string read(n, 'C');
    // Each run overwrites as many C bases as it is long, starting at its position.
    for (const auto& [at, run] : runs) read.replace(at, run.size(), run);
    return read;
}

}  // namespace

TEST(IntervalTree, VisitsEveryOverlapInSmallAndSplitTrees)
{
    const IntervalTree small({{10, 20, 0}, {5, 8, 1}, {30, 30, 2}}, 16, 0, 0);
    // Bounds are closed: {5, 8} touches the query 8..10 at its last position and {10, 20} at its
    // first, so both count.
    EXPECT_THAT(Overlapping(small, 8, 10), ElementsAre(0, 1));
    EXPECT_THAT(Overlapping(small, 21, 29), IsEmpty());
    // The one-point interval {30, 30} is found by a query that starts on it.
    EXPECT_THAT(Overlapping(small, 30, 40), ElementsAre(2));

    // Enough intervals to split into children; compare with a linear scan.
    std::vector<ClosedInterval> many;
    // For example, i = 3 gives the interval [111, 114] with value 3. Because 37 and 1000 share no
    // factor, the 500 starts are all distinct, and the lengths run from 0 to 24.
    for (int32_t i = 0; i < 500; ++i) many.push_back({(i * 37) % 1000, (i * 37) % 1000 + i % 25, i});
    const IntervalTree tree(many, 16, 0, 0);
    // The list includes an empty-width query, negative positions, a reversed query and one
    // starting at the largest int32. Since no interval is longer than 24, the reversed and the
    // huge-start queries find nothing in the linear scan.
    for (const auto& [qs, qe] : std::vector<std::pair<int32_t, int32_t>>{
             {0, 0}, {100, 180}, {499, 501}, {990, 2000}, {-5, -1}, {180, 100}, {2147483647, 500}}) {
        std::vector<int32_t> expected;
        for (const auto& i : many)
            if (i.stop >= qs && i.start <= qe) expected.push_back(i.value);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Overlapping(tree, qs, qe), expected) << qs << ".." << qe;
    }
}

TEST(PolyADetection, RunsBeforeOrAfterWithinDistance)
{
    // With 5 as the largest index, the adapter of index 2 sits in the middle, so it is filtered
    // rather than always kept.
    const int32_t largest = 5;
    const AdapterLocation middle{2, RightOpen(200, 230)};
    struct Case
    {
        const char* what;
        std::string read;
        bool passes;
    };
    // Worked edges: a run of 10 A at 111 ends on 120, the first position of the A window, and
    // passes. A run of 12 T at 310 starts on 310, the last position of the T window, and passes. A
    // run of 12 T at 311 falls just outside. A run ending on 229, the adapter's last base, lies
    // before the T window at 230.
    const std::vector<Case> cases = {
        {"no run", ReadWith(400, {}), false},
        {"ten A ending within distance", ReadWith(400, {{150, std::string(10, 'A')}}), true},
        {"nine A do not count", ReadWith(400, {{150, std::string(9, 'A')}}), false},
        {"A run ending before the query window", ReadWith(400, {{100, std::string(20, 'A')}}), false},
        {"A run reaching into the window", ReadWith(400, {{110, std::string(16, 'A')}}), true},
        {"A run ending on the window's first position", ReadWith(400, {{111, std::string(10, 'A')}}), true},
        {"A run starting on the adapter's first base", ReadWith(400, {{200, std::string(10, 'A')}}), true},
        {"T run ending on the adapter's last base", ReadWith(400, {{218, std::string(12, 'T')}}), false},
        {"T run starting on the window's last position", ReadWith(400, {{310, std::string(12, 'T')}}), true},
        {"lower-case a run", ReadWith(400, {{150, std::string(10, 'a')}}), true},
        {"T run after", ReadWith(400, {{300, std::string(12, 'T')}}), true},
        {"T run too far after", ReadWith(400, {{311, std::string(12, 'T')}}), false},
        {"A run after does not help", ReadWith(400, {{240, std::string(12, 'A')}}), false},
    };
    for (const auto& c : cases) {
        // Distance 80 and minimum run length 10 for every case; a run of 9 bases is too short.
        const auto kept = FilterByPolyA({middle}, c.read, largest, 80, 10);
        EXPECT_EQ(kept.size(), c.passes ? 1U : 0U) << c.what;
    }
}

// A negative distance asks a run to reach that many bases into the adapter; a length of 0 or
// less counts every run. Distances at the ends of the 32-bit range do not wrap around.
TEST(PolyADetection, NegativeDistancesAndLengths)
{
    // The same middle adapter as above, now with the distance and length varied per case.
    const int32_t largest = 5;
    const AdapterLocation middle{2, RightOpen(200, 230)};
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t highest = std::numeric_limits<int32_t>::max();
    struct Case
    {
        const char* what;
        int32_t distance;
        int32_t length;
        std::string read;
        bool passes;
    };
    // With distance -5 the A run must reach position 205: a run from 190 through 204 fails and one
    // through 205 passes. A T run must start by 225. A lowest-distance query finds nothing even in
    // a read made only of A or only of T. A highest-distance query reaches the read's first and
    // last bases.
    const std::vector<Case> cases = {
        {"A run ending just before the adapter", -5, 10, ReadWith(400, {{190, std::string(10, 'A')}}), false},
        {"A run reaching 4 bases in", -5, 10, ReadWith(400, {{190, std::string(15, 'A')}}), false},
        {"A run reaching 5 bases in", -5, 10, ReadWith(400, {{190, std::string(16, 'A')}}), true},
        {"A run inside the adapter only", -5, 10, ReadWith(400, {{201, std::string(20, 'A')}}), false},
        {"T run starting 5 bases before the end", -5, 10, ReadWith(400, {{225, std::string(10, 'T')}}), true},
        {"T run starting 4 bases before the end", -5, 10, ReadWith(400, {{226, std::string(10, 'T')}}), false},
        {"the lowest distance and an A run before", lowest, 10, ReadWith(400, {{150, std::string(10, 'A')}}), false},
        {"the lowest distance and A everywhere", lowest, 10, std::string(400, 'A'), false},
        {"the lowest distance and T everywhere", lowest, 10, std::string(400, 'T'), false},
        {"the highest distance and an A run at the start", highest, 10, ReadWith(400, {{0, std::string(10, 'A')}}),
         true},
        {"the highest distance and a T run at the end", highest, 10, ReadWith(400, {{390, std::string(10, 'T')}}),
         true},
        {"the highest distance and no run", highest, 10, ReadWith(400, {}), false},
        {"length 0: a single A", 80, 0, ReadWith(400, {{199, "A"}}), true},
        {"a negative length: a single T", 80, -3, ReadWith(400, {{300, "T"}}), true},
        {"the lowest length and a single A too far", 80, lowest, ReadWith(400, {{119, "A"}}), false},
    };
    for (const auto& c : cases) {
        const auto kept = FilterByPolyA({middle}, c.read, largest, c.distance, c.length);
        EXPECT_EQ(kept.size(), c.passes ? 1U : 0U) << c.what;
    }
}

TEST(PolyADetection, FirstAndLastAdapterAlwaysPassAndOrderIsKept)
{
    // An all-C read, so no run helps any adapter: only adapters that pass regardless of runs
    // remain.
    const std::string read = ReadWith(300, {});
    // Given out of position order: indices 5 and 0 are the last and first, 1 is a middle adapter
    // and -1 is a placeholder of width zero at the start.
    const std::vector<AdapterLocation> locations = {
        {5, RightOpen(250, 270)}, {1, RightOpen(100, 120)}, {0, RightOpen(10, 30)}, {-1, RightOpen(0, 0)}};
    // Index 1 and the placeholder find no run and drop out, while 5 stays ahead of 0 as in the
    // input.
    EXPECT_THAT(Locs(FilterByPolyA(locations, read, 5, 80, 10)), ElementsAre(Loc{5, 250, 270}, Loc{0, 10, 30}));
    // An adapter ending at the read's end looks for T only at [n, n].
    EXPECT_THAT(FilterByPolyA({{1, RightOpen(280, 300)}}, read, 5, 80, 10), IsEmpty());
    // The placeholder passes when a T run starts within the first d + 1 positions.
    EXPECT_EQ(FilterByPolyA({{-1, RightOpen(0, 0)}}, ReadWith(300, {{80, std::string(10, 'T')}}), 5, 80, 10).size(),
              1U);
    // No locations and an empty read give an empty result.
    EXPECT_THAT(FilterByPolyA({}, "", 0, 80, 10), IsEmpty());
}
