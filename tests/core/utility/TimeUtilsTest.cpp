/*
 * Tests the two text formatters: FormatDuration, which takes a signed nanosecond count and prints
 * units in a fixed order, each followed by a space; and FormatBaseCount, which prints a base count
 * in the largest unit it reaches, with one decimal.
 */
#include "core/utility/TimeUtils.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using Veskor::Utility::FormatBaseCount;
using Veskor::Utility::FormatDuration;

namespace {

// Unit sizes in nanoseconds, each built from the one before: Ms is 1000 × 1000 = 1,000,000 ns, and
// D is 24 × 60 × 60 × 10^9 = 86,400,000,000,000 ns, which fits in int64_t.
constexpr int64_t Us = 1000;
constexpr int64_t Ms = 1000 * Us;
constexpr int64_t S = 1000 * Ms;
constexpr int64_t Min = 60 * S;
constexpr int64_t H = 60 * Min;
constexpr int64_t D = 24 * H;

}  // namespace

TEST(FormatDuration, ShowsTheLeadingUnits)
{
    struct Case
    {
        int64_t nanoseconds;
        std::string text;
    };
    // Zero and negative durations both give an empty string. The cases pin exactly which lower
    // units are dropped; for example 1500 ms is 1 s plus 500 ms left, giving "1s 500ms ".
    const std::vector<Case> cases{
        {0, ""},
        {-5 * S, ""},
        {1, "1ns "},
        {1500 * Ms, "1s 500ms "},
        {90 * Min, "1h 30m "},
        {D, "1d "},
        {D + 2 * H, "1d 2h "},
        {D + 2 * H + 3 * Min + 4 * S, "1d 2h "},
        {3 * D + 5 * Min, "3d "},
        {61 * S + 5 * Ms, "1m 1s "},
        {3500, "3us 500ns "},
        {2 * Ms + 500, "2ms "},
        {H + 5 * S + 7 * Ms, "1h 7ms "},
        {59'999'999'999, "59s 999ms "},
        {2 * S + 3 * Us, "2s "},
        {1 * Min + 1 * Us + 1, "1m 1us 1ns "},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.nanoseconds), c.text) << c.nanoseconds << " ns";
}

TEST(FormatBaseCount, PicksTheUnitByMagnitude)
{
    struct Case
    {
        int64_t bases;
        std::string text;
    };
    // The unit is picked from the raw count, before rounding: 999,999 stays in KBases and 999.999
    // rounds to "1000.0". Negative counts stay in plain Bases.
    const std::vector<Case> cases{
        {-12, "-12 Bases"},
        {0, "0 Bases"},
        {999, "999 Bases"},
        {1000, "1.0 KBases"},
        {1500, "1.5 KBases"},
        {999'999, "1000.0 KBases"},
        {1'000'000, "1.0 MBases"},
        {2'500'000, "2.5 MBases"},
        {999'999'999, "1000.0 MBases"},
        {1'000'000'000, "1.0 GBases"},
        {999'999'999'999, "1000.0 GBases"},
        {1'000'000'000'000, "1.0 TBases"},
        {12'340'000'000'000, "12.3 TBases"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatBaseCount(c.bases), c.text) << c.bases;
}
