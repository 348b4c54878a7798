#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bam/record/BamRecord.h"
#include "core/utility/Alarm.h"
#include "src/tools/undo/FlankPayload.h"
#include "src/tools/undo/FlankPiece.h"

namespace Veskor::Deconcat {
namespace {

using BAM::AuxTagValue;
using BAM::BamRecord;
using nlohmann::json;

// A segment read of 4 bases with per-read tags, per-base tags of every kind a payload carries and a
// per-pulse tag.
BamRecord SegmentRead()
{
    BamRecord record;
    auto& raw = record.Raw();
    raw.SetName("m/7/ccs/fwd/10_14");
    raw.SetSequenceAndQualities("ACGT", "!!!!");
    raw.AddTag("RG", AuxTagValue{"rg"});
    raw.AddTag("zm", AuxTagValue{int32_t{7}});
    raw.AddTag("rq", AuxTagValue{0.99f});
    raw.AddTag("qs", AuxTagValue{int32_t{10}});
    raw.AddTag("qe", AuxTagValue{int32_t{14}});
    raw.AddTag("dq", AuxTagValue{"####"});
    raw.AddTag("ip", AuxTagValue{std::vector<uint8_t>{1, 2, 3, 4}});
    raw.AddTag("pw", AuxTagValue{std::vector<uint16_t>{1, 2, 3, 4}});
    raw.AddTag("ri", AuxTagValue{std::vector<int8_t>{1, 2, 3, 4}});
    raw.AddTag("pc", AuxTagValue{"ACGT"});
    raw.AddTag("ds", AuxTagValue{std::vector<uint8_t>{0xc0}});
    return record;
}

TEST(JsonSegmentToBamRecord, PieceTakesItsOwnRangeBasesAndTagsInTheSegmentReadsKinds)
{
    const BamRecord segment = SegmentRead();
    const json piece = {{"label", "RANDOM"}, {"qs", 4},         {"qe", 6},          {"seq", "GG"},   {"qual", "+5"},
                        {"dq", "$%"},        {"ip", {300, -1}}, {"pw", {70000, 5}}, {"ri", {200, 9}}};
    const BamRecord record = JsonSegmentToBamRecord(piece, segment);
    const auto& raw = record.Raw();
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
    EXPECT_EQ(segment.Raw().SequenceLength(), 4);
}

TEST(JsonSegmentToBamRecord, PieceWithoutBasesIsEmptyForEveryPerBaseTag)
{
    const BamRecord record = JsonSegmentToBamRecord(json{{"label", "0"}, {"qs", 14}, {"qe", 14}}, SegmentRead());
    const auto& raw = record.Raw();
    EXPECT_EQ(raw.SequenceLength(), 0);
    EXPECT_EQ(raw.TagValue("dq"), AuxTagValue{""});
    EXPECT_EQ(raw.TagValue("ip"), AuxTagValue(std::vector<uint8_t>{}));
    EXPECT_EQ(raw.TagValue("pw"), AuxTagValue(std::vector<uint16_t>{}));
    EXPECT_EQ(raw.TagValue("ri"), AuxTagValue(std::vector<int8_t>{}));
}

TEST(JsonSegmentToBamRecord, MalformedPiecesFailNamingTheSegmentRead)
{
    const BamRecord segment = SegmentRead();
    const std::string prefix =
        "[vkbam] BAM record ERROR: malformed flank piece in segment read's supplemental tag (ds): ";
    const std::string read = "\n  read: m/7/ccs/fwd/10_14";
    const std::vector<std::pair<json, std::string>> cases{
        {json::array({1, 2}), "a piece is a array, not an object"},
        {json{{"qe", 2}}, "no \"qs\""},
        {json{{"qs", 0}}, "no \"qe\""},
        {json{{"qs", "0"}, {"qe", 2}}, "\"qs\" is not an integer"},
        {json{{"qs", 0}, {"qe", 4294967296}}, "\"qe\" is out of range"},
        {json{{"qs", -2147483649LL}, {"qe", 0}}, "\"qs\" is out of range"},
        {json{{"qs", 0}, {"qe", 2}, {"seq", 5}}, "\"seq\" is not a string"},
        {json{{"qs", 0}, {"qe", 2}, {"qual", nullptr}}, "\"qual\" is not a string"},
        {json{{"qs", 0}, {"qe", 2}, {"dq", {1, 2}}}, "\"dq\" is not a string"},
        {json{{"qs", 0}, {"qe", 2}, {"ip", "12"}}, "\"ip\" is not an array"},
        {json{{"qs", 0}, {"qe", 2}, {"ip", {1, "2"}}}, "\"ip\" holds a value that is not an integer"},
    };
    for (const auto& [piece, problem] : cases) {
        try {
            (void)JsonSegmentToBamRecord(piece, segment);
            ADD_FAILURE() << "no error for " << piece.dump();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string{e.what()}, prefix + problem + read) << piece.dump();
        }
    }
}

TEST(JsonSegmentToBamRecord, TagMemberWithoutAMatchingTagRaisesTheAlarm)
{
    BamRecord floats = SegmentRead();
    floats.Raw().AddTag("fi", AuxTagValue{std::vector<float>{1.0f}});
    // Absent from the segment read, or of a kind a piece cannot hold.
    for (const auto& [segment, tag] :
         std::vector<std::pair<BamRecord, std::string>>{{SegmentRead(), "sq"}, {floats, "fi"}}) {
        try {
            (void)JsonSegmentToBamRecord(json{{"qs", 0}, {"qe", 0}, {tag, json::array()}}, segment);
            ADD_FAILURE() << tag;
        } catch (const Utility::AlarmException& alarm) {
            EXPECT_EQ(alarm.Message(), "Unknown type in tags: '" + tag + "' of read 'm/7/ccs/fwd/10_14'");
            EXPECT_EQ(alarm.FunctionName(), "JsonSegmentToBamRecord");
        }
    }
    // A tag the piece does not carry is not read.
    EXPECT_NO_THROW((void)JsonSegmentToBamRecord(json{{"qs", 0}, {"qe", 0}}, floats));
}

TEST(DecodeFlankPayload, BadPayloadsAreErrorsNamingTheRead)
{
    const std::string decode = "could not decode segment read's supplemental tag (ds)\n  reason: ";
    std::vector<uint8_t> deep(1'000'000, 0x91);  // arrays of one array, a million levels deep
    deep.push_back(0xc0);
    const std::vector<std::pair<AuxTagValue, std::string>> cases{
        {AuxTagValue{}, "segment read's supplemental tag (ds) was requested but is missing"},
        {AuxTagValue{"abc"}, "segment read's supplemental tag (ds) is not a uint8 array"},
        {AuxTagValue{std::vector<uint8_t>{}},
         decode + "[json.exception.parse_error.110] parse error at byte 1: syntax error while parsing MessagePack "
                  "value: unexpected end of input"},
        {AuxTagValue{std::vector<uint8_t>{0xc0, 0xc0}},
         decode + "[json.exception.parse_error.110] parse error at byte 2: syntax error while parsing MessagePack "
                  "value: expected end of input; last byte: 0xC0"},
        {AuxTagValue{std::vector<uint8_t>{0x92, 0x01}},
         decode + "[json.exception.parse_error.110] parse error at byte 3: syntax error while parsing MessagePack "
                  "value: unexpected end of input"},
        {AuxTagValue{deep}, decode + "nested too deep"},
        {AuxTagValue{std::vector<uint8_t>{0x91, 0x01}},
         "segment read's supplemental tag (ds) holds JSON of type array, not a flank payload"},
    };
    for (const auto& [ds, problem] : cases) {
        BamRecord segment = SegmentRead();
        segment.Raw().RemoveTag("ds");
        if (!ds.IsEmpty()) segment.Raw().AddTag("ds", ds);
        try {
            (void)DecodeFlankPayload(segment);
            ADD_FAILURE() << "no error for " << problem;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string{e.what()}, "[vkbam] BAM record ERROR: " + problem + "\n  read: m/7/ccs/fwd/10_14");
        }
    }
}

TEST(MessagePackNestingWithin, CountsContainersOfEveryWidthWithoutRecursing)
{
    const std::vector<uint8_t> payload =
        json::to_msgpack(json{{"left", {{{"label", "0"}, {"ip", {1, 2}}}}}, {"right", nullptr}});
    EXPECT_TRUE(MessagePackNestingWithin(payload, 4));
    EXPECT_FALSE(MessagePackNestingWithin(payload, 3));
    // array 16, map 32 and array 32 headers, then a string of 20 bytes that must be skipped whole.
    const std::vector<uint8_t> wide{0xdc, 0x00, 0x01, 0xdf, 0x00, 0x00, 0x00, 0x01, 0xd9, 0x01, 0x41, 0xdd, 0x00,
                                    0x00, 0x00, 0x01, 0xd9, 20,   0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91,
                                    0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91};
    EXPECT_TRUE(MessagePackNestingWithin(wide, 3));
    EXPECT_FALSE(MessagePackNestingWithin(wide, 2));
    // Truncated lengths end the walk; the decoder reports them.
    EXPECT_TRUE(MessagePackNestingWithin(std::vector<uint8_t>{0x91, 0xdd, 0x00}, 2));
}

}  // namespace
}  // namespace Veskor::Deconcat
