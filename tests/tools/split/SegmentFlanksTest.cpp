/*
 * Tests how the flank pieces on either side of a passed segment are written as a MessagePack
 * payload for `tarno undo`, along with the tag readers the encoder uses. Each test parses a record
 * from a SAM line through the Sam helpers. It lays out pieces with Flanked so the segment carries
 * its flank index ranges, then encodes them with EncodeSegmentFlanks through a PieceCutter bound
 * to that record. Results are checked against bytes written by hand, against the decoded JSON, or
 * against nlohmann's encoding of the JSON tree TestSupport builds from the same pieces.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bam/record/ClippedCopy.h"
#include "core/utility/Alarm.h"
#include "src/tools/split/SegmentFlanks.h"
#include "tests/support/SegmentFlanksJson.h"
#include "tests/tools/split/SamRecords.h"

namespace Veskor::Deconcat {
namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& bytes, const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

// fixstr of a short text
void Str(Bytes& bytes, const std::string& text)
{
    // OR-ing the length into the marker only works for texts under 32 bytes, which every key and
    // short value passed here is.
    bytes.push_back(static_cast<uint8_t>(0xa0 | text.size()));
    Append(bytes, text);
}

Segment Piece(const std::string& label, int32_t begin, int32_t end)
{
    if (label == "PASSED") return Segment{SegmentLabel::PASSED, RightOpen(begin, end)};
    if (label == "RANDOM") return Segment{SegmentLabel::RANDOM, RightOpen(begin, end)};
    if (label == "FAILED") return Segment{SegmentLabel::FAILED, RightOpen(begin, end)};
    // Any other label is taken as an adapter number; std::stoi throws on text that is not a
    // number.
    return Segment::AdapterPiece(std::stoi(label), RightOpen(begin, end));
}

// A passed segment with its flank pieces, laid out in one list as the segment builder lays out
// the pieces of a read.
struct Flanked
{
    std::vector<Segment> left;
    Segment segment;
    std::vector<Segment> right;

    // Places the segment right after its left pieces and points its flank ranges at the pieces on
    // either side. With two left pieces and one right piece, the segment sits at index 2 with left
    // flanks {0, 2} and right flanks {3, 4}.
    std::vector<Segment> Pieces() const
    {
        std::vector<Segment> pieces = left;
        pieces.push_back(segment);
        pieces.insert(pieces.end(), right.begin(), right.end());
        const auto at = static_cast<uint32_t>(left.size());
        pieces[at].leftFlanks = {0, at};
        pieces[at].rightFlanks = {at + 1, static_cast<uint32_t>(pieces.size())};
        return pieces;
    }
};

Bytes Encode(const Flanked& flanked, BAM::PieceCutter& cutter, int32_t queryOffset)
{
    const std::vector<Segment> pieces = flanked.Pieces();
    // The segment is passed from the laid-out list, not from `flanked.segment`, because only the
    // list's copy carries the flank ranges.
    return EncodeSegmentFlanks(pieces, pieces[flanked.left.size()], cutter, queryOffset);
}

class SegmentFlanksTest : public ::testing::Test
{
protected:
    BAM::BamHeader header_{Sam::HeaderText()};

    BAM::BamRecord Ccs(const std::string& bases, const std::string& qualities, const std::string& tags = "")
    {
        // Flag 4 marks the read unmapped. An empty quality text becomes '*', giving a record
        // without qualities. Extra tags must begin with a tab.
        return Sam::RecordFromSam(header_, "mv/1/ccs\t4\t*\t0\t255\t*\t*\t0\t0\t" + bases + "\t" +
                                               (qualities.empty() ? "*" : qualities) + "\tRG:Z:" + Sam::CcsId() + tags);
    }
};

// The bytes are the contract with `tarno undo`: written out here by hand from the MessagePack
// format, so a change of key order, null handling or integer form shows.
TEST_F(SegmentFlanksTest, OneRandomPieceOnTheLeftIsEncodedWithSortedKeysAndANullRight)
{
    const BAM::BamRecord read = Ccs("ACGTACGTAC", "ABCDEFGHIJ");
    // The passed segment covers bases 4 to 10, so the one random piece on its left covers bases 0
    // to 4.
    Flanked segment{{}, Piece("PASSED", 4, 10), {}};
    segment.left.push_back(Piece("RANDOM", 0, 4));
    BAM::PieceCutter cutter{read};

    // The bytes are built in write order. The outer map's keys come first, left then right. The
    // piece's keys follow alphabetically (label, qe, qs, qual, seq), and the empty right side ends
    // the payload as nil.
    Bytes expected{0x82};
    Str(expected, "left");
    expected.push_back(0x91);
    expected.push_back(0x85);
    Str(expected, "label");
    Str(expected, "RANDOM");
    Str(expected, "qe");
    expected.push_back(0x04);
    Str(expected, "qs");
    expected.push_back(0x00);
    Str(expected, "qual");
    Str(expected, "ABCD");
    Str(expected, "seq");
    Str(expected, "ACGT");
    Str(expected, "right");
    expected.push_back(0xc0);
    EXPECT_EQ(Encode(segment, cutter, 0), expected);
}

TEST_F(SegmentFlanksTest, SidesWithoutIncludedPiecesAreNil)
{
    const BAM::BamRecord read = Ccs("ACGTACGTAC", "ABCDEFGHIJ");
    BAM::PieceCutter cutter{read};
    Bytes expected{0x82};
    Str(expected, "left");
    expected.push_back(0xc0);
    Str(expected, "right");
    expected.push_back(0xc0);

    // A side with no pieces and a side whose pieces have all failed encode alike: as nil, not as
    // an empty array.
    Flanked bare{{}, Piece("PASSED", 2, 8), {}};
    EXPECT_EQ(Encode(bare, cutter, 0), expected);

    Flanked onlyFailed{{}, Piece("PASSED", 2, 8), {}};
    onlyFailed.left.push_back(Piece("FAILED", 0, 2));
    onlyFailed.right.push_back(Piece("FAILED", 8, 10));
    EXPECT_EQ(Encode(onlyFailed, cutter, 0), expected);
}

TEST_F(SegmentFlanksTest, FailedPiecesAreLeftOutAndTheOthersKeepTheirOrder)
{
    // An empty quality text gives a record without qualities.
    const BAM::BamRecord read = Ccs("AAAACCCCGGGGTTTT", "");
    Flanked segment{{}, Piece("PASSED", 8, 12), {}};
    // The failed piece between the random piece and the adapter piece must vanish without shifting
    // the others.
    segment.left = {Piece("RANDOM", 0, 2), Piece("FAILED", 2, 4), Piece("3", 4, 8)};
    segment.right = {Piece("12", 12, 16)};
    BAM::PieceCutter cutter{read};

    // Decoding to JSON compares content regardless of key order, unlike the byte-level tests.
    const auto payload = nlohmann::json::from_msgpack(Encode(segment, cutter, 0));
    const auto expected = nlohmann::json::parse(R"({
        "left": [{"label": "RANDOM", "seq": "AA", "qs": 0, "qe": 2},
                 {"label": "3", "seq": "CCCC", "qs": 4, "qe": 8}],
        "right": [{"label": "12", "seq": "TTTT", "qs": 12, "qe": 16}]})");
    // A read without qualities gives pieces without "qual".
    EXPECT_EQ(payload, expected);
}

TEST_F(SegmentFlanksTest, AnEmptyPieceHasALabelButNoBases)
{
    const BAM::BamRecord read = Ccs("ACGTACGTAC", "ABCDEFGHIJ");
    Flanked segment{{}, Piece("PASSED", 0, 5), {}};
    // A zero-length piece at 5 keeps its label and positions, while seq and qual are left out.
    segment.right.push_back(Piece("7", 5, 5));
    BAM::PieceCutter cutter{read};
    const auto payload = nlohmann::json::from_msgpack(Encode(segment, cutter, 0));
    EXPECT_EQ(payload["right"], nlohmann::json::parse(R"([{"label": "7", "qs": 5, "qe": 5}])"));
}

// Subreads count their query range from "qs": read position p is query position qs + p.
TEST_F(SegmentFlanksTest, PiecesOfAReadWhoseQueryRangeDoesNotStartAtZeroAreCutAtTheirReadPositions)
{
    // qs:i:100 makes read position 0 query position 100, so 100 is passed as the offset to match.
    const BAM::BamRecord read =
        Sam::RecordFromSam(header_, "mv/1/100_110\t4\t*\t0\t255\t*\t*\t0\t0\tACGTTGCAAA\t*\tRG:Z:" + Sam::SubreadId() +
                                        "\tqs:i:100\tqe:i:110");
    Flanked segment{{}, Piece("PASSED", 0, 4), {}};
    // This piece covers read positions 4 to 8, bases TGCA, and is reported as query positions 104
    // to 108.
    segment.right.push_back(Piece("0", 4, 8));
    BAM::PieceCutter cutter{read};
    const auto payload = nlohmann::json::from_msgpack(Encode(segment, cutter, 100));
    EXPECT_EQ(payload["right"], nlohmann::json::parse(R"([{"label": "0", "seq": "TGCA", "qs": 104, "qe": 108}])"));
}

TEST_F(SegmentFlanksTest, IntegerArraysWidenByTheirElementType)
{
    const BAM::BamRecord read =
        Ccs("ACGT", "IIII",
            "\tip:B:C,0,200\tpw:B:c,-1,5\tfi:B:I,4294967295,7\tfp:B:s,-300,2\tri:B:S,65535,1\trp:B:i,-7,0\tMl:B:C");
    // The unsigned 32-bit value 4294967295 comes back as -1 in int32. Absent tags and the
    // three-letter name ipd give no values.
    const std::vector<std::pair<std::string, std::vector<int32_t>>> cases = {
        {"ip", {0, 200}}, {"pw", {-1, 5}}, {"fi", {-1, 7}}, {"fp", {-300, 2}}, {"ri", {65535, 1}},
        {"rp", {-7, 0}},  {"Ml", {}},      {"xx", {}},      {"ipd", {}},
    };
    for (const auto& [name, values] : cases) EXPECT_EQ(IntegerArrayTagValues(read, name), values) << name;

    // In the payload an empty array leaves its key out, as does an absent tag.
    Flanked segment{{}, Piece("PASSED", 4, 4), {}};
    segment.left.push_back(Piece("0", 0, 4));
    BAM::PieceCutter cutter{read};
    const nlohmann::json piece = nlohmann::json::from_msgpack(Encode(segment, cutter, 0))["left"][0];
    EXPECT_FALSE(piece.contains("Ml"));
    EXPECT_FALSE(piece.contains("dq"));
    // The wrapped -1 reaches the payload as it is.
    EXPECT_EQ(piece["fi"], nlohmann::json::parse("[-1, 7]"));
}

TEST_F(SegmentFlanksTest, AnArrayTagOfAnotherKindRaisesTheAlarmNamingTheKind)
{
    // None of these tags holds an integer array. The expected kind is the type htslib stored,
    // which for an integer tag depends on the value's size and sign.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fi:B:f,1.5", "vector<float>"}, {"ip:Z:abc", "string"},     {"pw:i:5", "uint8_t"},
        {"pw:i:-5", "int8_t"},           {"pw:i:70000", "uint32_t"}, {"pw:f:1.5", "float"},
    };
    for (const auto& [tag, kind] : cases) {
        const BAM::BamRecord read = Ccs("ACGT", "IIII", "\t" + tag);
        try {
            IntegerArrayTagValues(read, tag.substr(0, 2));
            ADD_FAILURE() << tag << ": no alarm";
        } catch (const Utility::AlarmException& alarm) {
            // The alarm is fatal and internal, and its text names the kind of tag found.
            EXPECT_EQ(alarm.Message(), "Unknown tag type " + kind);
            EXPECT_EQ(alarm.Severity(), "FATAL");
            EXPECT_EQ(alarm.ErrorType(), "Internal error");
            EXPECT_EQ(alarm.FunctionName(), "operator()");
        }
    }
}

TEST_F(SegmentFlanksTest, ATextTagOfAnotherTypeIsAnError)
{
    const BAM::BamRecord read = Ccs("ACGT", "IIII", "\tdq:i:3");
    // A text tag stored as an integer throws, but an absent tag and a three-letter name both give
    // an empty text.
    EXPECT_ANY_THROW(StringTagValue(read, "dq"));
    EXPECT_EQ(StringTagValue(read, "dt"), "");
    EXPECT_EQ(StringTagValue(read, "dqx"), "");
}

TEST_F(SegmentFlanksTest, APieceWithEveryCarriedTagIsAMap16AndItsTagsAreCutWithIt)
{
    const std::string tags =
        "\tdq:Z:ABCDEFGH\tdt:Z:ACGTACGT\tiq:Z:BBBBCCCC\tmq:Z:CCCCDDDD\tsq:Z:DDDDEEEE\tst:Z:TTTTGGGG"
        "\tip:B:C,1,2,3,4,5,6,7,8\tpw:B:C,8,7,6,5,4,3,2,1\tfi:B:C,1,1,1,1,2,2,2,2\tfp:B:C,3,3,3,3,4,4,4,4"
        "\tri:B:C,5,5,5,5,6,6,6,6\trp:B:C,7,7,7,7,8,8,8,8\tMm:Z:C+m,0;\tMl:B:C,200";
    // Every cut tag holds eight values, one per base, so the piece over bases 0 to 4 gets the
    // first four of each.
    const BAM::BamRecord read = Ccs("ACGTACGT", "IIIIJJJJ", tags);
    Flanked segment{{}, Piece("PASSED", 4, 8), {}};
    segment.left.push_back(Piece("0", 0, 4));
    BAM::PieceCutter cutter{read};
    const Bytes bytes = Encode(segment, cutter, 0);

    // fixmap 2, fixstr "left", fixarray 1, then the piece as map 16 with 19 entries.
    ASSERT_GT(bytes.size(), 10U);
    // Seven bytes precede the piece: one for the outer map, five for the key "left" and one for
    // the array. The 19 entries are label, seq, qs, qe and qual, six texts, six kinetic arrays, Mm
    // and Ml.
    EXPECT_EQ(Bytes(bytes.begin() + 7, bytes.begin() + 10), (Bytes{0xde, 0x00, 0x13}));

    const auto piece = nlohmann::json::from_msgpack(bytes)["left"][0];
    EXPECT_EQ(piece["dq"], "ABCD");
    EXPECT_EQ(piece["st"], "TTTT");
    EXPECT_EQ(piece["ip"], nlohmann::json::parse("[1, 2, 3, 4]"));
    // The reverse-oriented kinetics are cut from the other end.
    EXPECT_EQ(piece["ri"], nlohmann::json::parse("[6, 6, 6, 6]"));
    // Mm and Ml are carried whole rather than cut, including Ml's single value.
    EXPECT_EQ(piece["Mm"], "C+m,0;");
    EXPECT_EQ(piece["Ml"], nlohmann::json::parse("[200]"));
}

// Payloads are written straight from the pieces; undo reads them as JSON. Every form the
// MessagePack encoding of the JSON tree can take (integers of each width and sign, texts and
// arrays past 31, 255, 15 and 65535 entries, maps of more than 15 keys, nil sides, failed pieces
// left out) must come out byte for byte as the tree's encoding.
TEST_F(SegmentFlanksTest, DirectlyWrittenPayloadsAreTheBytesOfTheirJsonTree)
{
    const auto repeated = [](const std::string& text, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i) out += text;
        return out;
    };
    // Builds comma-led numbers to append after an array's type letter; numbers(3, 0, 8) gives
    // ",0,8,16".
    const auto numbers = [](std::size_t count, int64_t first, int64_t step) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) {
            out += ',';
            out += std::to_string(first + static_cast<int64_t>(i) * step);
        }
        return out;
    };
    // Values on either side of each integer width's limits, both negative and positive, plus an
    // unsigned value above the signed 32-bit range.
    const std::string widths =
        "\tpw:B:i,-1,-32,-33,-128,-129,-32768,-32769,-2147483648,0,127,128,255,256,65535,65536,2147483647"
        "\tfi:B:I,4294967295,7,0,1,2,3,4,5,6,7,8,9,10,11,12,13";
    // Each text tag has 16 characters and each array 32 entries, one per base of the 32-base read.
    const std::string every = "\tdq:Z:" + repeated("AB", 8) + "\tdt:Z:" + repeated("AC", 8) +
                              "\tiq:Z:" + repeated("BC", 8) + "\tmq:Z:" + repeated("CD", 8) +
                              "\tsq:Z:" + repeated("DE", 8) + "\tst:Z:" + repeated("TG", 8) + "\tip:B:C" +
                              numbers(32, 0, 8) + "\tri:B:S" + numbers(32, 300, 2000) + "\trp:B:C" +
                              numbers(32, 40, 5) + "\tfp:B:C" + numbers(32, 100, 1) + "\tMm:Z:C+m,0;\tMl:B:C,200";
    // 70000 bases push the bases, the qualities and the kinetic arrays past 65535 entries.
    const std::size_t longLength = 70000;
    std::string longBases = repeated("ACGT", longLength / 4);
    std::string longQualities = repeated("I#5+", longLength / 4);
    const std::string longKinetics = "\tip:B:C" + numbers(longLength, 0, 0) + "\tpw:B:S" + numbers(longLength, 70, 0);

    struct Case
    {
        std::string name;
        std::string bases;
        std::string qualities;
        std::string tags;
        std::vector<Segment> left;
        Segment segment;
        std::vector<Segment> right;
    };
    // Each case pairs a read with a piece layout that reaches one encoding form, named by its
    // label.
    const std::vector<Case> cases = {
        {"integer widths",
         repeated("ACGT", 4),
         repeated("IJ", 8),
         widths,
         {Piece("0", 0, 16)},
         Piece("PASSED", 16, 16),
         {}},
        {"every tag, 16 of each",
         repeated("ACGT", 8),
         repeated("IJ", 16),
         every,
         {Piece("RANDOM", 0, 2), Piece("FAILED", 2, 4), Piece("1", 4, 20)},
         Piece("PASSED", 20, 24),
         {Piece("2", 24, 32)}},
        {"texts past 31 and 255",
         repeated("ACGT", 100),
         "",
         "",
         {Piece("0", 0, 40)},
         Piece("PASSED", 40, 60),
         {Piece("1", 60, 400)}},
        {"past 65535 entries",
         longBases,
         longQualities,
         longKinetics,
         {Piece("0", 0, 66000)},
         Piece("PASSED", 66000, 67000),
         {Piece("FAILED", 67000, 68000), Piece("1", 68000, 70000)}},
        {"only failed pieces",
         "ACGTACGTAC",
         "ABCDEFGHIJ",
         "",
         {Piece("FAILED", 0, 2)},
         Piece("PASSED", 2, 8),
         {Piece("FAILED", 8, 10)}},
        {"sixteen pieces",
         repeated("ACGT", 10),
         "",
         "",
         [] {
             // Sixteen adapter pieces of two bases each give a left array of more than 15 entries.
             std::vector<Segment> pieces;
             for (int32_t i = 0; i < 16; ++i) pieces.push_back(Piece(std::to_string(i), 2 * i, 2 * i + 2));
             return pieces;
         }(),
         Piece("PASSED", 32, 36),
         {Piece("RANDOM", 36, 40)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BAM::BamRecord read = Ccs(c.bases, c.qualities, c.tags);
        const Flanked segment{c.left, c.segment, c.right};
        const std::vector<Segment> pieces = segment.Pieces();
        // Each encoding gets its own cutter on the same record, so both start from the same cutter
        // state.
        BAM::PieceCutter jsonCutter{read};
        const Bytes expected =
            nlohmann::json::to_msgpack(TestSupport::SegmentFlanksJson(pieces, pieces[c.left.size()], jsonCutter, 0));
        BAM::PieceCutter cutter{read};
        EXPECT_EQ(Encode(segment, cutter, 0), expected) << c.name;
    }
}

}  // namespace
}  // namespace Veskor::Deconcat
