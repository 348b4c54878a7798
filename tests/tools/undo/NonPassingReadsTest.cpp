#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/header/ReadGroupId.h"
#include "bam/io/IndexedBamWriter.h"
#include "bam/io/VkiRawData.h"
#include "src/tools/undo/NonPassingReads.h"
#include "tests/bam/record/SimulatedRecords.h"
#include "tests/support/TempDir.h"
#include "tests/tools/undo/SegmentFixture.h"

namespace Veskor::Deconcat {
namespace {

using BAM::BamRecord;

// Which segment reads the non-passing reads of a file leave to their copies: movie "ma" holds both
// strands of a ZMW in one read group, movie "mb" each strand in a read group of its own. The
// non-passing reads are the forward strand of ZMW 0 and both strands of ZMW 1 of "ma", and the
// forward strand of ZMW 0 of "mb"; all are CCS reads, cut from 0.
TEST(NonPassingReads, CoverTheSegmentReadsOfTheirReadGroupZmwStrandAndRange)
{
    const auto shared = BAM::test::Simulate("--movie ma --strands-in-one-read-group");
    const auto own = BAM::test::Simulate("--movie mb");
    const UndoTest::SegmentHeader header =
        UndoTest::MakeSegmentHeader(UndoTest::JoinedHeader(shared.header, own.header));
    // Simulated records alternate forward and reverse, ZMW by ZMW.
    const TestSupport::TempDir folder;
    const std::string name = folder.File("x.non_passing.bam");
    {
        BAM::IndexedBamWriter writer{name, header.header};
        for (const BamRecord* read : {&shared.records[0], &shared.records[2], &shared.records[3], &own.records[0]})
            writer.Write(UndoTest::NonPassingCopy(*read, header));
        writer.Close();
    }
    const NonPassingReads reads{name, BAM::VkiRawData{name + ".vki"}, BAM::ReaderThreads{0}};

    const auto number = [&header](const BamRecord& read) {
        return BAM::ReadGroupIdNumber(header.segmentIds.at(read.Raw().TagValue("RG").ToString()));
    };
    const int32_t ma = number(shared.records[0]);
    const int32_t mbForward = number(own.records[0]);
    const int32_t mbReverse = number(own.records[1]);
    ASSERT_NE(mbForward, mbReverse);
    const int32_t ma0 = shared.records[0].Raw().SequenceLength();
    const int32_t ma1 = shared.records[3].Raw().SequenceLength();
    const int32_t mb0 = own.records[0].Raw().SequenceLength();
    const auto F = NameStrand::FORWARD;
    const auto R = NameStrand::REVERSE;
    const auto O = NameStrand::OTHER;
    struct Case
    {
        int32_t readGroup;
        NameStrand strand;
        int32_t zmw;
        int32_t start;
        int32_t end;
        bool covered;
        bool coveredByIndexRow;  // the strand unknown
    };
    const std::vector<Case> cases{
        {ma, F, 0, 0, ma0, true, false},  // a read group of both strands: the index cannot tell them
        {ma, F, 0, 10, 20, true, false},
        {ma, F, 0, 0, 0, true, false},
        {ma, F, 0, ma0 - 1, ma0 + 1, false, false},
        {ma, R, 0, 0, ma0, false, false},  // the passing strand of a ZMW whose other strand failed
        {ma, O, 0, 0, ma0, false, false},
        {ma, F, 1, 0, ma1, true, false},
        {ma, R, 1, 0, ma1, true, false},
        {ma, F, 2, 0, 10, false, false},
        {mbForward, F, 0, 0, mb0, true, true},
        {mbForward, F, 0, 5, mb0, true, true},
        {mbForward, F, 0, 0, mb0 + 1, false, false},
        {mbForward, R, 0, 0, mb0, false, true},  // an index row has the strand of its read group
        {mbReverse, R, 0, 0, mb0, false, false},
        {mbForward, F, 1, 0, 10, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("read group " + std::to_string(c.readGroup) + ", strand " +
                     std::to_string(static_cast<int>(c.strand)) + ", ZMW " + std::to_string(c.zmw) + ", " +
                     std::to_string(c.start) + "_" + std::to_string(c.end));
        EXPECT_EQ(reads.Covers(c.readGroup, c.zmw, c.strand, c.start, c.end), c.covered);
        EXPECT_EQ(reads.CoversIndexRow(c.readGroup, c.zmw, c.start, c.end), c.coveredByIndexRow);
    }
}

}  // namespace
}  // namespace Veskor::Deconcat
