/*
 * Checks how read group ids are built and read. The tests cover an id built from movie name, read
 * type and optional strand, the number an index keeps for an id, a barcode suffix added to an id,
 * and the id changes that come with converting a read group to SEGMENT and back. The conversion
 * tests build their read groups with MakeReadGroup. They compare id, read type, barcodes, strand
 * and description before and after each step.
 */
#include "bam/header/ReadGroupId.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "bam/header/ReadGroupRecord.h"

namespace Veskor::BAM {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// First 8 digits of `printf '%s' TEXT | md5sum`, computed outside this project.
TEST(ReadGroupIdTest, IsMd5PrefixOfMovieReadTypeAndStrand)
{
    struct Case
    {
        std::string movie;
        std::string readType;
        std::optional<Strand> strand;
        std::string id;
    };
    const Case cases[] = {
        {"movie1", "CCS", std::nullopt, "74a79dfd"},         // movie1//CCS
        {"movie1", "SEGMENT", Strand::FORWARD, "37c3109e"},  // movie1//SEGMENT//fwd
        {"movie1", "CCS", Strand::REVERSE, "efa2e85c"},      // movie1//CCS//rev
        {"movie1", "SEGMENT", std::nullopt, "aaf6e440"},     // movie1//SEGMENT
        {"movieC", "SUBREAD", std::nullopt, "e368dcf1"},     // movieC//SUBREAD
        {"movieC", "SEGMENT", Strand::REVERSE, "a2f39dd3"},  // movieC//SEGMENT//rev
        {"movieB", "SEGMENT", std::nullopt, "0c31dbb6"},     // movieB//SEGMENT
        {"movieB", "CCS", std::nullopt, "44a9f151"},         // movieB//CCS
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.movie + "//" + c.readType);
        EXPECT_EQ(ReadGroupIdOf(c.movie, c.readType, c.strand), c.id);
    }
}

// Ids in an index: the hexadecimal digits before any suffix, low 32 bits; an id that is not
// hexadecimal is refused by name instead of with the conversion's bare "stoul".
TEST(ReadGroupIdTest, IdNumberReadsTheLeadingHexadecimalDigits)
{
    // The number is the low 32 bits read as signed, so ffffffff gives -1. For 1234abcd0000002a
    // only 0000002a is left, giving 42. Digits stop at the first character that is not
    // hexadecimal, so a /3--4 suffix is ignored.
    EXPECT_EQ(ReadGroupIdNumber("0000002a"), 42);
    EXPECT_EQ(ReadGroupIdNumber("ffffffff"), -1);
    EXPECT_EQ(ReadGroupIdNumber("7fffffff/3--4"), 0x7fffffff);
    EXPECT_EQ(ReadGroupIdNumber("1234abcd0000002a"), 42);
    for (const std::string id : {"sample1", "", "/1--2", "zz00"}) {
        EXPECT_THAT([&] { ReadGroupIdNumber(id); },
                    ThrowsMessage<std::runtime_error>(
                        StrEq("[vkbam] read group ERROR: read group id '" + id +
                              "' does not start with a hexadecimal number (an index keeps read groups by their "
                              "hexadecimal ids)")))
            << id;
    }
    // Seventeen hexadecimal digits do not fit in 64 bits, so this fails instead of being cut down
    // to 32 bits.
    EXPECT_THAT([] { ReadGroupIdNumber("10000000000000000"); },
                ThrowsMessage<std::runtime_error>(::testing::HasSubstr("too large for 64 bits")));
}

TEST(ReadGroupIdTest, BarcodedIdAppendsUnsignedBarcodes)
{
    // The suffix /forward--reverse follows the plain id; a strand changes only the hashed part
    // before it.
    EXPECT_EQ(BarcodedReadGroupIdOf("movie1", "CCS", {3, 7}), "74a79dfd/3--7");
    EXPECT_EQ(BarcodedReadGroupIdOf("movie1", "CCS", {3, 7}, Strand::REVERSE), "efa2e85c/3--7");
    // Barcodes above 32767 are held as negative 16-bit values and written back unsigned.
    EXPECT_EQ(BarcodedReadGroupIdOf("movie1", "CCS", {-1, 2}), "74a79dfd/65535--2");
}

// Every read group made here shares movie1 and binding kit B1, so cases differ only in id and read
// type.
ReadGroupRecord MakeReadGroup(const std::string& id, const std::string& readType)
{
    ReadGroupRecord readGroup;
    readGroup.SetId(id);
    readGroup.SetMovieName("movie1");
    readGroup.SetReadType(readType);
    readGroup.SetBindingKit("B1");
    return readGroup;
}

