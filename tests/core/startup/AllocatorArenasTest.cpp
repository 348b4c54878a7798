#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "core/startup/AllocatorArenas.h"

namespace {

using Veskor::Utility::ArenasFor;
using Veskor::Utility::kArenaBytes;
using Veskor::Utility::kRoomBeforeArenas;

constexpr std::uint64_t kKiB = 1024;

TEST(AllocatorArenas, OneForEachProcessorWithoutALimitAndOnlyWhatTheRoomTakesUnderOne)
{
    struct Case
    {
        std::optional<std::uint64_t> limit;
        unsigned processors;
        int arenas;
    };
    const Case cases[] = {
        {std::nullopt, 8, 8},
        {std::nullopt, 64, 64},
        {std::nullopt, 0, 1},
        // The limits of the clusters' jobs and of the runs that used to fail between two that passed.
        {std::uint64_t{60000} * kKiB, 8, 1},
        {std::uint64_t{160000} * kKiB, 8, 1},
        {std::uint64_t{260000} * kKiB, 8, 1},
        {std::uint64_t{512000} * kKiB, 8, 3},
        {std::uint64_t{512000} * kKiB, 1, 1},
        {kRoomBeforeArenas, 8, 1},
        {kRoomBeforeArenas + kArenaBytes - 1, 8, 1},
        {kRoomBeforeArenas + kArenaBytes, 8, 2},
        {std::uint64_t{1} << 40, 8, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArenasFor(c.limit, c.processors), c.arenas)
            << (c.limit ? std::to_string(*c.limit) : "no limit") << ", " << c.processors << " processors";
    }
}

// Under any limit the arenas beyond the main one leave the run the room it keeps before them (or
// the whole limit, where that is less), and a higher limit never takes one away: a run that fits
// under a limit fits under every higher one.
TEST(AllocatorArenas, ArenasNeverTakeTheRoomARunKeeps)
{
    for (const unsigned processors : {1U, 2U, 8U, 64U}) {
        int arenasBefore = 1;
        for (std::uint64_t limit = 0; limit <= (std::uint64_t{8} << 30); limit += std::uint64_t{1} << 20) {
            const int arenas = ArenasFor(limit, processors);
            ASSERT_GE(arenas, arenasBefore) << limit;
            ASSERT_LE(arenas, static_cast<int>(processors));
            const std::uint64_t taken = static_cast<std::uint64_t>(arenas - 1) * kArenaBytes;
            ASSERT_GE(limit - taken, std::min(limit, kRoomBeforeArenas))
                << limit << ", " << processors << " processors";
            arenasBefore = arenas;
        }
    }
}

}  // namespace
