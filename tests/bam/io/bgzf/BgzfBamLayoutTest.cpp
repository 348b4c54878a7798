// The writer against the BAM files htslib's own BGZF writer makes today (level 1, threads, the
// header ending its block): the same uncompressed stream must give the same bytes and the same
// block bounds, and each record's reported offset must lead a BAM reader to that record.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bam/io/BgzfWriter.h"
#include "tests/bam/io/bgzf/BgzfFiles.h"
#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/Htslib.h"
#include "tests/support/Simulation.h"
#include "tests/support/TempDir.h"

namespace Veskor::BAM {
namespace {

using TestSupport::BamRecordPtr;
using TestSupport::HtsFilePtr;

// Writes the header and records as the indexed BAM writer has htslib do it.
void WriteWithHtslib(const std::string& path, const sam_hdr_t* header, const std::vector<const bam1_t*>& records)
{
    HtsFilePtr file{hts_open(path.c_str(), "wb1")};
    ASSERT_TRUE(file);
    ASSERT_EQ(hts_set_threads(file.get(), 4), 0);
    ASSERT_EQ(sam_hdr_write(file.get(), header), 0);
    ASSERT_EQ(bgzf_flush(file->fp.bgzf), 0);
    for (const bam1_t* record : records) ASSERT_GT(sam_write1(file.get(), header, record), 0);
    ASSERT_EQ(hts_close(file.release()), 0);
}

std::size_t StreamSize(const bam1_t& record)
{
    return 4 + 32 + static_cast<std::size_t>(record.l_data) - record.core.l_extranul;
}

// Writes htslib's uncompressed stream again through the writer: the header ends its block,
// then one record at a time. Returns the records' reported offsets.
std::vector<std::uint64_t> WriteWithTarno(const std::string& path, const std::string& stream,
                                          const std::vector<const bam1_t*>& records)
{
    std::size_t recordBytes = 0;
    for (const bam1_t* record : records) recordBytes += StreamSize(*record);
    std::vector<std::uint64_t> offsets;
    const test::Descriptor out{path, O_WRONLY | O_CREAT | O_TRUNC};
    BgzfWriter writer{out.Fd(), path, 4, [&](std::uint64_t offset) { offsets.push_back(offset); }};
    std::size_t at = stream.size() - recordBytes;
    writer.Write(stream.substr(0, at));
    writer.EndBlock();
    for (const bam1_t* record : records) {
        writer.WriteRecord(stream.substr(at, StreamSize(*record)));
        at += StreamSize(*record);
    }
    writer.Close();
    return offsets;
}

std::vector<std::uint32_t> BlockLengths(const std::string& path)
{
    const std::string file = TestSupport::ReadFile(path);
    std::vector<std::uint32_t> lengths;
    for (const test::Member& member : test::Members(file)) lengths.push_back(member.length);
    return lengths;
}

TEST(BgzfBamLayoutTest, SameStreamGivesHtslibsBlocks)
{
    // Reads with kinetics and per-base tags make records of several blocks; short reads
    // without tags make many records per block.
    const TestSupport::SimulatedReads large{"--seed 3 --reads 6 --kinetics --per-base-tags"};
    const TestSupport::SimulatedReads small{
        "--seed 4 --reads 300 --adapters 2 --insert-min-len 50 --insert-max-len 400"};
    const TestSupport::BamContents largeBam = TestSupport::ReadBam(large.Bam());
    const TestSupport::BamContents smallBam = TestSupport::ReadBam(small.Bam());
    std::vector<const bam1_t*> records;
    for (std::size_t i = 0; i < smallBam.records.size(); ++i) {
        records.push_back(smallBam.records[i].get());
        if (i % 50 == 0 && i / 50 < largeBam.records.size()) records.push_back(largeBam.records[i / 50].get());
    }

    const TestSupport::TempDir dir;
    WriteWithHtslib(dir.File("htslib.bam"), smallBam.header.get(), records);
    const std::string stream = test::Decompress(dir.File("htslib.bam"));
    const std::vector<std::uint64_t> offsets = WriteWithTarno(dir.File("tarno.bam"), stream, records);

    EXPECT_TRUE(test::Decompress(dir.File("tarno.bam")) == stream);
    const std::vector<std::uint32_t> lengths = BlockLengths(dir.File("htslib.bam"));
    EXPECT_GT(lengths.size(), 20U);
    EXPECT_EQ(BlockLengths(dir.File("tarno.bam")), lengths);

    HtsFilePtr in{hts_open(dir.File("tarno.bam").c_str(), "r")};
    ASSERT_TRUE(in);
    TestSupport::SamHeaderPtr header{sam_hdr_read(in.get())};
    ASSERT_EQ(offsets.size(), records.size());
    const BamRecordPtr read = TestSupport::MakeBamRecord();
    for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(bgzf_seek(in->fp.bgzf, static_cast<std::int64_t>(offsets[i]), SEEK_SET), 0);
        ASSERT_GE(sam_read1(in.get(), header.get(), read.get()), 0) << "record " << i;
        EXPECT_STREQ(bam_get_qname(read.get()), bam_get_qname(records[i])) << "record " << i;
    }
    EXPECT_EQ(TestSupport::RunCommand({"samtools", "quickcheck", "-u", dir.File("tarno.bam")}).exitCode, 0);
}

// A BAM file of a header alone, as a run that keeps no read writes it.
TEST(BgzfBamLayoutTest, HeaderOnlyBamPassesSamtoolsQuickcheck)
{
    const TestSupport::SimulatedReads reads{"--seed 5 --reads 1"};
    const TestSupport::BamContents bam = TestSupport::ReadBam(reads.Bam());
    const TestSupport::TempDir dir;
    WriteWithHtslib(dir.File("htslib.bam"), bam.header.get(), {});
    WriteWithTarno(dir.File("tarno.bam"), test::Decompress(dir.File("htslib.bam")), {});
    EXPECT_EQ(TestSupport::RunCommand({"samtools", "quickcheck", "-u", dir.File("tarno.bam")}).exitCode, 0);
    EXPECT_EQ(TestSupport::ReadBam(dir.File("tarno.bam")).records.size(), 0U);
    EXPECT_EQ(BlockLengths(dir.File("tarno.bam")), BlockLengths(dir.File("htslib.bam")));
}

}  // namespace
}  // namespace Veskor::BAM
