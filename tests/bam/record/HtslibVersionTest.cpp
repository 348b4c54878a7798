/*
 * Tests the parsing of htslib version text that decides whether long CIGARs are handled, which
 * they are from 1.7 on. Malformed text raises a config error, and the check is also run against
 * the htslib this test binary links.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/record/HtslibVersion.h"
#include "tests/bam/record/RecordTestSupport.h"

namespace Veskor::BAM {
namespace {

TEST(HtslibVersion, LongCigarSupportStartsAtOnePointSeven)
{
    // Suffixes after the version number, as in "1.15-rc1" or "1.6.1-5-gabc", do not change the
    // answer; only the leading numbers count.
    const std::vector<std::pair<std::string, bool>> cases{{"1.7", true},          {"1.15-rc1", true}, {"1.16", true},
                                                          {"2.0", true},          {"1.6", false},     {"0.9", false},
                                                          {"1.6.1-5-gabc", false}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(HtslibVersionHandlesLongCigars(text), expected) << text;
}

TEST(HtslibVersion, MalformedVersionTextsAreRejected)
{
    // Each text is refused: one without a dot, an empty one, one with a sign, and one without
    // numbers.
    for (const std::string text : {"17", "", "-1.7", "x.y"}) {
        test::ExpectError([&] { HtslibVersionHandlesLongCigars(text); },
                          "[vkbam] config ERROR: invalid htslib version format: '" + text + "'");
    }
}

TEST(HtslibVersion, TheLinkedHtslibHandlesLongCigars)
{
    // The initialisation call comes first; the query then reports on the linked htslib.
    InitHtslibLongCigarSupport();
    EXPECT_TRUE(HtslibHandlesLongCigars());
}

}  // namespace
}  // namespace Veskor::BAM
