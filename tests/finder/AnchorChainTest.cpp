/*
 * Tests LongestAnchorChain, which returns the indices of anchors forming a chain strictly
 * increasing in both coordinates. Fixed cases pin its tie choices and edge cases. Random sets
 * compare its chain length with an independent quadratic search and check that the chain really
 * increases.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "finder/AnchorChain.h"

using namespace Veskor::Deconcat;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(LongestAnchorChain, StrictlyIncreasingInBothCoordinatesWithFixedTies)
{
    struct Case
    {
        std::vector<Anchor> anchors;
        std::vector<int32_t> chain;
    };
    // Equal first or second coordinates never chain. Among equal-length chains, the {1,5}/{1,6}
    // case expects the anchor at index 2.
    const std::vector<Case> cases = {
        {{}, {}},
        {{{0, 5}}, {0}},
        {{{0, 10}, {1, 20}, {2, 30}}, {0, 1, 2}},
        {{{0, 30}, {1, 20}, {2, 10}}, {0}},
        {{{0, 5}, {0, 9}}, {0}},
        {{{0, 5}, {1, 5}}, {0}},
        {{{0, 0}, {1, 5}, {1, 6}, {2, 9}}, {0, 2, 3}},
        {{{-1, -1}, {0, 3}, {1, -1}}, {0, 1}},
        // A stray second location of adapter 1 is left out of the chain.
        {{{0, 10}, {1, 50}, {1, 900}, {2, 100}}, {0, 1, 3}},
        // Large coordinates do not need a large table.
        {{{0, 2000000000}, {1, 2000000001}}, {0, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(LongestAnchorChain(c.anchors), c.chain);
}

TEST(LongestAnchorChain, MatchesExhaustiveSearchOnSmallRandomSets)
{
    // Length of the longest chain by brute force over all anchor orders.
    uint64_t seed = 7;
    const auto next = [&](int32_t range) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top bits of a 64-bit linear congruential step give a value in [-1, range-2]. For
        // example, next(9) lies in [-1,7], so each set has 1 to 9 anchors.
        return static_cast<int32_t>((seed >> 33) % static_cast<uint64_t>(range)) - 1;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<Anchor> anchors(static_cast<size_t>(1 + next(9) + 1));
        // Coordinates range over -1 to 4 and -1 to 10, so ties and negative values come up often.
        for (auto& a : anchors) a = {next(6), next(12)};
        std::vector<int32_t> best(anchors.size(), 1);
        // Longest chain ending at each anchor, in order of x then y.
        std::vector<size_t> order(anchors.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Sorting by x then y puts every possible predecessor before its successor.
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return anchors[a] < anchors[b]; });
        int32_t longest = 0;
        for (size_t oi = 0; oi < order.size(); ++oi) {
            for (size_t pj = 0; pj < oi; ++pj) {
                const auto& p = anchors[order[pj]];
                const auto& q = anchors[order[oi]];
                if (p.first < q.first && p.second < q.second)
                    best[order[oi]] = std::max(best[order[oi]], best[order[pj]] + 1);
            }
            longest = std::max(longest, best[order[oi]]);
        }
        const auto chain = LongestAnchorChain(anchors);
        // Only the length must match, since several chains may be longest. The returned chain is
        // then checked for strict increase.
        ASSERT_EQ(static_cast<int32_t>(chain.size()), longest);
        for (size_t i = 1; i < chain.size(); ++i) {
            EXPECT_LT(anchors[static_cast<size_t>(chain[i - 1])].first, anchors[static_cast<size_t>(chain[i])].first);
            EXPECT_LT(anchors[static_cast<size_t>(chain[i - 1])].second, anchors[static_cast<size_t>(chain[i])].second);
        }
    }
}
