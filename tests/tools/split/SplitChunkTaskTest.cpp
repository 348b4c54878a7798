#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bam/io/BamReader.h"
#include "finder/KmerDeconcatAlgorithm.h"
#include "src/tools/split/DeconcatBamWriter.h"
#include "src/tools/split/SplitChunkTask.h"
#include "tests/support/TempDir.h"
#include "tests/tools/split/SamRecords.h"

namespace Veskor::Deconcat {
namespace {

// Deterministic pseudo-random bases.
std::string Bases(std::size_t length, uint32_t seed)
{
    std::string bases(length, 'A');
    for (char& base : bases) {
        seed = seed * 1103515245U + 12345U;
        base = "ACGT"[(seed >> 16) & 3];
    }
    return bases;
}

const std::string kAdapter0 = "ATCTCTCTCAACAACAACGG";
const std::string kAdapter1 = "TGGATCAGGCTTAGCCGTAA";

class SplitChunkTaskTest : public ::testing::Test
{
protected:
    SplitChunkTaskTest() : finder_{settings_}
    {
        adapters_.emplace_back("a0", kAdapter0, 0);
        adapters_.emplace_back("a1", kAdapter1, 1);
    }

    // junk, adapter 0, an insert, adapter 1, junk: one passed segment, [30, 330).
    static std::string ArrayRead() { return Bases(10, 1) + kAdapter0 + Bases(300, 2) + kAdapter1 + Bases(12, 3); }

    BAM::BamRecord Read(const std::string& name, const std::string& bases, const std::string& tags,
                        const std::string& readGroup = Sam::CcsId())
    {
        return Sam::RecordFromSam(header_, name + "\t4\t*\t0\t255\t*\t*\t0\t0\t" + (bases.empty() ? "*" : bases) +
                                               "\t*\tRG:Z:" + readGroup + tags);
    }

    DeconcatResult Run(std::vector<BAM::BamRecord> chunk)
    {
        const SplitChunkTask task{settings_, finder_, adapters_};
        return task(std::move(chunk));
    }

