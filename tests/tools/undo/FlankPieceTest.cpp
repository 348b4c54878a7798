/*
 * Tests how a flank piece decoded from a segment read's payload becomes a BAM record of its own,
 * and how that payload is read from the segment read's "ds" tag. SegmentRead builds one 4-base
 * segment read carrying per-read tags, the per-base tags a payload holds and a per-pulse tag.
 * Piece builds a FlankPieceFields with a query range, plus texts or arrays placed by tag name.
 * Each test passes a piece and a segment read to FlankPieceToBamRecord and checks the new record's
 * bases, range, tag kinds and tag block, or the exact error text or alarm raised when piece and
 * read disagree.
 */
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bam/record/AuxTagCodec.h"
#include "bam/record/BamRecord.h"
#include "core/utility/Alarm.h"
#include "src/tools/payload/SegmentFlanksCodec.h"
#include "src/tools/undo/FlankPayload.h"
#include "src/tools/undo/FlankPiece.h"

namespace Veskor::Deconcat {
namespace {

using BAM::AuxTagValue;
using BAM::BamRecord;

// A segment read of 4 bases with per-read tags, per-base tags of every kind a payload carries and a
// per-pulse tag.
BamRecord SegmentRead()
{
    BamRecord record;
    auto& raw = record.Raw();
    // The name's last field matches the qs/qe range 10 to 14 set below, and every expected error
    // message in these tests quotes this name.
    raw.SetName("m/7/ccs/fwd/10_14");
    // Four bases, each with quality 0; every per-base tag below holds four elements to match.
    raw.SetSequenceAndQualities("ACGT", "!!!!");
    raw.AddTag("RG", AuxTagValue{"rg"});
    raw.AddTag("zm", AuxTagValue{int32_t{7}});
    raw.AddTag("rq", AuxTagValue{0.99f});
    raw.AddTag("qs", AuxTagValue{int32_t{10}});
    raw.AddTag("qe", AuxTagValue{int32_t{14}});
    raw.AddTag("dq", AuxTagValue{"####"});
    // The kinetics arrays are stored as uint8, uint16 and int8, so the int32 values of a piece
    // must be written back in these element types.
    raw.AddTag("ip", AuxTagValue{std::vector<uint8_t>{1, 2, 3, 4}});
    raw.AddTag("pw", AuxTagValue{std::vector<uint16_t>{1, 2, 3, 4}});
    raw.AddTag("ri", AuxTagValue{std::vector<int8_t>{1, 2, 3, 4}});
    raw.AddTag("pc", AuxTagValue{"ACGT"});
    raw.AddTag("ds", AuxTagValue{std::vector<uint8_t>{0xc0}});
    return record;
}

// A piece with its query range and the given texts and arrays, by tag name.
FlankPieceFields Piece(int32_t start, int32_t end,
                       const std::vector<std::pair<std::string_view, std::string_view>>& texts = {},
                       const std::vector<std::pair<std::string_view, std::vector<int32_t>>>& arrays = {})
{
    FlankPieceFields piece;
    piece.label = "RANDOM";
    piece.queryStart = start;
    piece.queryEnd = end;
    // Each named text or array lands in the slot FlankTagIndex gives for that name, so a test can
    // name tags without knowing the slot order.
    for (const auto& [name, text] : texts) piece.texts.at(FlankTagIndex(kFlankTextTags, name)) = text;
    for (const auto& [name, values] : arrays) piece.arrays.at(FlankTagIndex(kFlankArrayTags, name)) = values;
    return piece;
}

TEST(FlankPieceToBamRecord, PieceTakesItsOwnRangeBasesAndTagsInTheSegmentReadsKinds)
{
    const BamRecord segment = SegmentRead();
    // Worked numbers: ip 300 keeps its low byte 44, and -1 becomes 255; pw 70000 less 65536 gives
    // 4464; ri 200 read as a signed byte is -56.
    FlankPieceFields piece = Piece(4, 6, {{"dq", "$%"}}, {{"ip", {300, -1}}, {"pw", {70000, 5}}, {"ri", {200, 9}}});
    piece.bases = "GG";
    // Phred+33 text: '+' is 43, less 33 gives 10, and '5' is 53, giving 20, which are the quality
    // values expected below.
    piece.qualities = "+5";
    const BamRecord record = FlankPieceToBamRecord(piece, segment);
    const auto& raw = record.Raw();
    // The piece keeps the segment read's name unchanged, range suffix included.
    EXPECT_EQ(raw.Name(), "m/7/ccs/fwd/10_14");
    EXPECT_EQ(record.FetchBases(), "GG");
    EXPECT_EQ(record.FetchQualities(), (Data::QualityValues{10, 20}));
    EXPECT_EQ(record.QueryStart(), 4);
    EXPECT_EQ(record.QueryEnd(), 6);
    EXPECT_EQ(raw.TagValue("dq"), AuxTagValue{"$%"});
    // Low-order bits, in the element type of the segment read's tag.
    EXPECT_EQ(raw.TagValue("ip"), AuxTagValue(std::vector<uint8_t>{44, 255}));
    EXPECT_EQ(raw.TagValue("pw"), AuxTagValue(std::vector<uint16_t>{4464, 5}));
    EXPECT_EQ(raw.TagValue("ri"), AuxTagValue(std::vector<int8_t>{-56, 9}));
    // Per-read tags come along; the payload and per-pulse data do not.
    EXPECT_EQ(raw.TagValue("zm"), AuxTagValue{int32_t{7}});
    EXPECT_EQ(raw.TagValue("RG"), AuxTagValue{"rg"});
    EXPECT_FALSE(raw.HasTag("ds"));
    EXPECT_FALSE(raw.HasTag("pc"));
    // The source segment read still has its 4 bases, so the conversion builds a new record and
    // leaves its input as it was.
    EXPECT_EQ(segment.Raw().SequenceLength(), 4);
}

// The piece's block holds its tags in name order, each once, the segment read's other tags as
// stored; a single character is checked as encoding it checks.
TEST(FlankPieceToBamRecord, PieceBlockHoldsEachTagOnceInNameOrder)
{
    BamRecord segment = SegmentRead();
    auto& source = segment.Raw();
    // An 'A'-typed tag holding one character, and below a hex-string tag; both must reach the
    // piece with their modifiers.
    AuxTagValue character{uint8_t{'Q'}};
    character.SetModifier(BAM::AuxTagModifier::ASCII_CHAR);
    AuxTagValue hex{"1AE3"};
    hex.SetModifier(BAM::AuxTagModifier::HEX_STRING);
    source.AddTag("xa", character);
    source.AddTag("xh", hex);
    source.AddTag("xf", AuxTagValue{std::vector<float>{1.5f}});
    source.AddTag("aa", AuxTagValue{"first by name"});
    source.AddTag("zm", AuxTagValue{int32_t{8}});  // a second zm: the first one counts
    const BamRecord record = FlankPieceToBamRecord(Piece(4, 6), segment);
    const auto block = record.Raw().AuxBlock();
    const std::vector<uint8_t> bytes(block.begin(), block.end());
    // Decoding the block and re-encoding it gives the same bytes, so the block is already in the
    // encoder's form.
    EXPECT_EQ(bytes, BAM::AuxTagCodec::EncodeBlock(BAM::AuxTagCodec::Decode(block)));
    const BAM::AuxTagMap tags = BAM::AuxTagCodec::Decode(block);
    std::vector<std::string> names;
    for (const auto& [name, value] : tags) names.push_back(name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"RG", "aa", "dq", "ip", "pw", "qe", "qs", "ri", "rq", "xa", "xf", "xh", "zm"}));
    EXPECT_EQ(tags.at("zm"), AuxTagValue{int32_t{7}});
    EXPECT_EQ(tags.at("xa"), character);
    EXPECT_EQ(tags.at("xh"), hex);
    // qs is the piece's own start 4, not the segment read's 10.
    EXPECT_EQ(tags.at("qs"), AuxTagValue{int32_t{4}});

