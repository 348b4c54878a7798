// Every row of the per-base tag table, through split's clip and flank payload and undo's stitch:
// the tags undo promises to give back must come back whole, any other must be gone. A row added to
// the table that one of the three does not handle as the table says fails here, and so does a row
// whose stitch column breaks that promise.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/record/ClippedCopy.h"
#include "bam/record/PerBaseTag.h"
#include "finder/Segment.h"
#include "src/tools/split/SegmentFlanks.h"
#include "src/tools/split/SplitChunkTask.h"
#include "src/tools/undo/StitchRecords.h"
#include "tests/bam/record/SimulatedRecords.h"
#include "tests/tools/undo/SegmentFixture.h"

namespace Veskor::Deconcat {
namespace {

using BAM::BamRecord;

// Two segments cut from the read as split cuts them: flank pieces in front, between and behind,
// in one list of pieces as the segment builder gives it.
std::vector<BamRecord> SplitAsSplitDoes(const BamRecord& read, const UndoTest::SegmentHeader& header)
{
    const int32_t n = read.Raw().SequenceLength();
    const std::vector<Segment> pieces{
        Segment::AdapterPiece(0, RightOpen(0, 10)),
        Segment{SegmentLabel::PASSED, RightOpen(10, n / 2)},
        Segment::AdapterPiece(1, RightOpen(n / 2, n / 2 + 12)),
        Segment{SegmentLabel::PASSED, RightOpen(n / 2 + 12, n - 10)},
        Segment::AdapterPiece(2, RightOpen(n - 10, n)),
    };
    Segment first = pieces[1];
    first.leftFlanks = {0, 1};
    first.rightFlanks = {2, 3};
    Segment second = pieces[3];
    second.leftFlanks = first.rightFlanks;
    second.rightFlanks = {4, 5};

    BAM::PieceCutter cutter{read};
    FlankPayloadWriter payload;
    const int32_t offset = QueryOffset(read);
    std::vector<BamRecord> segmentReads;
    int32_t number = 0;
    for (const Segment* segment : {&first, &second}) {
        payload.Left(PiecesIn(pieces, segment->leftFlanks), cutter, offset);
        BamRecord segmentRead = cutter.Cut(offset + segment->interval.lower(), offset + segment->interval.upper());
        payload.Right(PiecesIn(pieces, segment->rightFlanks), cutter, offset);
        BAM::RawBamRecord& raw = segmentRead.Raw();
        raw.AddTag("di", BAM::AuxTagValue{number++});
        raw.AddTag("dl", BAM::AuxTagValue{int32_t{0}});
        raw.AddTag("dr", BAM::AuxTagValue{int32_t{1}});
        raw.AddTag("ds", BAM::AuxTagValue{payload.Take()});
        segmentRead.SetHeader(header.header);
        segmentRead.SetReadGroupId(header.segmentIds.at(read.Raw().TagValue("RG").ToString()));
        segmentReads.push_back(std::move(segmentRead));
    }
    return segmentReads;
}

TEST(PerBaseTagTable, EveryTagComesThroughClipPayloadAndStitchAsItsRowSays)
{
    for (const std::string options : {"--per-base-tags --kinetics --base-modifications --pulse-tags",
                                      "--per-base-tags --kinetics --kinetics-codec Frames --base-modifications "
                                      "--pulse-tags"}) {
        auto simulated = BAM::test::Simulate(options);
        const UndoTest::SegmentHeader header = UndoTest::MakeSegmentHeader(simulated.header);
        for (BamRecord& read : simulated.records) {
            SCOPED_TRACE(options + ", " + read.Raw().Name());
            // The older one-capital modification tags, which the simulator does not write.
            read.Raw().AddTag("Mm", read.Raw().TagValue("MM"));
            read.Raw().AddTag("Ml", read.Raw().TagValue("ML"));

            const std::unique_ptr<BamRecord> stitched = StitchRecords(SplitAsSplitDoes(read, header), header.header);
            EXPECT_EQ(stitched->FetchBases(), read.FetchBases());
            for (const BAM::PerBaseTag& tag : BAM::kPerBaseTags) {
                const std::string name{tag.name};
                ASSERT_TRUE(read.Raw().HasTag(name)) << "the read lacks " << name;
                const bool promised = std::find(UndoTest::kPerBaseTags.begin(), UndoTest::kPerBaseTags.end(), name) !=
                                      UndoTest::kPerBaseTags.end();
                if (promised) {
                    EXPECT_EQ(stitched->Raw().TagValue(name), read.Raw().TagValue(name)) << name;
                } else {
                    EXPECT_FALSE(stitched->Raw().HasTag(name)) << name;
                }
            }
        }
    }
}

// Kinetics come back with the element type and values they were stored with, whatever codec the
// read group names (or none, which reads 8-bit codes): the codec tells how to read a value, not
// how a piece stores it.
TEST(PerBaseTagTable, KineticsComeBackAsStoredUnderEveryReadGroupCodec)
{
    struct Codec
    {
        std::string name;  // empty: the read group names none
        BAM::FrameCodec kind;
    };
    const std::vector<Codec> codecs{
        {"", BAM::FrameCodec::V1}, {"Frames", BAM::FrameCodec::RAW}, {"CodecV2/3/5", BAM::FrameCodec::V2}};
    for (const std::string stored : {"CodecV1", "Frames"}) {
        const auto simulated = BAM::test::Simulate("--kinetics --kinetics-codec " + stored);
        for (const Codec& codec : codecs) {
            BAM::BamHeader input = simulated.header.DeepCopy();
            std::vector<BAM::ReadGroupRecord> readGroups = input.ReadGroups();
            for (BAM::ReadGroupRecord& readGroup : readGroups) {
                if (codec.name.empty()) {
                    readGroup.SetFeatureTag(BAM::BaseFeature::IPD, "");
                    readGroup.SetFeatureTag(BAM::BaseFeature::PULSE_WIDTH, "");
                }
                const std::string encoder = codec.kind == BAM::FrameCodec::V2 ? codec.name : "CodecV1";
                readGroup.SetIpdCodec(codec.kind, encoder);
                readGroup.SetPulseWidthCodec(codec.kind, encoder);
            }
            input.SetReadGroups(readGroups);
            const UndoTest::SegmentHeader header = UndoTest::MakeSegmentHeader(input);
            for (const BamRecord& simulatedRead : simulated.records) {
                SCOPED_TRACE(stored + " stored under " + (codec.name.empty() ? "no codec" : codec.name) + ", " +
                             simulatedRead.Raw().Name());
                const BamRecord read{BAM::RawBamRecord{simulatedRead.Raw()}, input};
                const std::unique_ptr<BamRecord> stitched =
                    StitchRecords(SplitAsSplitDoes(read, header), header.header);
                for (const char* tag : {"ip", "pw", "fi", "fp", "ri", "rp"})
                    EXPECT_EQ(stitched->Raw().TagValue(tag), read.Raw().TagValue(tag)) << tag;
            }
        }
    }
}

}  // namespace
}  // namespace Veskor::Deconcat
