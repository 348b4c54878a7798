/*
 * Checks the @SQ record: parsing fields given without the @SQ prefix, writing the known tags in a
 * fixed order followed by the custom tags, and comparing records for equality.
 */
#include "bam/header/SequenceRecord.h"

#include <gtest/gtest.h>

namespace Veskor::BAM {
namespace {

TEST(SequenceRecordTest, WritesKnownTagsInOrderThenSortedCustomTags)
{
    const auto record =
        SequenceRecord::FromSamFields("UR:file:/r.fa\tzz:1\tSP:human\tLN:5\tM5:abc\tAA:2\tAS:hg\tSN:c1");
    EXPECT_EQ(record.Name(), "c1");
    EXPECT_EQ(record.Length(), "5");
    // Known tags come out as SN, LN, AS, M5, SP, UR, then the custom tags sorted by byte value, so
    // upper-case AA comes before lower-case zz.
    EXPECT_EQ(record.ToSam(), "@SQ\tSN:c1\tLN:5\tAS:hg\tM5:abc\tSP:human\tUR:file:/r.fa\tAA:2\tzz:1");

    // An empty record still writes SN. A custom tag with an empty value is written as its name and
    // a colon.
    EXPECT_EQ(SequenceRecord{}.ToSam(), "@SQ\tSN:");
    EXPECT_EQ(SequenceRecord{}.SetName("c2").SetCustomTags({{"XX", ""}}).ToSam(), "@SQ\tSN:c2\tXX:");
}

TEST(SequenceRecordTest, EqualityComparesEveryTextAndCustomTag)
{
    const auto base = SequenceRecord{}.SetName("c1").SetLength("100").SetCustomTags({{"zz", "1"}});
    EXPECT_EQ(base, SequenceRecord{base});
    // Length is kept as text, so 0100 and 100 differ.
    EXPECT_NE(base, SequenceRecord{base}.SetLength("0100"));
    EXPECT_NE(base, SequenceRecord{base}.SetCustomTags({{"zz", "2"}}));
    EXPECT_NE(base, SequenceRecord{base}.SetCustomTags({{"zz", "1"}, {"yy", "1"}}));
    EXPECT_NE(base, SequenceRecord{base}.SetUri("u"));
}

}  // namespace
}  // namespace Veskor::BAM
