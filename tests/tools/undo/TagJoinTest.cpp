/*
 * Tests how per-read-base tags of the pieces of a split read are joined back into one record,
 * through StitchPerReadBaseTag for one named tag and StitchTags for a whole record. A shared table
 * of cases gives, per tag, the values of the pieces in sorted order and the joined value. Each
 * test runs that table through one entry point: checking the decoded tag, checking the encoded aux
 * block byte for byte, or checking that unsupported inputs raise an alarm and leave the tag
 * unwritten. The joined element type is always that of the first piece.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/record/AuxTagCodec.h"
#include "bam/record/BamRecord.h"
#include "core/utility/Alarm.h"
#include "src/tools/undo/PerReadBaseTags.h"

namespace Veskor::Deconcat {
namespace {

using BAM::AuxTagValue;
using BAM::BamRecord;

// Builds a record holding only a name and the given tags, in the given order, as one piece of a
// split read.
BamRecord Piece(const std::string& name, const std::vector<std::pair<std::string, AuxTagValue>>& tags)
{
    BamRecord record;
    record.Raw().SetName(name);
    for (const auto& [tag, value] : tags) record.Raw().AddTag(tag, value);
    return record;
}

// One row of the shared table: `what` names the case in failure messages, and `expected` is the
// joined value with its element type.
struct JoinCase
{
    std::string what;
    std::string tag;
    std::vector<AuxTagValue> pieces;  // in sorted order
    AuxTagValue expected;
};

std::vector<JoinCase> JoinCases()
{
    using U8 = std::vector<uint8_t>;
    using I8 = std::vector<int8_t>;
    using U16 = std::vector<uint16_t>;
    using I32 = std::vector<int32_t>;
    using U32 = std::vector<uint32_t>;
    // The "r" tags join the pieces last to first while keeping each piece's own elements in order.
    // For example {1,2} then {3} gives {3,1,2}. A value that does not fit the first piece's type
    // keeps its low bits: 300 as 8 bits is 300 - 256 = 44. At equal width the bits are
    // reinterpreted: 255 as int8 is -1, and -1 as uint32 is 4294967295.
    return {
        {"pieces in order", "fi", {U8{1, 2}, U8{3}}, U8{1, 2, 3}},
        {"reversed tags in reverse piece order", "ri", {U8{1, 2}, U8{3}}, U8{3, 1, 2}},
        {"reversed frame counts", "rp", {U16{1, 2}, U16{3}, U16{4, 5}}, U16{4, 5, 3, 1, 2}},
        {"narrower output keeps the low bits", "fp", {U8{7}, U16{300}}, U8{7, 44}},
        {"wider output keeps the values", "fp", {U16{1000}, U8{200}}, U16{1000, 200}},
        {"equal width keeps the bits", "fi", {I8{-1}, U8{255}}, I8{-1, -1}},
        {"signed into unsigned", "fi", {U32{7}, I32{-1}}, U32{7, 4294967295u}},
        {"empty pieces add nothing", "fp", {U8{}, U8{4}, U8{}}, U8{4}},
        {"empty pieces only", "fp", {U8{}, U8{}}, U8{}},
        {"one piece", "rp", {I32{-5, 6}}, I32{-5, 6}},
        {"signed 16-bit pieces back to front",
         "ri",
         {std::vector<int16_t>{-2}, std::vector<int16_t>{3, -4}},
         std::vector<int16_t>{3, -4, -2}},
    };
}

TEST(StitchPerReadBaseTag, JoinsThePiecesInTheFirstPiecesElementType)
{
    for (const JoinCase& c : JoinCases()) {
        std::vector<BamRecord> pieces;
        // Every piece gets the same name, so only the tag values differ between the cases.
        for (const AuxTagValue& value : c.pieces) pieces.push_back(Piece("m/1/ccs", {{c.tag, value}}));
        BamRecord stitched;
        StitchPerReadBaseTag(stitched, pieces, c.tag);
        // The comparison is on the decoded value, so the element type of `expected` must match as
        // well as its numbers.
        EXPECT_EQ(stitched.Raw().TagValue(c.tag), c.expected) << c.what;
    }
}

// StitchTags joins from the stored elements where it can: the same field, byte for byte, as
// joining the decoded values, in every case; several joined tags go in name order.
TEST(StitchTags, JoinsAsStitchPerReadBaseTagDoes)
{
    for (const JoinCase& c : JoinCases()) {
        std::vector<BamRecord> pieces;
        for (const AuxTagValue& value : c.pieces) pieces.push_back(Piece("m/1/ccs", {{c.tag, value}}));
        BamRecord stitched;
        StitchTags(stitched, pieces);
        // Compared as raw bytes, the block must hold exactly one tag, so StitchTags adds nothing
        // beyond the joined tag for these pieces.
        const auto block = stitched.Raw().AuxBlock();
        EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.end()),
                  BAM::AuxTagCodec::EncodeBlock({{c.tag, c.expected}}))
            << c.what;
    }
    // Four tags per piece, given in an order that is not alphabetical, so that the name order of
    // the result is tested. The second piece's "rp" is 8-bit, but the output stays 16-bit, as in
    // the first piece.
    std::vector<BamRecord> pieces;
    pieces.push_back(Piece("first", {{"rp", AuxTagValue{std::vector<uint16_t>{1}}},
                                     {"fp", AuxTagValue{std::vector<uint16_t>{2}}},
                                     {"ri", AuxTagValue{std::vector<uint8_t>{3}}},
                                     {"fi", AuxTagValue{std::vector<uint8_t>{4}}}}));
    pieces.push_back(Piece("second", {{"rp", AuxTagValue{std::vector<uint8_t>{5}}},
                                      {"fp", AuxTagValue{std::vector<uint16_t>{6}}},
                                      {"ri", AuxTagValue{std::vector<uint8_t>{7}}},
                                      {"fi", AuxTagValue{std::vector<uint8_t>{8}}}}));
    BamRecord stitched;
    StitchTags(stitched, pieces);
    const auto block = stitched.Raw().AuxBlock();
    // "ri" and "rp" come out second piece first ({7,3} and {5,1}), while "fi" and "fp" keep piece
    // order.
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.end()),
              BAM::AuxTagCodec::EncodeBlock({{"fi", AuxTagValue{std::vector<uint8_t>{4, 8}}},
                                             {"fp", AuxTagValue{std::vector<uint16_t>{2, 6}}},
                                             {"ri", AuxTagValue{std::vector<uint8_t>{7, 3}}},
                                             {"rp", AuxTagValue{std::vector<uint16_t>{5, 1}}}}));
}

TEST(StitchPerReadBaseTag, UnsupportedKindsRaiseTheAlarmNamingTheRead)
{
    struct Case
    {
        std::string what;
        std::vector<AuxTagValue> pieces;
        // The function the alarm names: "operator()" when a later piece is at fault, and
        // "StitchPerReadBaseTag" when the first piece is.
        std::string function;
        std::string read;
    };
    const std::vector<Case> cases{
        {"a later piece without the tag", {std::vector<uint8_t>{1}, AuxTagValue{}}, "operator()", "piece1"},
        {"a later piece with a float array", {std::vector<uint8_t>{1}, std::vector<float>{1}}, "operator()", "piece1"},
        {"a first piece with a float array",
         {std::vector<float>{1}, std::vector<uint8_t>{1}},
         "StitchPerReadBaseTag",
         "piece0"},
        {"a first piece with a text", {AuxTagValue{"12"}}, "StitchPerReadBaseTag", "piece0"},
        {"a first piece with a number", {AuxTagValue{uint8_t{1}}}, "StitchPerReadBaseTag", "piece0"},
    };
    for (const Case& c : cases) {
        std::vector<BamRecord> pieces;
        for (const AuxTagValue& value : c.pieces) {
            const std::string name = "piece" + std::to_string(pieces.size());
            // An empty value stands for a piece without the tag, so that piece is built with no
            // tags at all.
            pieces.push_back(value.IsEmpty() ? Piece(name, {}) : Piece(name, {{"fi", value}}));
        }
        // Both entry points must raise the same alarm for the same pieces.
        for (const bool wholeBlock : {false, true}) {
            BamRecord stitched;
            try {
                wholeBlock ? StitchTags(stitched, pieces) : StitchPerReadBaseTag(stitched, pieces, "fi");
                ADD_FAILURE() << c.what << ": no alarm";
            } catch (const Utility::AlarmException& alarm) {
                EXPECT_EQ(alarm.FunctionName(), c.function) << c.what;
                EXPECT_EQ(alarm.Message(), "Unsupported per-read-base tag type in tags: 'fi' of read '" + c.read + "'")
                    << c.what;
                EXPECT_EQ(alarm.ErrorType(), "CommandLineArgsError");
            }
            // A failed join must not leave a partial "fi" on the output record.
            EXPECT_FALSE(stitched.Raw().HasTag("fi")) << c.what;
        }
    }
}

TEST(StitchTags, TakesPerReadTagsFromTheFirstPieceAndJoinsOnlyItsJoinedTags)
{
    std::vector<BamRecord> pieces;
    // Mixes per-read tags (RG, np, rq), a joined tag (fi) and other tags that must not survive the
    // join (MM, ML, di, ds, qs).
    pieces.push_back(Piece("first", {{"RG", AuxTagValue{"rg-first"}},
                                     {"np", AuxTagValue{int32_t{9}}},
                                     {"rq", AuxTagValue{0.5f}},
                                     {"fi", AuxTagValue{std::vector<uint8_t>{1}}},
                                     {"MM", AuxTagValue{"C+m,0;"}},
                                     {"ML", AuxTagValue{std::vector<uint8_t>{200}}},
                                     {"di", AuxTagValue{int32_t{0}}},
                                     {"ds", AuxTagValue{std::vector<uint8_t>{0x80}}},
                                     {"qs", AuxTagValue{int32_t{0}}}}));
    pieces.push_back(Piece("second", {{"RG", AuxTagValue{"rg-second"}},
                                      {"fi", AuxTagValue{std::vector<uint8_t>{2}}},
                                      {"fp", AuxTagValue{std::vector<uint8_t>{3}}},
                                      {"zz", AuxTagValue{"later piece only"}}}));
    BamRecord stitched;
    // Tags already on the output record are overwritten by the first piece's values, not kept.
    stitched.Raw().AddTag("RG", AuxTagValue{"rg-header"});
    stitched.Raw().AddTag("np", AuxTagValue{int32_t{1}});
    StitchTags(stitched, pieces);

    const BAM::RawBamRecord& raw = stitched.Raw();
    EXPECT_EQ(raw.TagValue("RG"), AuxTagValue{"rg-first"});
    EXPECT_EQ(raw.TagValue("np"), AuxTagValue{int32_t{9}});
    EXPECT_EQ(raw.TagValue("rq"), AuxTagValue{0.5f});
    EXPECT_EQ(raw.TagValue("fi"), AuxTagValue(std::vector<uint8_t>{1, 2}));
    // "fp" and "zz" appear only in the second piece, so they are dropped: only tags of the first
    // piece are joined. The first piece's other non-joined tags are dropped too.
    for (const char* absent : {"fp", "zz", "MM", "ML", "di", "ds", "qs"}) EXPECT_FALSE(raw.HasTag(absent)) << absent;
}

}  // namespace
}  // namespace Veskor::Deconcat
