/*
 * Tests BamHeader::Merge and operator+=. Read groups and programs missing from the target are
 * added by ID, while those it already has keep their own fields. Comments are appended, duplicates
 * included, and the target keeps its vk version. Incompatible headers throw one message that lists
 * each reason on its own line, and the target is left unchanged. Test headers come from Header,
 * which sets sort order and version after parsing the other lines.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "bam/header/BamHeader.h"
#include "tests/bam/header/HeaderTestSupport.h"

namespace Veskor::BAM {
namespace {

using test::IdsOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Prefix of every merge failure; each reason follows, indented by two spaces and ending in a
// newline.
const std::string MergeError = "[vkbam] BAM header ERROR: could not merge headers:\n";

BamHeader Header(const std::string& sortOrder, const std::string& vk, const std::string& rest = "")
{
    BamHeader header{rest};
    header.SetSortOrder(sortOrder);
    header.SetVkVersion(vk);
    return header;
}

TEST(BamHeaderMergeTest, AddsMissingReadGroupsAndProgramsAndAppendsComments)
{
    auto mine = Header("unknown", "5.0.0", "@RG\tID:a\tPU:mine\n@RG\tID:b\n@PG\tID:p\tVN:1\n@CO\tx\n");
    const auto theirs =
        Header("unknown", "3.0.1", "@RG\tID:a\tPU:theirs\n@RG\tID:c\n@PG\tID:p\tVN:2\n@PG\tID:q\n@CO\tx\n");
    // Read group a and program p exist on both sides, so mine keeps its own PU and VN, while c and
    // q are added.
    mine.Merge(theirs);
    EXPECT_THAT(IdsOf(mine.ReadGroups()), ElementsAre("a", "b", "c"));
    EXPECT_EQ(mine.ReadGroup("a").MovieName(), "mine");
    ASSERT_EQ(mine.Programs().size(), 2u);
    EXPECT_EQ(mine.Programs()[0].Version(), "1");
    EXPECT_THAT(mine.Comments(), ElementsAre("x", "x"));
    // The other header's older version is accepted, and the target's version stays.
    EXPECT_EQ(mine.VkVersion(), "5.0.0");
}

TEST(BamHeaderMergeTest, MergingIntoItselfDoublesCommentsOnly)
{
    auto header = Header("unknown", "5.0.0", "@RG\tID:a\n@PG\tID:p\n@CO\tx\n");
    // No read group or program is added because every ID already exists, but the comments are
    // appended once more.
    header += header;
    EXPECT_THAT(IdsOf(header.ReadGroups()), ElementsAre("a"));
    EXPECT_EQ(header.Programs().size(), 1u);
    EXPECT_THAT(header.Comments(), ElementsAre("x", "x"));
}

TEST(BamHeaderMergeTest, IncompatibleHeadersFailWithOneLinePerReason)
{
    struct Case
    {
        BamHeader mine;
        BamHeader theirs;
        std::string reasons;
    };
    const std::string c1 = "@SQ\tSN:c1\tLN:5\n";
    const std::string c2 = "@SQ\tSN:c2\tLN:7\n";
    // Reasons appear in a fixed order: sort order, then version, then sequence list. The last case
    // shows all are reported together rather than stopping at the first. The fifth case shows @SQ
    // order matters for sorted headers.
    const Case cases[] = {
        {Header("queryname", "5.0.0"), Header("coordinate", "5.0.0"),
         "  mismatched sort orders (@HD:SO) : (queryname, coordinate)\n"},
        {Header("unknown", "3.0.0"), Header("unknown", "5.0.0"),
         "  incompatible Veskor BAM versions (@HD:vk) : (3.0.0, 5.0.0)\n"},
        {Header("unknown", "5.0.0"), Header("unknown", "3.0.0"),
         "  incompatible Veskor BAM versions (@HD:vk) : (5.0.0, 3.0.0)\n"},
        // The other version is never parsed once this one is refused.
        {Header("unknown", "2.0"), Header("unknown", "junk"),
         "  incompatible Veskor BAM versions (@HD:vk) : (2.0, junk)\n"},
        {Header("coordinate", "5.0.0", c1 + c2), Header("coordinate", "5.0.0", c2 + c1),
         "  mismatched sequence lists (@SQ entries)\n"},
        {Header("coordinate", "2.0", c1), Header("queryname", "5.0.0", c2),
         "  mismatched sort orders (@HD:SO) : (coordinate, queryname)\n"
         "  incompatible Veskor BAM versions (@HD:vk) : (2.0, 5.0.0)\n"
         "  mismatched sequence lists (@SQ entries)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reasons);
        auto mine = c.mine;
        // Snapshot taken to show that a failed merge leaves the target's SAM text unchanged.
        const auto before = mine.ToSam();
        EXPECT_THAT([&] { mine.Merge(c.theirs); }, ThrowsMessage<std::runtime_error>(StrEq(MergeError + c.reasons)));
        EXPECT_EQ(mine.ToSam(), before);
    }
}

TEST(BamHeaderMergeTest, UnparsableOwnVersionFailsWithParseError)
{
    auto mine = Header("unknown", "");
    // An empty own version fails in the version parser instead of producing a merge message.
    EXPECT_THAT([&] { mine.Merge(Header("unknown", "5.0.0")); },
                ThrowsMessage<std::runtime_error>(HasSubstr("version string parsing ERROR")));
}

TEST(BamHeaderMergeTest, UnsortedHeadersWithDifferentSequencesMerge)
{
    auto mine = Header("unknown", "5.0.0", "@SQ\tSN:c1\tLN:5\n");
    // With sort order unknown, differing @SQ lists do not block the merge, and the target keeps
    // only its own sequences.
    mine.Merge(Header("unknown", "5.0.0", "@SQ\tSN:c2\tLN:7\n"));
    ASSERT_EQ(mine.Sequences().size(), 1u);
    EXPECT_EQ(mine.Sequences()[0].Name(), "c1");
}

}  // namespace
}  // namespace Veskor::BAM