    std::vector<uint8_t> spaced(source.AuxBlock().begin(), source.AuxBlock().end());
    // Appends raw bytes for a tag "xb" of type 'A' whose character is a space, going around
    // AddTag; converting a piece from this read must then throw.
    spaced.insert(spaced.end(), {'x', 'b', 'A', ' '});
    source.SetAuxBlock(spaced);
    EXPECT_THROW((void)FlankPieceToBamRecord(Piece(4, 6), segment), std::runtime_error);
}

TEST(FlankPieceToBamRecord, PieceWithoutBasesIsEmptyForEveryPerBaseTag)
{
    // An empty range at the segment read's end, 14 to 14, gives no bases.
    const BamRecord record = FlankPieceToBamRecord(Piece(14, 14), SegmentRead());
    const auto& raw = record.Raw();
    EXPECT_EQ(raw.SequenceLength(), 0);
    // Each per-base tag is still written, empty and of the segment read's kind.
    EXPECT_EQ(raw.TagValue("dq"), AuxTagValue{""});
    EXPECT_EQ(raw.TagValue("ip"), AuxTagValue(std::vector<uint8_t>{}));
    EXPECT_EQ(raw.TagValue("pw"), AuxTagValue(std::vector<uint16_t>{}));
    EXPECT_EQ(raw.TagValue("ri"), AuxTagValue(std::vector<int8_t>{}));
}