    BAM::BamHeader header_{Sam::HeaderText()};
    SplitSettings settings_;
    KmerDeconcatAlgorithm finder_;
    std::vector<Adapter> adapters_;
};

TEST_F(SplitChunkTaskTest, AnArrayGivesItsSegmentReadWithTagsRowAndCounts)
{
    DeconcatResult result = Run({Read("mv/7/ccs", ArrayRead(), "\tzm:i:7\trq:f:0.999")});
    ASSERT_EQ(result.records.size(), 1U);
    const BAM::BamRecord& segment = result.records[0];
    EXPECT_EQ(segment.Raw().SequenceLength(), 300);
    EXPECT_EQ(segment.FetchBases(), Bases(300, 2));
    for (const auto& [tag, value] :
         std::vector<std::pair<std::string, int32_t>>{{"qs", 30}, {"qe", 330}, {"di", 0}, {"dl", 0}, {"dr", 1}}) {
        const BAM::AuxTagValue stored = segment.Raw().TagValue(tag);
        ASSERT_NE(stored.GetIf<int32_t>(), nullptr) << tag << " is not a 32-bit integer";
        EXPECT_EQ(*stored.GetIf<int32_t>(), value) << tag;
    }
    const auto payload = nlohmann::json::from_msgpack(segment.Raw().TagValue("ds").ToUInt8Array());
    EXPECT_EQ(payload["left"][1]["seq"], kAdapter0);
    EXPECT_EQ(payload["right"][0]["seq"], kAdapter1);
    EXPECT_FALSE(IsNonPassing(segment));

    ASSERT_EQ(result.readLengths.size(), 1U);
    const ReadLengthRow& row = result.readLengths[0];
    EXPECT_EQ((std::vector<int32_t>{row.zmw, row.original_read_length, row.m_read_length, row.concatenation_factor}),
              (std::vector<int32_t>{7, 362, 300, 1}));

    const SplitStatistics& counts = result.statistics;
    EXPECT_EQ(counts.numAdapters, 2);
    EXPECT_EQ(counts.numReads, 1);
    EXPECT_EQ(counts.numSegments, 1);
    EXPECT_EQ(counts.numFullArrays, 1);
    EXPECT_EQ(counts.segmentLengthSum, 300);
    EXPECT_EQ((counts.ligationCounts.at({0, 1})), 1);
    EXPECT_EQ(counts.ligationCounts.count({1, 0}), 0U);
}

// A subread's query range starts at its "qs": the segment is cut where its adapters are.
TEST_F(SplitChunkTaskTest, ASubreadIsCutAtItsReadPositions)
{
    DeconcatResult result =
        Run({Read("mv/8/1000_1362", ArrayRead(), "\tzm:i:8\trq:f:0.999\tqs:i:1000\tqe:i:1362", Sam::SubreadId())});
    ASSERT_EQ(result.records.size(), 1U);
    EXPECT_EQ(result.records[0].FetchBases(), Bases(300, 2));
    EXPECT_EQ(result.records[0].Raw().TagValue("qs").ToInt32(), 1030);
    EXPECT_EQ(result.records[0].Raw().TagValue("qe").ToInt32(), 1330);
    const auto payload = nlohmann::json::from_msgpack(result.records[0].Raw().TagValue("ds").ToUInt8Array());
    EXPECT_EQ(payload["right"][0]["qs"], 1330);
    EXPECT_EQ(payload["right"][0]["seq"], kAdapter1);
}

TEST_F(SplitChunkTaskTest, ReadsWithoutSegmentsPassThroughWholeAsNonPassing)
{
    for (const std::string& bases : {std::string{}, std::string{"A"}, Bases(500, 9)}) {
        DeconcatResult result = Run({Read("mv/9/ccs", bases, "\tzm:i:9\trq:f:0.999")});
        ASSERT_EQ(result.records.size(), 1U) << bases.size();
        EXPECT_TRUE(IsNonPassing(result.records[0])) << bases.size();
        EXPECT_EQ(result.records[0].FetchBases(), bases);
        EXPECT_TRUE(result.readLengths.empty());
        EXPECT_EQ(result.statistics.numReads, 1);
        EXPECT_EQ(result.statistics.numSegments, 0);
    }
}

TEST_F(SplitChunkTaskTest, ReadsNotAboveTheMinimumQualityAreDropped)
{
    settings_.minReadQuality = 0.5;
    DeconcatResult result = Run({Read("mv/1/ccs", ArrayRead(), "\tzm:i:1\trq:f:0.5"),
                                 Read("mv/2/ccs", ArrayRead(), "\tzm:i:2\trq:f:0.5001"),
                                 Read("mv/3/ccs", ArrayRead(), "\tzm:i:3\trq:f:-1")});
    ASSERT_EQ(result.records.size(), 1U);
    EXPECT_EQ(result.records[0].HoleNumber(), 2);
    EXPECT_EQ(result.statistics.numReads, 1);
}

// Tags a read already holds keep their values: only absent ones are added.
TEST_F(SplitChunkTaskTest, PresentTagsAreKept)
{
    DeconcatResult result = Run({Read("mv/4/ccs", ArrayRead(), "\tzm:i:4\trq:f:0.999\tdi:i:7"),
                                 Read("mv/5/ccs", Bases(100, 4), "\tzm:i:5\trq:f:0.999\tdi:i:7")});
    ASSERT_EQ(result.records.size(), 2U);
    for (const BAM::BamRecord& record : result.records) EXPECT_EQ(record.Raw().TagValue("di").ToInt32(), 7);
    EXPECT_TRUE(result.records[0].Raw().HasTag("dl"));
    EXPECT_FALSE(IsNonPassing(result.records[1]));
}

TEST_F(SplitChunkTaskTest, AReadWithoutAFloatQualityFailsTheTask)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Bam record missing the read quality tag (rq): 'mv/6/ccs'"},
        {"\trq:i:1", "Bam record read quality tag (rq) is not a float: 'mv/6/ccs'"},
    };
    for (const auto& [tags, message] : cases) {
        std::vector<BAM::BamRecord> chunk;
        chunk.push_back(Read("mv/5/ccs", ArrayRead(), "\tzm:i:5\trq:f:0.999"));
        chunk.push_back(Read("mv/6/ccs", ArrayRead(), "\tzm:i:6" + tags));
        EXPECT_THAT([&] { Run(std::move(chunk)); }, ::testing::ThrowsMessage<std::runtime_error>(message));
    }
}

TEST(SplitStatisticsTest, AddingSumsEverythingButTheAdapterCount)
{
    SplitStatistics total = StatisticsPrototype(3);
    SplitStatistics part;
    part.numAdapters = 99;
    part.numReads = 2;
    part.segmentLengthSum = 1000;
    part.ligationCounts[{0, 2}] = 4;
    part.ligationCounts[{5, 6}] = 1;
    AddStatistics(total, part);
    AddStatistics(total, part);
    EXPECT_EQ(total.numAdapters, 3);
    EXPECT_EQ(total.numReads, 4);
    EXPECT_EQ(total.segmentLengthSum, 2000);
    EXPECT_EQ((total.ligationCounts.at({0, 2})), 8);
    EXPECT_EQ((total.ligationCounts.at({5, 6})), 2);
    EXPECT_EQ(total.ligationCounts.size(), 10U);
}

