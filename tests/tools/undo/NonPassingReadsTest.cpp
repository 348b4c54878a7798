#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bam/header/ReadGroupId.h"
#include "bam/io/IndexedBamWriter.h"
#include "bam/io/VkiRawData.h"
#include "core/runfiles/PinnedInput.h"
#include "src/tools/undo/NonPassingReads.h"
#include "src/tools/undo/NonPassingStream.h"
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
    // Simulated records alternate forward and reverse, ZMW by ZMW; the file comes in ZMW order.
    const TestSupport::TempDir folder;
    const std::string name = folder.File("x.non_passing.bam");
    {
        BAM::IndexedBamWriter writer{name, header.header, {.compression = 1, .index = 1}};
        for (const BamRecord* read : {&shared.records[0], &own.records[0], &shared.records[2], &shared.records[3]})
            writer.Write(UndoTest::NonPassingCopy(*read, header));
        writer.Close();
    }
    const Utility::PinnedInput file{name};
    const Utility::PinnedInput index{name + ".vki"};
    const NonPassingReads reads{file, BAM::VkiRawData{index}, BAM::ReaderThreads{0}};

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
    // Read in step, one ZMW at a time in ascending order, the reads of each ZMW cover the same.
    NonPassingStream stream{file, index, BAM::ReaderThreads{0}};
    for (const int32_t zmw : {0, 1, 2}) {
        stream.Of(zmw);
        stream.Keep();
        // A kept ZMW is asked again as the run fills its group.
        const NonPassingStream::Zmw& inStep = stream.Of(zmw);
        EXPECT_EQ(inStep.inFile, zmw < 2);
        for (const Case& c : cases) {
            if (c.zmw != zmw) continue;
            SCOPED_TRACE("read group " + std::to_string(c.readGroup) + ", strand " +
                         std::to_string(static_cast<int>(c.strand)) + ", ZMW " + std::to_string(c.zmw) + ", " +
                         std::to_string(c.start) + "_" + std::to_string(c.end));
            for (const NonPassingReads* r : {&reads, &inStep.reads}) {
                EXPECT_EQ(r->Covers(c.readGroup, c.zmw, c.strand, c.start, c.end), c.covered);
                EXPECT_EQ(r->CoversIndexRow(c.readGroup, c.zmw, c.start, c.end), c.coveredByIndexRow);
            }
        }
    }
    EXPECT_EQ(stream.Finish(), 2U);

    // A ZMW asked for again once the file was read past it, not kept: never an empty answer,
    // which would stitch the segment reads of a copied read.
    NonPassingStream again{file, index, BAM::ReaderThreads{0}};
    again.Of(0);
    again.Of(1);
    EXPECT_THROW(again.Of(0), std::logic_error);
    again.Keep();
    EXPECT_TRUE(again.Of(1).inFile);
    again.Of(2);
    EXPECT_THROW(again.Of(0), std::logic_error);
}

// A non-passing file that lost records, holds a read twice or whose record moved to another ZMW
// fails in step as it fails read ahead, with the same message: the ZMWs its index lists are left
// to its copies.
TEST(NonPassingReads, AFileThatLostRecordsFailsInStepAsAhead)
{
    const auto simulated = BAM::test::Simulate("--movie ma");
    const UndoTest::SegmentHeader header = UndoTest::MakeSegmentHeader(simulated.header);
    const TestSupport::TempDir folder;
    const auto write = [&](const std::string& name, const std::vector<std::size_t>& reads, bool moveThird = false) {
        BAM::IndexedBamWriter writer{name, header.header, {.compression = 1, .index = 1}};
        for (const std::size_t i : reads) {
            BamRecord copy = UndoTest::NonPassingCopy(simulated.records.at(i), header);
            if (i == 2 && moveThird) copy.Raw().EditTag("zm", BAM::AuxTagValue{copy.HoleNumber() + 1});
            writer.Write(copy);
        }
        writer.Close();
    };
    const std::string full = folder.File("full.non_passing.bam");
    write(full, {0, 1, 2, 3, 4});
    const std::string cut = folder.File("cut.non_passing.bam");
    write(cut, {0, 1, 2});
    std::filesystem::copy_file(full + ".vki", cut + ".vki", std::filesystem::copy_options::overwrite_existing);
    const std::string twice = folder.File("twice.non_passing.bam");
    write(twice, {0, 1, 1, 2});
    // As many records as the index lists, but the third moved to the next ZMW.
    const std::string moved = folder.File("moved.non_passing.bam");
    write(moved, {0, 1, 2, 3, 4}, true);
    std::filesystem::copy_file(full + ".vki", moved + ".vki", std::filesystem::copy_options::overwrite_existing);

    // Rows count from 0, as in every other index error.
    const auto differs = [](const std::string& at, const std::string& name) {
        return "index does not match BAM file: the non-passing input differs from its index at row " + at +
               " (the index lists 5 rows):\n  file: " + name + "\n";
    };
    const std::pair<std::string, std::string> cases[] = {
        {cut, differs("3", cut)},
        {twice, "non-passing input holds reads"},
        {moved, differs("2", moved)},
    };
    for (const auto& [name, expected] : cases) {
        const Utility::PinnedInput file{name};
        const Utility::PinnedInput index{name + ".vki"};
        std::string ahead = "no error";
        try {
            NonPassingReads{file, BAM::VkiRawData{index}, BAM::ReaderThreads{0}};
        } catch (const std::runtime_error& error) {
            ahead = error.what();
        }
        EXPECT_THAT(ahead, ::testing::StartsWith(expected));
        for (const int32_t zmw : {0, 1, 2, 3}) {
            SCOPED_TRACE(name + ", asked up to ZMW " + std::to_string(zmw));
            std::string inStep = "no error";
            try {
                NonPassingStream stream{file, index, BAM::ReaderThreads{0}};
                for (int32_t asked = 0; asked <= zmw; ++asked) stream.Of(asked);
                stream.Finish();
            } catch (const std::runtime_error& error) {
                inStep = error.what();
            }
            EXPECT_EQ(inStep, ahead);
        }
    }
}

}  // namespace
}  // namespace Veskor::Deconcat