TEST(ReadGroupIdTest, SegmentConversionRoundTrip)
{
    struct Case
    {
        std::string oldId;
        std::optional<Strand> strand;
        std::string segmentId;
        std::string revertedId;
    };
    // The segment id depends only on movie1, SEGMENT and the strand, and keeps the old barcode
    // suffix. The reverted id is built the same way from the source type CCS, so the old text
    // before the slash never comes back.
    const Case cases[] = {
        {"anything", std::nullopt, "aaf6e440", "74a79dfd"},
        {"x/3--7", std::nullopt, "aaf6e440/3--7", "74a79dfd/3--7"},
        {"x", Strand::FORWARD, "37c3109e", "4cc422b8"},
        {"x/65535--65535", Strand::REVERSE, "efbf3904/65535--65535", "efa2e85c/65535--65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oldId);
        auto readGroup = MakeReadGroup(c.oldId, "CCS");
        readGroup.SetStrand(c.strand);
        const auto barcodes = readGroup.Barcodes();

        // Only a copy is converted, so readGroup stays as it was and its description can be
        // compared with the reverted record's at the end.
        const ReadGroupRecord segment = ReadGroupRecord{readGroup}.ConvertToSegment();
        EXPECT_EQ(segment.ReadType(), "SEGMENT");
        EXPECT_EQ(segment.SourceReadType(), "CCS");
        EXPECT_EQ(segment.Id(), c.segmentId);
        EXPECT_EQ(segment.Barcodes(), barcodes);
        EXPECT_EQ(segment.Strand(), c.strand);
        EXPECT_EQ(segment.BindingKit(), "B1");

        auto reverted = segment;
        reverted.RevertFromSegment();
        EXPECT_EQ(reverted.ReadType(), "CCS");
        EXPECT_FALSE(reverted.SourceReadType());
        EXPECT_EQ(reverted.Id(), c.revertedId);
        EXPECT_EQ(reverted.Barcodes(), barcodes);
        EXPECT_EQ(reverted.Strand(), c.strand);
        // After reverting, the description equals the original one, so no SOURCE piece is left
        // over from the conversion.
        EXPECT_EQ(reverted.EncodeDescription(), readGroup.EncodeDescription());
    }
}

TEST(ReadGroupIdTest, OldIdPlaysNoPart)
{
    auto first = MakeReadGroup("aaaa", "SUBREAD");
    auto second = MakeReadGroup("bbbb", "SUBREAD");
    EXPECT_EQ(first.ConvertToSegment().Id(), second.ConvertToSegment().Id());
}

TEST(ReadGroupIdTest, ConvertingTwiceKeepsSegmentAsSource)
{
    auto readGroup = MakeReadGroup("x", "CCS");
    // ConvertToSegment returns the record itself, so both calls act on readGroup. The second call
    // finds SEGMENT as the read type and records it as the source.
    readGroup.ConvertToSegment().ConvertToSegment();
    EXPECT_EQ(readGroup.SourceReadType(), "SEGMENT");
    readGroup.RevertFromSegment();
    EXPECT_EQ(readGroup.ReadType(), "SEGMENT");
    EXPECT_FALSE(readGroup.SourceReadType());
    // Reverting therefore leaves SEGMENT as the read type, and the id is recomputed from movie1
    // and SEGMENT, the same aaf6e440 as in the first test.
    EXPECT_EQ(readGroup.Id(), "aaf6e440");
}

TEST(ReadGroupIdTest, RevertWithoutSourceFailsAndChangesNothing)
{
    auto readGroup = MakeReadGroup("old/1--2", "SEGMENT");
    // The SOURCE check comes before any change, so id, read type and barcodes all stay as they
    // were.
    EXPECT_THAT([&] { readGroup.RevertFromSegment(); },
                ThrowsMessage<std::runtime_error>(
                    StrEq("[vkbam] read group ERROR: cannot revert from SEGMENT without a SOURCE read type")));
    EXPECT_EQ(readGroup.Id(), "old/1--2");
    EXPECT_EQ(readGroup.ReadType(), "SEGMENT");
    EXPECT_EQ(readGroup.Barcodes(), (BarcodePair{1, 2}));
}

}  // namespace
}  // namespace Veskor::BAM
