/*
 * Tests StitchRecords, which rebuilds one read from its segment reads and the flank pieces in
 * their "ds" payloads, together with ReadsOfStrand and StrandKey. Reads come from the simulator
 * and are cut by UndoTest::CutIntoSegments at stretches that tile the query range in order, taken
 * from the Layouts table or chosen by a test. Segment reads are shuffled or reversed so that input
 * order gives no help. The round-trip test compares bases, qualities, per-base tags and read group
 * with the source read. The other tests damage segment numbers, payload JSON or ranges and check
 * the exact error text, which names either the segment read or its strand key.
 */
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/record/BamRecord.h"
#include "src/tools/undo/StitchRecords.h"
#include "tests/bam/record/SimulatedRecords.h"
#include "tests/tools/undo/SegmentFixture.h"

namespace Veskor::Deconcat {
namespace {

using BAM::AuxTagValue;
using BAM::BamRecord;
using UndoTest::Stretch;

// A named way to cut a read: given its length n, cut returns stretches that tile 0 to n in order.
struct Layout
{
    std::string name;
    std::function<std::vector<Stretch>(int32_t)> cut;
};

const std::vector<Layout>& Layouts()
{
    // Built once, on the first call, and shared by every test that loops over it.
    static const std::vector<Layout> layouts{
        {"one segment between flanks",
         [](int32_t n) {
             return std::vector<Stretch>{{0, 10, false, "RANDOM"},
                                         {10, 30, false, "0"},
                                         {30, n - 40, true},
                                         {n - 40, n - 20, false, "1"},
                                         {n - 20, n, false, "RANDOM"}};
         }},
        {"three segments",
         [](int32_t n) {
             // Assumes n is at least 227, so that n - 12 stays at or behind 215 and the stretches
             // keep their order.
             return std::vector<Stretch>{{0, 5, false, "RANDOM"}, {5, 20, false, "0"},    {20, 100, true},
                                         {100, 118, false, "1"},  {118, 200, true},       {200, 215, false, "2"},
                                         {215, n - 12, true},     {n - 12, n, false, "3"}};
         }},
        {"the whole read as one segment between empty adapters",
         [](int32_t n) {
             // Flank pieces of zero length sit at both ends, and the segment spans the whole read.
             return std::vector<Stretch>{{0, 0, false, "0"}, {0, n, true}, {n, n, false, "1"}};
         }},
        {"empty flank pieces",
         [](int32_t n) {
             // Empty pieces lie at the start, at the end and at n / 2 between the two passed
             // halves.
             return std::vector<Stretch>{{0, 0, false, "RANDOM"},
                                         {0, n / 2, true},
                                         {n / 2, n / 2, false, "0"},
                                         {n / 2, n, true},
                                         {n, n, false, "RANDOM"}};
         }},
    };
    return layouts;
}

// Every read of simulated files, cut as split cuts it and shuffled, comes back base for base with
// its qualities, per-base tags (types included), read group and name.
TEST(StitchRecords, SegmentReadsAndTheirFlanksGiveTheReadBack)
{
    // A fixed seed makes each run shuffle the same way, so a failure can be reproduced.
    std::mt19937 random{3};
    for (const std::string options :
         {"--kinetics --per-base-tags", "--kinetics --kinetics-codec Frames --per-base-tags",
          "--no-qualities --kinetics"}) {
        const auto simulated = BAM::test::Simulate(options);
        const UndoTest::SegmentHeader segmentHeader = UndoTest::MakeSegmentHeader(simulated.header);
        for (const Layout& layout : Layouts()) {
            for (const BamRecord& read : simulated.records) {
                SCOPED_TRACE(options + ", " + layout.name + ", " + read.Raw().Name());
                const auto stretches = layout.cut(read.Raw().SequenceLength());
                std::vector<BamRecord> segments = UndoTest::CutIntoSegments(read, segmentHeader, stretches);
                // StitchRecords must find each segment's place from the records themselves, not
                // from their order in the input.
                std::shuffle(segments.begin(), segments.end(), random);

                std::unique_ptr<BamRecord> stitched = StitchRecords(std::move(segments), segmentHeader.header);
                const auto& raw = stitched->Raw();
                EXPECT_EQ(stitched->FetchBases(), read.FetchBases());
                EXPECT_EQ(stitched->FetchQualities(), read.FetchQualities());
                for (const std::string& tag : UndoTest::kPerBaseTags)
                    EXPECT_EQ(raw.TagValue(tag), read.Raw().TagValue(tag)) << tag;
                // Split's bookkeeping tags and the segment's query range are gone from the
                // stitched read.
                for (const char* tag : {"qs", "qe", "di", "dl", "dr", "ds"}) EXPECT_FALSE(raw.HasTag(tag)) << tag;
                const std::string readGroup = read.Raw().TagValue("RG").ToString();
                // The read group stays the SEGMENT id that the segment reads carry, which is
                // mapped from the source read's id.
                EXPECT_EQ(raw.TagValue("RG").ToString(), segmentHeader.segmentIds.at(readGroup));
                EXPECT_EQ(raw.TagValue("zm"), read.Raw().TagValue("zm"));

                // Given back its read group, the stitched read takes back the read's name.
                stitched->SetHeader(simulated.header);
                stitched->SetReadGroupId(readGroup);
                EXPECT_EQ(raw.Name(), read.Raw().Name());
            }
        }
    }
}

TEST(StitchRecords, OnlyTheFirstSegmentGivesItsLeftFlanks)
{
    const auto simulated = BAM::test::Simulate("--per-base-tags");
    const UndoTest::SegmentHeader header = UndoTest::MakeSegmentHeader(simulated.header);
    const BamRecord& read = simulated.records.front();
    const int32_t n = read.Raw().SequenceLength();
    // The piece between the segments is stored on both sides; only the right copy is used.
    const std::vector<Stretch> stretches{
        {0, 10, false}, {10, 50, true}, {50, 60, false}, {60, n - 5, true}, {n - 5, n, false}};
    const std::string bases = read.FetchBases();
    {
        const auto stitched = StitchRecords(UndoTest::CutIntoSegments(read, header, stretches), header.header);
        EXPECT_EQ(stitched->FetchBases(), bases);
    }
    // "di" of any integer type counts (a SAM round trip stores 0 in 8 bits); one that is no
    // integer, or none, stops the read.
    for (const AuxTagValue& di :
         {AuxTagValue{int8_t{0}}, AuxTagValue{uint8_t{0}}, AuxTagValue{int16_t{0}}, AuxTagValue{uint32_t{0}}}) {
        // The first segment gets number 0 and the last gets number 1, in several integer widths;
        // the bases must still come back whole.
        std::vector<BamRecord> segments = UndoTest::CutIntoSegments(read, header, stretches);
        segments.front().Raw().EditTag("di", di);
        segments.back().Raw().EditTag("di", AuxTagValue{uint8_t{1}});
        EXPECT_EQ(StitchRecords(std::move(segments), header.header)->FetchBases(), bases) << di.Index();
    }
    std::vector<BamRecord> segments = UndoTest::CutIntoSegments(read, header, stretches);
    const std::string name = segments.front().Raw().Name();
    // Without "di", the error names the full segment read name, not its strand key.
    segments.front().Raw().RemoveTag("di");
    try {
        (void)StitchRecords(std::move(segments), header.header);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string{e.what()},
                  "[vkbam] BAM record ERROR: segment read has no segment number (di)\n  read: " + name);
    }
}

TEST(StitchRecords, PayloadsWithoutPiecesAndMalformedSidesAndRanges)
{
    const auto simulated = BAM::test::Simulate("");
    const UndoTest::SegmentHeader header = UndoTest::MakeSegmentHeader(simulated.header);
    const BamRecord& read = simulated.records.front();
    const int32_t n = read.Raw().SequenceLength();
    // One segment, with a 10-base flank in front and a 4-base flank behind.
    const std::vector<Stretch> stretches{{0, 10, false}, {10, n - 4, true}, {n - 4, n, false}};
    const std::string name = UndoTest::CutIntoSegments(read, header, stretches).front().Raw().Name();

    // Only the first and only segment's payload is replaced, so each case tests just that payload.
    const auto withPayload = [&](const nlohmann::json& payload) {
        std::vector<BamRecord> segments = UndoTest::CutIntoSegments(read, header, stretches);
        segments.front().Raw().EditTag("ds", AuxTagValue{nlohmann::json::to_msgpack(payload)});
        return segments;
    };
    // Without its flank pieces the segment is not the read.
    for (const nlohmann::json& empty : {nlohmann::json(nullptr), nlohmann::json::object(),
                                        nlohmann::json{{"left", nullptr}, {"right", nlohmann::json::array()}}}) {
        try {
            (void)StitchRecords(withPayload(empty), header.header);
            ADD_FAILURE() << "no error: " << empty.dump();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string{e.what()},
                      "[vkbam] BAM record ERROR: the segment reads and flank pieces of a read do not tile it: it "
                      "starts at 10, not at 0\n  read: " +
                          std::string{StrandKey(name)})
                << empty.dump();
        }
    }
    try {
        (void)StitchRecords(withPayload(nlohmann::json{{"left", "ACGT"}}), header.header);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string{e.what()},
                  "[vkbam] BAM record ERROR: segment read's supplemental tag (ds) holds "
                  "\"left\" as JSON of type string, not a list of pieces\n  read: " +
                      name);
    }
    // A piece whose range claims more than its bases: an error, never a buffer sized from the range.
    nlohmann::json piece = UndoTest::PieceObject(read, {0, 10, false});
    // 2147483647 is the largest int32, while the piece's texts still hold only the 10 bases of
    // 0_10, so the range and the bases disagree.
    piece["qe"] = 2147483647;
    try {
        (void)StitchRecords(withPayload(nlohmann::json{{"left", {piece}}}), header.header);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(
            std::string{e.what()},
            "[vkbam] BAM record ERROR: query range 0_2147483647 does not match the read's 10 bases:\n  read: " + name);
    }
}