// Routing by "di" as a 32-bit integer, the SEGMENT read group of each record, and a clear error
// for a record without a read group.
TEST(SplitResultWriterTest, RecordsGoWhereTheirSegmentIndexSends)
{
    const BAM::BamHeader input{Sam::HeaderText()};
    BAM::BamHeader output = input.DeepCopy();
    std::vector<BAM::ReadGroupRecord> groups = output.ReadGroups();
    for (auto& group : groups) group.ConvertToSegment();
    output.SetReadGroups(groups);
    const std::string segmentId = BAM::ReadGroupIdOf("mv", "SEGMENT");

    // SAM text would store small numbers in 8 bits: "di" is added with its type here.
    const auto record = [&](const std::string& hole, const std::string& tags, BAM::AuxTagValue di) {
        BAM::BamRecord r =
            Sam::RecordFromSam(input, "mv/" + hole + "/ccs\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\tzm:i:" + hole + tags);
        r.Raw().AddTag("di", di);
        return r;
    };
    const std::string rg = "\tRG:Z:" + Sam::CcsId();
    const TestSupport::TempDir dir;
    std::ostringstream rows;
    {
        DeconcatBamWriter writers{dir.File("main.bam"), dir.File("np.bam"), output};
        SplitResultWriter writer{output, writers, rows, nullptr, StatisticsPrototype(2)};
        DeconcatResult result;
        result.records.push_back(record("1", rg + "\tqs:i:0\tqe:i:4", int32_t{0}));
        result.records.push_back(record("2", rg, int32_t{-1}));
        // -1 stored in 8 bits is another kind of value: not the non-passing mark.
        result.records.push_back(record("3", rg + "\tqs:i:0\tqe:i:4", int8_t{-1}));
        result.readLengths.push_back({1, 4, 4, 1});
        result.statistics.numReads = 3;
        result.statistics.ligationCounts[{0, 1}] = 2;
        const WrittenCount written = writer.Write(result);
        EXPECT_EQ(written.reads, 2);
        EXPECT_EQ(written.bases, 8);
        EXPECT_EQ(rows.str(), "1,4,4,1\n");
        // The writer sums the statistics of the results it wrote.
        EXPECT_EQ(writer.Statistics().numReads, 3);
        EXPECT_EQ((writer.Statistics().ligationCounts.at({0, 1})), 2);
        EXPECT_EQ(writer.Statistics().numAdapters, 2);

        DeconcatResult orphan;
        orphan.records.push_back(record("4", "", int32_t{0}));
        EXPECT_THAT([&] { writer.Write(orphan); },
                    ::testing::ThrowsMessage<std::runtime_error>(::testing::HasSubstr("'mv/4/ccs'")));
        writers.main.Close();
        writers.nonPassing.Close();
    }
    std::vector<std::string> mainNames;
    for (const BAM::BamRecord& r : BAM::BamReader{dir.File("main.bam")}) {
        mainNames.push_back(r.Raw().Name());
        EXPECT_EQ(r.Raw().TagValue("RG").ToString(), segmentId);
    }
    EXPECT_EQ(mainNames, (std::vector<std::string>{"mv/1/ccs/0_4", "mv/3/ccs/0_4"}));
    std::vector<std::string> nonPassing;
    for (const BAM::BamRecord& r : BAM::BamReader{dir.File("np.bam")}) nonPassing.push_back(r.Raw().Name());
    ASSERT_EQ(nonPassing.size(), 1U);
    EXPECT_EQ(nonPassing[0].rfind("mv/2/ccs/", 0), 0U);
}

// Rows are written on the writer thread: the cause of a failed write is taken there, where the
// write failed, for the runner to report when it closes the file.
TEST(SplitResultWriterTest, AFailedRowWriteKeepsItsCause)
{
    const BAM::BamHeader header{Sam::HeaderText()};
    const TestSupport::TempDir dir;
    DeconcatBamWriter writers{dir.File("main.bam"), dir.File("np.bam"), header};
    std::ofstream rows{"/dev/full"};
    ASSERT_TRUE(rows);
    SplitResultWriter writer{header, writers, rows};
    DeconcatResult result;
    result.readLengths.assign(100000, ReadLengthRow{1, 2, 3, 4});
    writer.Write(result);
    EXPECT_FALSE(rows);
    EXPECT_EQ(writer.RowsError(), ENOSPC);
    writers.main.Close();
    writers.nonPassing.Close();
}

}  // namespace
}  // namespace Veskor::Deconcat