TEST(FlankPieceToBamRecord, PiecesThatDoNotFitTheSegmentReadFailNamingIt)
{
    BamRecord segment = SegmentRead();
    // Kinds of tags that the payload carries as the other kind.
    segment.Raw().AddTag("dt", AuxTagValue{std::vector<uint8_t>{1, 2, 3, 4}});
    segment.Raw().AddTag("fi", AuxTagValue{"ACGT"});
    const std::string prefix =
        "[vkbam] BAM record ERROR: malformed flank piece in segment read's supplemental tag (ds): ";
    const std::string read = "\n  read: m/7/ccs/fwd/10_14";
    FlankPieceFields noStart = Piece(0, 2);
    // Clearing the optional start here, and the end below, gives pieces with half a range, which
    // must be refused.
    noStart.queryStart.reset();
    FlankPieceFields noEnd = Piece(0, 2);
    noEnd.queryEnd.reset();
    const std::vector<std::pair<FlankPieceFields, std::string>> cases{
        {noStart, "no \"qs\""},
        {noEnd, "no \"qe\""},
        {Piece(0, 2, {{"dt", "AC"}}), "\"dt\" is not an array"},
        {Piece(0, 2, {}, {{"fi", {1, 2}}}), "\"fi\" is not a string"},
    };
    for (const auto& [piece, problem] : cases) {
        try {
            (void)FlankPieceToBamRecord(piece, segment);
            // Reached only when the conversion returns, so a silent success fails the test.
            ADD_FAILURE() << "no error for " << problem;
        } catch (const std::runtime_error& e) {
            // The full text is the prefix, then the problem, then the read's name on a line of its
            // own.
            EXPECT_EQ(std::string{e.what()}, prefix + problem + read);
        }
    }
}

TEST(FlankPieceToBamRecord, TagMemberWithoutAMatchingTagRaisesTheAlarm)
{
    BamRecord floats = SegmentRead();
    // A float array is a kind that no piece member can hold.
    floats.Raw().AddTag("fi", AuxTagValue{std::vector<float>{1.0f}});
    // Absent from the segment read, or of a kind a piece cannot hold; an empty member counts.
    const std::vector<std::tuple<BamRecord, std::string, FlankPieceFields>> cases{
        {SegmentRead(), "sq", Piece(0, 0, {{"sq", ""}})},
        {SegmentRead(), "fp", Piece(0, 0, {}, {{"fp", {1}}})},
        {floats, "fi", Piece(0, 0, {}, {{"fi", {}}})},
    };
    for (const auto& [segment, tag, piece] : cases) {
        try {
            (void)FlankPieceToBamRecord(piece, segment);
            ADD_FAILURE() << tag;
        } catch (const Utility::AlarmException& alarm) {
            // Unlike the fit errors above, these come through the alarm, which also records the
            // name of the function that raised it.
            EXPECT_EQ(alarm.Message(), "Unknown type in tags: '" + tag + "' of read 'm/7/ccs/fwd/10_14'");
            EXPECT_EQ(alarm.FunctionName(), "JsonSegmentToBamRecord");
        }
    }
    // A tag the piece does not carry is not read.
    EXPECT_NO_THROW((void)FlankPieceToBamRecord(Piece(0, 0), floats));
}

// The payload is read where the segment read holds it; a missing tag or one of another kind is an
// error naming the read, and so are bytes that are no payload.
TEST(ReadFlankPayload, ReadsTheTagInPlaceAndRefusesOtherKinds)
{
    BamRecord segment = SegmentRead();
    // Replaces the payload with one encoded from an empty left side and one right piece, so the
    // decoded sides can be compared with what was encoded.
    segment.Raw().RemoveTag("ds");
    const std::vector<FlankPieceFields> right{Piece(14, 16, {{"dq", "AB"}})};
    segment.Raw().AddTag("ds", AuxTagValue{EncodeSegmentFlanks({}, right)});
    const SegmentFlanks payload = ReadFlankPayload(segment);
    EXPECT_TRUE(payload.left.empty());
    EXPECT_EQ(payload.right, right);

    // Each case pairs the ds value to store with the problem text expected between the common
    // prefix and the read's name.
    const std::vector<std::pair<AuxTagValue, std::string>> cases{
        {AuxTagValue{}, "segment read's supplemental tag (ds) was requested but is missing"},
        {AuxTagValue{"abc"}, "segment read's supplemental tag (ds) is not a uint8 array"},
        {AuxTagValue{std::vector<int8_t>{-64}}, "segment read's supplemental tag (ds) is not a uint8 array"},
        {AuxTagValue{std::vector<uint8_t>{0xc0, 0xc0}},
         "could not decode segment read's supplemental tag (ds)\n  reason: expected end of input at byte 2"},
    };
    for (const auto& [ds, problem] : cases) {
        BamRecord other = SegmentRead();
        other.Raw().RemoveTag("ds");
        // An empty value leaves the read with no ds tag at all, which gives the missing-tag error.
        if (!ds.IsEmpty()) other.Raw().AddTag("ds", ds);
        try {
            (void)ReadFlankPayload(other);
            ADD_FAILURE() << "no error for " << problem;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string{e.what()}, "[vkbam] BAM record ERROR: " + problem + "\n  read: m/7/ccs/fwd/10_14");
        }
    }
}

}  // namespace
}  // namespace Veskor::Deconcat