// Segment reads that do not give their read back whole, each base once and in order, stop it.
TEST(StitchRecords, PiecesThatDoNotTileTheirReadAreRefused)
{
    const auto simulated = BAM::test::Simulate("--per-base-tags --kinetics");
    const UndoTest::SegmentHeader header = UndoTest::MakeSegmentHeader(simulated.header);
    const BamRecord& read = simulated.records.front();
    const int32_t n = read.Raw().SequenceLength();
    // Segments 20_100, 118_200 and 215 to n-12 get numbers 0, 1 and 2. Each takes the non-passed
    // stretches next to it as flank pieces, so 100_118 and 200_215 are stored on both neighbours.
    const std::vector<Stretch> stretches{{0, 5, false, "RANDOM"}, {5, 20, false, "0"},    {20, 100, true},
                                         {100, 118, false, "1"},  {118, 200, true},       {200, 215, false, "2"},
                                         {215, n - 12, true},     {n - 12, n, false, "3"}};
    // Tiling errors name the strand key, while errors about one piece name the full segment read
    // name.
    const std::string key{StrandKey(UndoTest::CutIntoSegments(read, header, stretches).front().Raw().Name())};
    const std::string untiled =
        "[vkbam] BAM record ERROR: the segment reads and flank pieces of a read do not tile it: ";
    // Changes one side of the payload of segment `index`.
    const auto editSide = [&](std::vector<BamRecord>& segments, std::size_t index, const char* side,
                              const std::function<void(nlohmann::json&)>& edit) {
        BAM::RawBamRecord& raw = segments[index].Raw();
        // Decodes ds as MessagePack, lets the edit change one side in place, then stores the
        // payload back re-encoded.
        nlohmann::json payload = nlohmann::json::from_msgpack(raw.TagValue("ds").ToUInt8Array());
        edit(payload[side]);
        raw.EditTag("ds", AuxTagValue{nlohmann::json::to_msgpack(payload)});
    };
    struct Case
    {
        std::string what;
        std::function<void(std::vector<BamRecord>&)> damage;
        std::string message;
    };
    // Each case starts from a fresh cut. Removing segment 1 leaves 118_215 bare, because segment
    // 0's right flank ends at 118 and segment 2's left copy of 200_215 is not used.
    const std::vector<Case> cases{
        {"a middle segment missing", [](std::vector<BamRecord>& segments) { segments.erase(segments.begin() + 1); },
         untiled + "nothing covers 118_215\n  read: " + key},
        {"a segment twice", [](std::vector<BamRecord>& segments) { segments.push_back(segments[1]); },
         untiled + "the pieces 118_200 and 118_200 overlap\n  read: " + key},
        {"the last segment without its right flanks",
         [&](std::vector<BamRecord>& segments) {
             // Segment 2 is the last one, so emptying its right side drops the n-12 to n piece.
             editSide(segments, 2, "right", [](nlohmann::json& side) { side = nlohmann::json::array(); });
         },
         untiled + "no flank piece behind its last segment\n  read: " + key},
        {"the first segment without its leading piece",
         [&](std::vector<BamRecord>& segments) {
             // Dropping left[0], the 0_5 piece, leaves 5_20 as the first piece.
             editSide(segments, 0, "left", [](nlohmann::json& side) { side.erase(0); });
         },
         untiled + "it starts at 5, not at 0\n  read: " + key},
        {"a flank one base short at its start",
         [&](std::vector<BamRecord>& segments) {
             editSide(segments, 0, "right", [](nlohmann::json& side) {
                 // Every per-base value of the piece's first base dropped with it.
                 for (auto& [key, value] : side[0].items()) {
                     if (value.is_string() && key != "label") value = value.get<std::string>().substr(1);
                     if (value.is_array()) value.erase(0);
                 }
                 // The piece now starts at 101 with one base fewer in every per-base value, so its
                 // lengths still agree and 100_101 is left uncovered.
                 side[0]["qs"] = 101;
             });
         },
         untiled + "nothing covers 100_101\n  read: " + key},
        {"a flank one base long at its start",
         [&](std::vector<BamRecord>& segments) {
             editSide(segments, 0, "right", [](nlohmann::json& side) {
                 // Every per-base value of the piece's first base given twice.
                 for (auto& [key, value] : side[0].items()) {
                     if (value.is_string() && key != "label")
                         value = value.get<std::string>().substr(0, 1) + value.get<std::string>();
                     if (value.is_array()) value.insert(value.begin(), value.front());
                 }
                 // Starting at 99 with one extra base, the piece overlaps segment 0, which ends at
                 // 100.
                 side[0]["qs"] = 99;
             });
         },
         untiled + "the pieces 20_100 and 99_118 overlap\n  read: " + key},
        {"a flank moved far behind its read",
         [&](std::vector<BamRecord>& segments) {
             editSide(segments, 0, "right", [](nlohmann::json& side) {
                 // An 18-base range far away with its bases unchanged, so the lengths agree and
                 // 100_118 is reported as uncovered.
                 side[0]["qs"] = 1000000000;
                 side[0]["qe"] = 1000000018;
             });
         },
         untiled + "nothing covers 100_118\n  read: " + key},
        {"the segment numbers out of order",
         [](std::vector<BamRecord>& segments) {
             // In position order, the segment after number 0 now carries 2, and the message names
             // 1 as missing.
             segments[1].Raw().EditTag("di", AuxTagValue{int32_t{2}});
             segments[2].Raw().EditTag("di", AuxTagValue{int32_t{1}});
         },
         untiled + "segment number 1 is missing\n  read: " + key},
        {"two segments with one number",
         [](std::vector<BamRecord>& segments) { segments[2].Raw().EditTag("di", AuxTagValue{int32_t{1}}); },
         untiled + "segment number 1 comes twice\n  read: " + key},
        {"a flank whose quality text is one character",
         [&](std::vector<BamRecord>& segments) {
             // Segment 1's right piece 200_215 has 15 bases, so one quality character is refused,
             // and the error names segment 1's full name.
             editSide(segments, 1, "right", [](nlohmann::json& side) { side[0]["dq"] = "I"; });
         },
         "[vkbam] BAM record ERROR: per-base tag 'dq' holds 1 value against 15 bases:\n  read: " +
             UndoTest::CutIntoSegments(read, header, stretches)[1].Raw().Name()},
        {"a flank without the kinetics of its segment",
         [&](std::vector<BamRecord>& segments) {
             // Removing ip leaves the piece with 0 kinetics values for its 15 bases.
             editSide(segments, 1, "right", [](nlohmann::json& side) { side[0].erase("ip"); });
         },
         "[vkbam] BAM record ERROR: per-base tag 'ip' holds 0 values against 15 bases:\n  read: " +
             UndoTest::CutIntoSegments(read, header, stretches)[1].Raw().Name()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BamRecord> segments = UndoTest::CutIntoSegments(read, header, stretches);
        // Each case damages its own copy, so the cases cannot affect one another.
        c.damage(segments);
        try {
            (void)StitchRecords(std::move(segments), header.header);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string{e.what()}, c.message);
        }
    }
}

