// The indexes of what split and undo really write: every row, followed by its file offset, leads
// a BAM reader to the row's own record (the one at the row's place in the file), with the row's
// hole number and query range.
#include <htslib/bgzf.h>
#include <htslib/sam.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "bam/io/VkiRawData.h"
#include "tests/support/Command.h"
#include "tests/support/Htslib.h"
#include "tests/support/Simulation.h"

namespace Veskor::BAM {
namespace {

using TestSupport::BamRecordPtr;

std::string RecordText(const bam1_t& record)
{
    std::string text{reinterpret_cast<const char*>(&record.core), sizeof(record.core)};
    text.append(reinterpret_cast<const char*>(record.data), static_cast<std::size_t>(record.l_data));
    return text;
}

// The query range a record's name gives ("/start_end" last), else its "qs" and "qe" tags, if any.
std::optional<std::pair<std::int32_t, std::int32_t>> QueryRange(const bam1_t& record)
{
    static const std::regex range{R"(/(\d+)_(\d+)$)"};
    std::smatch match;
    const std::string name = bam_get_qname(&record);
    if (std::regex_search(name, match, range)) return std::pair{std::stoi(match[1]), std::stoi(match[2])};
    const std::uint8_t* start = bam_aux_get(&record, "qs");
    const std::uint8_t* end = bam_aux_get(&record, "qe");
    if (start == nullptr || end == nullptr) return std::nullopt;
    return std::pair{static_cast<std::int32_t>(bam_aux2i(start)), static_cast<std::int32_t>(bam_aux2i(end))};
}

// Counts in `ranges` the rows whose query range was checked.
void ExpectRowsLeadToTheirRecords(const std::string& bam, std::size_t& ranges)
{
    SCOPED_TRACE(bam);
    const VkiRawData index{bam + ".vki"};
    const BasicData& rows = index.basicData;
    const TestSupport::BamContents contents = TestSupport::ReadBam(bam);
    ASSERT_EQ(index.numReads, contents.records.size());
    ASSERT_GT(index.numReads, 0U);

    const TestSupport::HtsFilePtr in{hts_open(bam.c_str(), "r")};
    ASSERT_TRUE(in);
    const TestSupport::SamHeaderPtr header{sam_hdr_read(in.get())};
    const BamRecordPtr record = TestSupport::MakeBamRecord();
    for (std::size_t i = 0; i < index.numReads; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        ASSERT_EQ(bgzf_seek(in->fp.bgzf, static_cast<std::int64_t>(rows.fileOffset[i]), SEEK_SET), 0);
        ASSERT_GE(sam_read1(in.get(), header.get(), record.get()), 0);
        EXPECT_TRUE(RecordText(*record) == RecordText(*contents.records[i]));
        const std::uint8_t* zm = bam_aux_get(record.get(), "zm");
        ASSERT_NE(zm, nullptr);
        EXPECT_EQ(bam_aux2i(zm), rows.holeNumber[i]);
        if (const auto range = QueryRange(*record)) {
            EXPECT_EQ(rows.qStart[i], range->first);
            EXPECT_EQ(rows.qEnd[i], range->second);
            ++ranges;
        }
    }
}

// Reads of several blocks each (kinetics, per-base tags), failed ones for the non-passing file,
// and both strands of a read, for undo's stitching by strand.
TEST(IndexedOutputsTest, EveryRowOfSplitAndUndoOutputsLeadsToItsRecord)
{
    for (const std::string options :
         {"--seed 11 --reads 40 --adapters 4 --kinetics --per-base-tags --drop-internal-fraction 0.2 "
          "--random-fraction 0.1 --substitution-rate 0.005",
          "--seed 12 --reads 30 --adapters 3 --by-strand --insert-min-len 100 --insert-max-len 300 "
          "--drop-internal-fraction 0.3"}) {
        SCOPED_TRACE(options);
        const TestSupport::SplitReads split{options};
        const std::string segments = split.Segments();
        const std::string nonPassing = split.SegmentsFolder().File("seg.non_passing.bam");
        const std::string undone = split.SegmentsFolder().File("undone.bam");
        const auto undo = TestSupport::RunCommand({TestSupport::BinPath("tarno"), "undo", segments, undone});
        ASSERT_EQ(undo.exitCode, 0) << undo.err;
        // Segment reads are named by their range.
        std::size_t ranges = 0;
        ExpectRowsLeadToTheirRecords(segments, ranges);
        EXPECT_EQ(ranges, VkiRawData{segments + ".vki"}.numReads);
        ExpectRowsLeadToTheirRecords(nonPassing, ranges);
        ExpectRowsLeadToTheirRecords(undone, ranges);
    }
}

}  // namespace
}  // namespace Veskor::BAM
