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

struct Layout
{
    std::string name;
    std::function<std::vector<Stretch>(int32_t)> cut;
};

const std::vector<Layout>& Layouts()
{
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
             return std::vector<Stretch>{{0, 5, false, "RANDOM"}, {5, 20, false, "0"}, {20, 100, true},
                                         {100, 118, false, "1"},  {118, 200, true},    {200, 215, false, "2"},
                                         {215, n, true}};
         }},
        {"the whole read as one segment",
         [](int32_t n) {
             return std::vector<Stretch>{{0, n, true}};
         }},
        {"empty flank pieces",
         [](int32_t n) {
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
                std::shuffle(segments.begin(), segments.end(), random);

                std::unique_ptr<BamRecord> stitched = StitchRecords(std::move(segments), segmentHeader.header);
                const auto& raw = stitched->Raw();
                EXPECT_EQ(stitched->FetchBases(), read.FetchBases());
                EXPECT_EQ(stitched->FetchQualities(), read.FetchQualities());
                for (const std::string& tag : UndoTest::kPerBaseTags)
                    EXPECT_EQ(raw.TagValue(tag), read.Raw().TagValue(tag)) << tag;
                for (const char* tag : {"qs", "qe", "di", "dl", "dr", "ds"}) EXPECT_FALSE(raw.HasTag(tag)) << tag;
                const std::string readGroup = read.Raw().TagValue("RG").ToString();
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
    const std::vector<Stretch> stretches{{0, 10, false}, {10, 50, true}, {50, 60, false}, {60, n, true}};
    const std::string bases = read.FetchBases();
    {
        const auto stitched = StitchRecords(UndoTest::CutIntoSegments(read, header, stretches), header.header);
        EXPECT_EQ(stitched->FetchBases(), bases);
    }
    // A "di" of 0 stored as another integer kind is not the first segment: its left flank is lost.
    std::vector<BamRecord> segments = UndoTest::CutIntoSegments(read, header, stretches);
    segments.front().Raw().EditTag("di", AuxTagValue{int8_t{0}});
    const auto stitched = StitchRecords(std::move(segments), header.header);
    EXPECT_EQ(stitched->FetchBases(), bases.substr(10));
}

TEST(StitchRecords, PayloadsWithoutPiecesAndMalformedSidesAndRanges)
{
    const auto simulated = BAM::test::Simulate("");
    const UndoTest::SegmentHeader header = UndoTest::MakeSegmentHeader(simulated.header);
    const BamRecord& read = simulated.records.front();
    const int32_t n = read.Raw().SequenceLength();
    const std::vector<Stretch> stretches{{0, 10, false}, {10, n, true}};
    const std::string name = UndoTest::CutIntoSegments(read, header, stretches).front().Raw().Name();

    const auto withPayload = [&](const nlohmann::json& payload) {
        std::vector<BamRecord> segments = UndoTest::CutIntoSegments(read, header, stretches);
        segments.front().Raw().EditTag("ds", AuxTagValue{nlohmann::json::to_msgpack(payload)});
        return segments;
    };
    for (const nlohmann::json& empty : {nlohmann::json(nullptr), nlohmann::json::object(),
                                        nlohmann::json{{"left", nullptr}, {"right", nlohmann::json::array()}}}) {
        EXPECT_EQ(StitchRecords(withPayload(empty), header.header)->FetchBases(), read.FetchBases().substr(10))
            << empty.dump();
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
    piece["qe"] = 2147483647;
    try {
        (void)StitchRecords(withPayload(nlohmann::json{{"left", {piece}}}), header.header);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string{e.what()},
                  "[vkbam] BAM record ERROR: query range 0_2147483647 of '" + name + "' does not match its 10 bases");
    }
}

TEST(StrandKey, IsTheNameUpToItsLastSlash)
{
    EXPECT_EQ(StrandKey("m/1/ccs/fwd/0_10"), "m/1/ccs/fwd");
    EXPECT_EQ(StrandKey("m/1/ccs"), "m/1");
    EXPECT_EQ(StrandKey("noslash"), "noslash");
    EXPECT_EQ(StrandKey(""), "");
}

}  // namespace
}  // namespace Veskor::Deconcat