// A ZMW's strand may hold several reads (subreads); each begins at its segment number 0.
TEST(StitchRecords, ReadsOfAStrandAreTheRunsFromEachFirstSegment)
{
    const auto simulated = BAM::test::Simulate("--per-base-tags");
    const UndoTest::SegmentHeader header = UndoTest::MakeSegmentHeader(simulated.header);
    const BamRecord& read = simulated.records.front();
    const int32_t n = read.Raw().SequenceLength();
    // The first cut covers 0 to n/2+5 with two segments, numbered 0 and 1, starting at 10 and 70.
    std::vector<BamRecord> segments = UndoTest::CutIntoSegments(
        read, header, {{0, 10, false}, {10, 60, true}, {60, 70, false}, {70, n / 2, true}, {n / 2, n / 2 + 5, false}});
    // A second cut of n/2+5 to n gives one more segment numbered 0, which starts a second read of
    // the same strand.
    for (BamRecord& segment : UndoTest::CutIntoSegments(
             read, header, {{n / 2 + 5, n / 2 + 9, false}, {n / 2 + 9, n - 3, true}, {n - 3, n, false}}))
        segments.push_back(std::move(segment));
    // Reversed so that the second run comes first in the input.
    std::reverse(segments.begin(), segments.end());
    const auto reads = ReadsOfStrand(segments);
    ASSERT_EQ(reads.size(), 2U);
    ASSERT_EQ(reads[0].size(), 2U);
    EXPECT_EQ(reads[0][0].QueryStart(), 10);
    EXPECT_EQ(reads[0][1].QueryStart(), 70);
    ASSERT_EQ(reads[1].size(), 1U);
    EXPECT_EQ(reads[1][0].QueryStart(), n / 2 + 9);

    // Overlapping segment reads are one read's segment stored twice, or two splits merged.
    segments.push_back(segments.back());
    try {
        (void)ReadsOfStrand(segments);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string{e.what()}.find("overlap"), std::string::npos) << e.what();
        // The overlap error names the strand key.
        EXPECT_NE(std::string{e.what()}.find("\n  read: " + std::string{StrandKey(segments.front().Raw().Name())}),
                  std::string::npos)
            << e.what();
    }
}

TEST(StrandKey, IsTheNameUpToItsLastSlash)
{
    EXPECT_EQ(StrandKey("m/1/ccs/fwd/0_10"), "m/1/ccs/fwd");
    // Only the last slash counts, so "m/1/ccs" keeps "m/1".
    EXPECT_EQ(StrandKey("m/1/ccs"), "m/1");
    // A name without a slash is its own key, and so is the empty name.
    EXPECT_EQ(StrandKey("noslash"), "noslash");
    EXPECT_EQ(StrandKey(""), "");
}

}  // namespace
}  // namespace Veskor::Deconcat
