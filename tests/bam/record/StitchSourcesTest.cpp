/*
 * Tests for stitching subread pieces of one ZMW hole into a VirtualZmwBamRecord, and for the
 * helpers it uses. Each test builds pieces with Piece, which sets the name, read group, hole
 * number and query range, and adds per-base tags where needed. It then passes the pieces and the
 * header to the VirtualZmwBamRecord constructor and checks the joined record. The checks cover
 * bases, qualities, tags, regions and tag order, and the errors raised for bad inputs come through
 * ExpectError with their exact text.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bam/header/BamErrors.h"
#include "bam/record/AuxFieldScan.h"
#include "bam/record/PerBaseTag.h"
#include "bam/record/VirtualZmwBamRecord.h"
#include "tests/bam/record/RecordTestSupport.h"

namespace Veskor::BAM {
namespace {

using test::ExpectError;
using test::MakeHeader;
using test::MakeRecord;

// A subread piece [start, end) of hole 5 with bases, optional qualities and the header's read group.
BamRecord Piece(const test::HeaderWithReadGroup& header, int32_t start, int32_t end, const std::string& bases,
                const std::string& qualities = "")
{
    // The name follows the "movie/hole/start_end" pattern that the joined record's name is checked
    // against, here hole 5 with the piece's own range.
    BamRecord piece =
        MakeRecord("m/5/" + std::to_string(start) + "_" + std::to_string(end), bases, qualities, header.header);
    piece.Raw().AddTag("RG", header.id);
    piece.Raw().AddTag("zm", int32_t{5});
    // qs and qe carry the query range that the stitcher sorts on and joins, so they must match
    // start and end for the tests' expected ranges to hold.
    piece.Raw().AddTag("qs", start);
    piece.Raw().AddTag("qe", end);
    return piece;
}

// Sorting by ranges read once leaves the records, ties included, where std::sort by the
// comparator leaves them: lists long enough for the sort's partitions, most ranges shared.
TEST(VirtualZmwBamRecord, SortByQueryRangeOrdersTiesAsTheComparatorSort)
{
    const auto header = MakeHeader("SUBREAD");
    // A fixed-seed linear congruential generator, so every run draws the same ranges and any
    // failure can be repeated.
    uint32_t state = 3;
    const auto draw = [&state](uint32_t below) {
        state = state * 1103515245U + 12345U;
        // The high bits are used and reduced modulo below, giving values in [0, below).
        return static_cast<int32_t>((state >> 16) % below);
    };
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{17}, std::size_t{90}}) {
        std::vector<BamRecord> bySort;
        for (std::size_t i = 0; i < size; ++i) {
            // Starts fall in 0..3 and lengths in 1..3, so only twelve distinct ranges exist and
            // larger lists are mostly ties.
            const int32_t start = draw(4);
            BamRecord piece = Piece(header, start, start + 1 + draw(3), "");
            // Each record gets a unique name so that the two orders can be compared record by
            // record, since equal ranges alone cannot tell ties apart.
            piece.Raw().SetName("tie/" + std::to_string(i));
            bySort.push_back(std::move(piece));
        }
        // A copy is taken before either sort, so both sorts start from the same order.
        std::vector<BamRecord> byRange = bySort;
        std::sort(bySort.begin(), bySort.end(), LessByQueryStartEnd);
        SortByQueryRange(byRange);
        ASSERT_EQ(byRange.size(), bySort.size());
        for (std::size_t i = 0; i < size; ++i) EXPECT_EQ(byRange[i].Raw().NameView(), bySort[i].Raw().NameView()) << i;
    }
}

TEST(VirtualZmwBamRecord, JoinsPiecesInQueryOrder)
{
    const auto header = MakeHeader("SUBREAD");
    std::vector<BamRecord> pieces;
    // The pieces are given out of query order (100..103 before 0..100), so the joined bases only
    // match if the stitcher sorts by qs.
    pieces.push_back(Piece(header, 100, 103, "TTT", "III"));
    pieces.push_back(Piece(header, 0, 100, std::string(100, 'A'), std::string(100, '5')));
    const VirtualZmwBamRecord joined{std::move(pieces), header.header};
    EXPECT_EQ(joined.FetchBases(), std::string(100, 'A') + "TTT");
    EXPECT_EQ(joined.Raw().TagValue("qs"), AuxTagValue(int32_t{0}));
    EXPECT_EQ(joined.Raw().TagValue("qe"), AuxTagValue(int32_t{103}));
    EXPECT_EQ(joined.Raw().TagValue("zm"), AuxTagValue(int32_t{5}));
    EXPECT_EQ(joined.Raw().TagValue("np"), AuxTagValue(int32_t{1}));
    EXPECT_EQ(joined.Raw().TagValue("RG"), AuxTagValue(header.id));
    // The name keeps the movie and hole and takes the joined range: the lowest qs 0 and the
    // highest qe 103.
    EXPECT_EQ(joined.Raw().Name(), "m/5/0_103");
    // Sources are kept in sorted order, so the first source is the piece that starts at 0.
    EXPECT_EQ(joined.Sources().front().QueryStart(), 0);
    // No low-quality region: one high-quality region over the whole read.
    EXPECT_EQ(joined.Regions().at('H'), (std::vector<ZmwRegion>{{ZmwRegionType::HQREGION, 0, 103, 0, -1, -1, 0}}));
}

TEST(VirtualZmwBamRecord, OnePieceWithoutQualitiesDropsThemAll)
{
    const auto header = MakeHeader("SUBREAD");
    std::vector<BamRecord> pieces;
    // Only the first piece has qualities. The joined record still has all four bases but no
    // qualities, rather than qualities for part of the read.
    pieces.push_back(Piece(header, 0, 2, "AC", "II"));
    pieces.push_back(Piece(header, 2, 4, "GT"));
    const VirtualZmwBamRecord joined{std::move(pieces), header.header};
    EXPECT_EQ(joined.FetchBases(), "ACGT");
    EXPECT_TRUE(joined.FetchQualities().empty());
}

TEST(VirtualZmwBamRecord, ReverseStrandPiecesJoinInNativeOrderWithCappedQualities)
{
    const auto header = MakeHeader("SUBREAD");
    std::vector<BamRecord> pieces;
    // Each stored quality is its character code minus 33: '!' gives 0 and '#' gives 2, and the
    // 0x7f character is capped at 93.
    pieces.push_back(Piece(header, 0, 3, "ACG", "!\x7f#"));
    pieces.push_back(Piece(header, 3, 6, "GTT", "ABC"));
    // Setting the reverse flag on the second piece makes the stitcher take its bases and qualities
    // back to native orientation.
    pieces[1].Raw().HtslibRecord()->core.flag |= BAM_FREVERSE;
    const VirtualZmwBamRecord joined{std::move(pieces), header.header};
    // GTT reverse-complemented is AAC, which follows ACG from the forward piece.
    EXPECT_EQ(joined.FetchBases(), "ACGAAC");
    // The second piece's qualities "ABC" (32, 33, 34) come out reversed as 34, 33, 32.
    EXPECT_EQ(joined.FetchQualities(), (Data::QualityValues{0, 93, 2, 34, 33, 32}));
}

TEST(VirtualZmwBamRecord, JoinsEachTagOverThePiecesThatHaveIt)
{
    // Both kinetics codecs are CodecV1 here, which decides how the frame codes in pd and px are
    // decoded below.
    const auto header = MakeHeader("SUBREAD", "CodecV1", "CodecV1");
    std::vector<BamRecord> pieces;
    pieces.push_back(Piece(header, 0, 2, "AC"));
    pieces.push_back(Piece(header, 2, 4, "GT"));
    pieces[0].Raw().AddTag("dq", "!5");
    pieces[0].Raw().AddTag("pm", std::vector<uint16_t>{15, 25});
    pieces[1].Raw().AddTag("pm", std::vector<uint16_t>{35});
    pieces[1].Raw().AddTag("pi", std::vector<uint16_t>{45});
    pieces[0].Raw().AddTag("pd", std::vector<uint8_t>{64, 128});
    pieces[1].Raw().AddTag("pd", std::vector<uint8_t>{255});
    pieces[0].Raw().AddTag("px", std::vector<uint16_t>{3, 4});
    // px mixes widths across pieces: uint16 in the first and uint8 in the second.
    pieces[1].Raw().AddTag("px", std::vector<uint8_t>{255});
    pieces[0].Raw().AddTag("sf", std::vector<uint32_t>{70000, 70001});
    pieces[1].Raw().AddTag("sf", std::vector<uint32_t>{70002});
    // pe and pi appear only on the second piece, so their joined values hold just that piece's
    // elements and are not padded for the first piece.
    pieces[1].Raw().AddTag("pe", std::vector<uint8_t>{7});
    const VirtualZmwBamRecord joined{std::move(pieces), header.header};
    // The mixed px widths join as uint16. The uint8 code 255 is decoded to 952, while the uint16
    // values 3 and 4 are kept as stored.
    EXPECT_EQ(joined.Raw().TagValue("px"), AuxTagValue(std::vector<uint16_t>{3, 4, 952}));
    EXPECT_EQ(joined.Raw().TagValue("sf"), AuxTagValue(std::vector<uint32_t>{70000, 70001, 70002}));
    EXPECT_EQ(joined.Raw().TagValue("pe"), AuxTagValue(std::vector<uint8_t>{7}));
    EXPECT_EQ(joined.Raw().TagValue("dq"), AuxTagValue("!5"));
    EXPECT_EQ(joined.Raw().TagValue("pm"), AuxTagValue(std::vector<uint16_t>{15, 25, 35}));
    EXPECT_EQ(joined.Raw().TagValue("pi"), AuxTagValue(std::vector<uint16_t>{45}));
    // Pulse frames are decoded to frame counts.
    EXPECT_EQ(joined.Raw().TagValue("pd"), AuxTagValue(std::vector<uint16_t>{64, 192, 952}));
}

// Quality texts are joined as stored text; the result must be what fetching their values and
// writing them back gives, blanks around each piece's text trimmed and values capped at 93.
TEST(VirtualZmwBamRecord, JoinedTextsEqualFetchedAndRewrittenValues)
{
    const auto header = MakeHeader("SUBREAD");
    struct Case
    {
        std::string first;
        std::string second;
    };
    // The cases cover plain text, text wrapped in blanks and newlines, and bytes at or above 0x7f.
    // The last case has a first piece made only of blanks.
    const std::vector<Case> cases{
        {"!5", "I~"},
        {" \t!5\n", "  I "},
        {"\x7f\x1f", std::string{"\x80\xff"}},
        {"   ", "#"},
    };
    for (const auto& c : cases) {
        std::vector<BamRecord> pieces;
        pieces.push_back(Piece(header, 0, 2, "AC"));
        pieces.push_back(Piece(header, 2, 4, "GT"));
        pieces[0].Raw().AddTag("pv", c.first);
        pieces[1].Raw().AddTag("pv", c.second);
        pieces[0].Raw().AddTag("pt", "acGT");
        pieces[1].Raw().AddTag("pt", "tt");
        // pc is empty on the first piece, so the joined text is just the second piece's "aGT".
        pieces[0].Raw().AddTag("pc", "");
        pieces[1].Raw().AddTag("pc", "aGT");
        // The expected text is built the slow way: fetch each piece's values, join them, and write
        // them out with Fastq().
        Data::QualityValues expected = pieces[0].FetchQualities(RecordTagId::pv);
        const Data::QualityValues second = pieces[1].FetchQualities(RecordTagId::pv);
        expected.insert(expected.end(), second.begin(), second.end());

        const VirtualZmwBamRecord joined{std::move(pieces), header.header};
        EXPECT_EQ(joined.Raw().TagValue("pv"), AuxTagValue(expected.Fastq())) << c.first << "|" << c.second;
        EXPECT_EQ(joined.Raw().TagValue("pt"), AuxTagValue("acGTtt"));
        EXPECT_EQ(joined.Raw().TagValue("pc"), AuxTagValue("aGT"));
    }

    std::vector<BamRecord> wrongType;
    wrongType.push_back(Piece(header, 0, 2, "AC"));
    // dq is a text tag; storing it as an integer must make the constructor throw. The message
    // names the stored type letter and the read.
    wrongType[0].Raw().AddTag("dq", int32_t{1});
    ExpectError(
        [&] {
            VirtualZmwBamRecord{std::move(wrongType), header.header};
        },
        "[vkbam] BAM record ERROR: tag dq is not text (stored as 'i'):\n  read: m/5/0_2");
}

TEST(VirtualZmwBamRecord, ArraysOfAnotherTypeFailAsTheirFetchers)
{
    const auto header = MakeHeader("SUBREAD");
    // Each call stitches a single piece that carries just the one malformed tag, so the error can
    // only come from that tag.
    const auto stitch = [&](const std::string& tag, const AuxTagValue& value) {
        std::vector<BamRecord> pieces;
        pieces.push_back(Piece(header, 0, 2, "AC"));
        pieces[0].Raw().AddTag(tag, value);
        VirtualZmwBamRecord{std::move(pieces), header.header};
    };
    struct Case
    {
        std::string tag;
        AuxTagValue value;
        std::string message;
    };
    const std::vector<Case> cases{
        {"pm", std::vector<uint8_t>{1, 2}, "pm is not a uint16_t array (stored as 'B:C'):\n  read: m/5/0_2"},
        {"pa", std::vector<uint32_t>{1}, "pa is not a uint16_t array (stored as 'B:I'):\n  read: m/5/0_2"},
        {"pe", std::vector<uint16_t>{1, 2}, "pe is not a uint8_t array (stored as 'B:S'):\n  read: m/5/0_2"},
        {"sf", std::vector<uint16_t>{1, 2}, "sf is not a uint32_t array (stored as 'B:S'):\n  read: m/5/0_2"},
    };
    const std::string prefix = "[vkbam] BAM record ERROR: tag ";
    for (const auto& c : cases) ExpectError([&] { stitch(c.tag, c.value); }, prefix + c.message);
    // The frame tags accept either uint8 or uint16 arrays. Both an int32 array and a scalar int32
    // are rejected, with the stored type shown as 'B:i' or 'i'.
    for (const std::string tag : {"ip", "pw", "pd", "px"}) {
        const std::string notFrames = prefix + tag + " is not a uint8_t or uint16_t array";
        const std::string read = ":\n  read: m/5/0_2";
        ExpectError([&] { stitch(tag, std::vector<int32_t>{1, 2}); }, notFrames + " (stored as 'B:i')" + read);
        ExpectError([&] { stitch(tag, int32_t{1}); }, notFrames + " (stored as 'i')" + read);
    }
}

TEST(VirtualZmwBamRecord, KineticsKeepTheirStoredWidth)
{
    // Each tag's codes are read with its own codec: CodecV2/3/5 for ip, CodecV1 for pw.
    const auto header = MakeHeader("SUBREAD", "CodecV2/3/5", "CodecV1");
    const auto join = [&](const std::string& tag, AuxTagValue first, AuxTagValue second) {
        std::vector<BamRecord> pieces;
        pieces.push_back(Piece(header, 0, 2, "AC"));
        pieces.push_back(Piece(header, 2, 4, "GT"));
        pieces[0].Raw().AddTag(tag, first);
        pieces[1].Raw().AddTag(tag, second);
        // The helper returns the joined value of one tag, so each expectation checks only how that
        // tag's two pieces combine.
        return VirtualZmwBamRecord{std::move(pieces), header.header}.Raw().TagValue(tag);
    };
    for (const std::string tag : {"ip", "pw"}) {
        SCOPED_TRACE(tag);
        // When both pieces share a width, the codes are copied through unchanged for both ip and
        // pw, 8-bit or 16-bit.
        EXPECT_EQ(join(tag, std::vector<uint8_t>{10, 200}, std::vector<uint8_t>{64, 128}),
                  AuxTagValue(std::vector<uint8_t>{10, 200, 64, 128}));
        EXPECT_EQ(join(tag, std::vector<uint16_t>{10, 200}, std::vector<uint16_t>{64, 1000}),
                  AuxTagValue(std::vector<uint16_t>{10, 200, 64, 1000}));
    }
    // Mixed widths: the codes are decoded, never widened as if they were frame counts.
    EXPECT_EQ(join("ip", std::vector<uint8_t>{10, 200}, std::vector<uint16_t>{64, 1000}),
              AuxTagValue(std::vector<uint16_t>{10, 2528, 64, 1000}));
    // The same uint8 code 200 decodes to 512 under CodecV1 for pw, but to 2528 under ip's codec
    // above, so each tag uses its own header codec.
    EXPECT_EQ(join("pw", std::vector<uint8_t>{10, 200}, std::vector<uint16_t>{64, 1000}),
              AuxTagValue(std::vector<uint16_t>{10, 512, 64, 1000}));
}

// The joined tags go into the record, and undo's output, in one fixed order, neither by kind and
// name nor in the order the pieces hold them.
TEST(VirtualZmwBamRecord, WritesJoinedTagsInAFixedOrder)
{
    const auto header = MakeHeader("SUBREAD");
    // The expected output order, which is neither alphabetical nor grouped by kind.
    const std::vector<std::string> order{"dt", "st", "pt", "pc", "dq", "iq", "mq", "pg", "sq", "pq", "pv",
                                         "pe", "ip", "pw", "pa", "ps", "pm", "pi", "pd", "px", "sf"};
    std::vector<BamRecord> pieces;
    pieces.push_back(Piece(header, 0, 2, "AC"));
    // Tags are added in reverse, so the output order cannot come from the order the piece holds
    // them in.
    for (auto tag = order.rbegin(); tag != order.rend(); ++tag) {
        const PerBaseTag* row = FindPerBaseTag(*tag);
        ASSERT_NE(row, nullptr) << *tag;
        // Each tag gets a value of the type its cut kind accepts, so no tag fails the type checks
        // tested above.
        switch (row->cut) {
            case TagCut::BASE_TEXT:
            case TagCut::QUALITY_TEXT: pieces[0].Raw().AddTag(*tag, "AC"); break;
            case TagCut::START_FRAMES: pieces[0].Raw().AddTag(*tag, std::vector<uint32_t>{1, 2}); break;
            case TagCut::WHOLE: pieces[0].Raw().AddTag(*tag, std::vector<uint8_t>{1, 2}); break;
            default: pieces[0].Raw().AddTag(*tag, std::vector<uint16_t>{1, 2});
        }
    }
    const VirtualZmwBamRecord joined{std::move(pieces), header.header};
    std::vector<std::string> written;
    // The walk visits every field of the joined aux block and keeps only per-base tags, leaving
    // out RG, zm, qs, qe and the like.
    internal::ForEachField(joined.Raw().AuxBlock(), BamErrors::BamRecord, [&](uint16_t code, std::size_t, std::size_t) {
        if (FindPerBaseTag(code) != nullptr) written.push_back(internal::TagName(code));
        return true;
    });
    EXPECT_EQ(written, order);
}

TEST(VirtualZmwBamRecord, ScrapTypesMustAgree)
{
    const auto header = MakeHeader("SCRAP");
    // Builds two scrap pieces whose sz values are single ASCII characters, so each call can choose
    // whether the types agree.
    const auto pieces = [&](uint8_t first, uint8_t second) {
        std::vector<BamRecord> result;
        result.push_back(Piece(header, 0, 2, "AC"));
        result.push_back(Piece(header, 2, 4, "GT"));
        AuxTagValue a{first}, b{second};
        a.SetModifier(AuxTagModifier::ASCII_CHAR);
        b.SetModifier(AuxTagModifier::ASCII_CHAR);
        result[0].Raw().AddTag("sz", a);
        result[1].Raw().AddTag("sz", b);
        return result;
    };
    ExpectError(
        [&] {
            // Different scrap types ('C' and 'M') on the pieces of one hole make the constructor
            // throw.
            VirtualZmwBamRecord{pieces('C', 'M'), header.header};
        },
        "[vkbam] ZMW record stitching ERROR: scrap types do not match");
    const VirtualZmwBamRecord same{pieces('C', 'C'), header.header};
    // When the types agree, the joined record carries that one sz value.
    EXPECT_EQ(same.Raw().TagValue("sz"), AuxTagValue(uint8_t{'C'}));
}

TEST(VirtualZmwBamRecord, ScrapRegionsAndTheirHighQualityGaps)
{
    const auto header = MakeHeader("SCRAP");
    std::vector<BamRecord> pieces;
    pieces.push_back(Piece(header, 0, 10, std::string(10, 'A')));
    pieces.push_back(Piece(header, 10, 50, std::string(40, 'C')));
    pieces.push_back(Piece(header, 50, 100, std::string(50, 'G')));
    AuxTagValue lq{uint8_t{'L'}};
    lq.SetModifier(AuxTagModifier::ASCII_CHAR);
    AuxTagValue odd{uint8_t{'Q'}};
    odd.SetModifier(AuxTagModifier::ASCII_CHAR);
    // Pieces 0..10 and 50..100 are marked 'L'. The middle piece 10..50 is marked 'Q' and is the
    // only one without 'L'.
    pieces[0].Raw().AddTag("sc", lq);
    pieces[1].Raw().AddTag("sc", odd);
    pieces[2].Raw().AddTag("sc", lq);
    pieces[1].Raw().AddTag("cx", uint8_t{3});
    const VirtualZmwBamRecord joined{std::move(pieces), header.header};
    // The only high-quality region is the middle piece's range 10..50, the span between the two
    // 'L' pieces.
    EXPECT_EQ(joined.Regions().at('H'), (std::vector<ZmwRegion>{{ZmwRegionType::HQREGION, 10, 50, 0, -1, -1, 0}}));
    // The middle piece's 'Q' mark yields an UNKNOWN region under key 0 over the same range.
    EXPECT_EQ(joined.Regions().at(0), (std::vector<ZmwRegion>{{ZmwRegionType::UNKNOWN, 10, 50, 0, -1, -1, 0}}));
    // The SOURCE region for the middle piece carries its cx value 3.
    EXPECT_EQ(joined.Regions().at('S'), (std::vector<ZmwRegion>{{ZmwRegionType::SOURCE, 10, 50, 3, -1, -1, 0}}));
}

TEST(VirtualZmwBamRecord, ReadGroupIsTheHeadersFirst)
{
    auto header = MakeHeader("SUBREAD");
    ReadGroupRecord other;
    other.SetMovieName("m");
    other.SetReadType("SUBREAD");
    other.SetId("aaaa0000");
    // A second read group with id aaaa0000 is added to the header, while the piece keeps the first
    // group's id in its RG tag.
    header.header.AddReadGroup(other);
    std::vector<BamRecord> pieces;
    pieces.push_back(Piece(header, 0, 2, "AC"));
    const VirtualZmwBamRecord joined{std::move(pieces), header.header};
    // The joined RG is aaaa0000, taken from the header's read groups, not the piece's own RG
    // value.
    EXPECT_EQ(joined.Raw().TagValue("RG"), AuxTagValue("aaaa0000"));
}

}  // namespace
}  // namespace Veskor::BAM
