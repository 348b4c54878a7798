#include "bam/io/IndexedBamWriter.h"

#include <htslib/bgzf.h>
#include <htslib/sam.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "bam/io/BamReader.h"
#include "bam/io/IndexExceptions.h"
#include "bam/io/VkiRawData.h"
#include "bam/io/VkiRecordRow.h"
#include "tests/bam/io/IndexedFixtures.h"
#include "tests/bam/io/TestBam.h"
#include "tests/bam/io/TestFiles.h"
#include "tests/support/Files.h"
#include "tests/support/Threads.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARNO_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARNO_TEST_SANITIZED 1
#endif
#if TARNO_TEST_SANITIZED
#include <sanitizer/allocator_interface.h>
#endif

namespace Veskor::BAM {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

void ExpectOffsetsFindTheirRecords(const std::string& bam)
{
    const VkiRawData index{bam + ".vki"};
    const std::vector<std::string> names = test::RecordNames(bam);
    ASSERT_EQ(index.numReads, names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(test::NameAtOffset(bam, index.basicData.fileOffset[i]), names[i]) << "row " << i;
    }
}

std::int32_t RgNumber(const std::string& id)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::stoul(id, nullptr, 16)));
}

class IndexedBamWriterTest : public test::TempDirTest
{
protected:
    // Copies every record of `in` to `out` through the writer.
    void Copy(const std::string& in, const std::string& out, WriterThreads threads = test::kWriterThreads)
    {
        BamReader reader{in};
        IndexedBamWriter writer{out, reader.Header().DeepCopy(), threads};
        for (const BamRecord& record : reader) writer.Write(record);
        writer.Close();
    }

    void ExpectNoScratchFiles(const std::string& bam)
    {
        EXPECT_FALSE(fs::exists(fs::symlink_status(bam + ".gzi")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(bam + ".vki.build")));
    }
};

// Lengths around and far beyond a BGZF block (64 KiB), so records span several blocks.
TEST_F(IndexedBamWriterTest, CopyKeepsEveryRecordAndEachRowLeadsToItsRecord)
{
    std::vector<std::string> lines;
    const std::vector<std::size_t> lengths{100, 70000, 10, 16000, 30000, 1, 120000, 500, 40000, 7};
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        lines.push_back(test::SubreadLine(static_cast<int>(1000 + i), lengths[i], i));
    }
    test::WriteBam(Path("in.bam"), test::TestHeaderText(), lines);
    Copy(Path("in.bam"), Path("out.bam"));

    EXPECT_EQ(test::RecordBytes(Path("out.bam")), test::RecordBytes(Path("in.bam")));
    ExpectNoScratchFiles(Path("out.bam"));
    ExpectOffsetsFindTheirRecords(Path("out.bam"));

    const VkiRawData index{Path("out.bam.vki")};
    EXPECT_EQ(index.sections, BASIC);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        EXPECT_EQ(index.basicData.rgId[i], RgNumber(test::SubreadGroupId()));
        EXPECT_EQ(index.basicData.holeNumber[i], static_cast<int>(1000 + i));
        EXPECT_EQ(index.basicData.qStart[i], 0);
        EXPECT_EQ(index.basicData.qEnd[i], static_cast<int>(lengths[i]));
        EXPECT_EQ(index.basicData.readQual[i], 0.875F);
        EXPECT_EQ(index.basicData.ctxt_flag[i], 3);
    }
}

TEST_F(IndexedBamWriterTest, OutputBytesDoNotDependOnTheThreadCount)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back(test::SubreadLine(i, 3000 + i * 100, i));
    test::WriteBam(Path("in.bam"), test::TestHeaderText(), lines);
    Copy(Path("in.bam"), Path("one.bam"), {.compression = 1, .index = 1});
    Copy(Path("in.bam"), Path("eight.bam"), {.compression = 8, .index = 4});
    EXPECT_EQ(TestSupport::ReadFile(Path("one.bam")), TestSupport::ReadFile(Path("eight.bam")));
    EXPECT_EQ(TestSupport::ReadFile(Path("one.bam.vki")), TestSupport::ReadFile(Path("eight.bam.vki")));
}

// The run shape decides every thread count: a writer adds no threads of its own beyond those it
// is given (one more per compression thread asked for).
TEST_F(IndexedBamWriterTest, CompressesOnTheThreadsItIsGiven)
{
    test::WriteBam(Path("in.bam"), test::TestHeaderText(), {});
    BamReader reader{Path("in.bam")};
    const auto threadsWhileOpen = [&](std::size_t compression) {
        // Threads of an earlier writer may still be listed, or gone, whatever this one starts.
        const std::set<pid_t> before = TestSupport::ThreadIds();
        IndexedBamWriter writer{Path("out.bam"), reader.Header(), {.compression = compression, .index = 1}};
        const auto started = static_cast<int>(
            std::ranges::count_if(TestSupport::ThreadIds(), [&](pid_t thread) { return !before.contains(thread); }));
        writer.Close();
        return started;
    };
    const int one = threadsWhileOpen(1);
    EXPECT_GE(one, 1);
    EXPECT_EQ(threadsWhileOpen(2), one + 1);
    EXPECT_EQ(threadsWhileOpen(6), one + 5);
}

TEST_F(IndexedBamWriterTest, WriterWithoutRecordsLeavesHeaderOnlyBamAndEmptyIndex)
{
    test::WriteBam(Path("in.bam"), test::TestHeaderText(), {});
    {
        BamReader reader{Path("in.bam")};
        IndexedBamWriter writer{Path("out.bam"), reader.Header(), test::kWriterThreads};
        // Written under a temporary name until complete.
        EXPECT_FALSE(fs::exists(Path("out.bam")));
        writer.Close();
    }
    const TestSupport::BgzfPtr bam{bgzf_open(Path("out.bam").c_str(), "r")};
    ASSERT_NE(bam, nullptr);
    EXPECT_EQ(bgzf_check_EOF(bam.get()), 1);
    EXPECT_TRUE(test::RecordNames(Path("out.bam")).empty());

    EXPECT_EQ(test::Decompress(Path("out.bam.vki")).size(), kVkiHeaderSize);
    const VkiRawData index{Path("out.bam.vki")};
    EXPECT_EQ(index.numReads, 0U);
    EXPECT_EQ(index.sections, BASIC);
    ExpectNoScratchFiles(Path("out.bam"));
}

// A writer dropped without Close is the failure path: what stood at the targets before stays
// as it was, and nothing the writer created is left.
TEST_F(IndexedBamWriterTest, DestructorWithoutCloseLeavesTheTargetsAsTheyWere)
{
    test::WriteBam(Path("in.bam"), test::TestHeaderText(), {test::SubreadLine(1, 10, 1), test::SubreadLine(2, 20, 2)});
    TestSupport::WriteFile(Path("old.bam"), "an older file");
    fs::permissions(Path("old.bam"), fs::perms::owner_read);
    for (const char* name : {"new.bam", "old.bam"}) {
        BamReader reader{Path("in.bam")};
        IndexedBamWriter writer{Path(name), reader.Header(), test::kWriterThreads};
        for (const BamRecord& record : reader) writer.Write(record);
    }
    EXPECT_EQ(TestSupport::ReadFile(Path("old.bam")), "an older file");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator{dir_}) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"in.bam", "old.bam"}));
}

// Outputs that are no regular files are never replaced: a directory or a device node where the
// BAM file or its index would go is refused before anything is written, and stays.
TEST_F(IndexedBamWriterTest, DirectoriesAndDevicesAreRefusedAndKept)
{
    test::WriteBam(Path("in.bam"), test::TestHeaderText(), {test::SubreadLine(1, 10, 1)});
    const BamHeader header = BamReader{Path("in.bam")}.Header();
    fs::create_directory(Path("dir.bam"));
    fs::create_directory(Path("idx.bam.vki"));
    TestSupport::MakeSpecialFile(Path("dev.bam"));
    fs::create_symlink(Path("dev.bam"), Path("link.bam"));
    for (const char* name : {"dir.bam", "dev.bam", "idx.bam", "link.bam"}) {
        EXPECT_THAT([&] { IndexedBamWriter writer(Path(name), header, test::kWriterThreads); },
                    ThrowsMessage<IndexedBamWriterException>(HasSubstr("output exists and is not a regular file")))
            << name;
    }
    EXPECT_TRUE(fs::is_directory(Path("dir.bam")));
    EXPECT_TRUE(fs::is_directory(Path("idx.bam.vki")));
    EXPECT_TRUE(fs::is_character_file(Path("dev.bam")) || fs::is_fifo(Path("dev.bam")));
    EXPECT_TRUE(fs::is_symlink(Path("link.bam")));
    EXPECT_EQ(std::distance(fs::directory_iterator{dir_}, fs::directory_iterator{}), 5);
}

// A symbolic link at the output name or its index's name is replaced, as mv does: what it
// points to keeps its bytes.
TEST_F(IndexedBamWriterTest, ALinkAsOutputIsReplacedNotWrittenThrough)
{
    test::WriteBam(Path("in.bam"), test::TestHeaderText(), {test::SubreadLine(1, 10, 1)});
    fs::create_directory(Path("real"));
    TestSupport::WriteFile(Path("real/out.bam"), "old");
    TestSupport::WriteFile(Path("real/out.bam.vki"), "old index");
    fs::create_symlink(Path("real/out.bam"), Path("out.bam"));
    fs::create_symlink(Path("real/out.bam.vki"), Path("out.bam.vki"));
    Copy(Path("in.bam"), Path("out.bam"));
    EXPECT_FALSE(fs::is_symlink(Path("out.bam")));
    EXPECT_FALSE(fs::is_symlink(Path("out.bam.vki")));
    EXPECT_EQ(TestSupport::ReadFile(Path("real/out.bam")), "old");
    EXPECT_EQ(TestSupport::ReadFile(Path("real/out.bam.vki")), "old index");
    EXPECT_EQ(test::RecordBytes(Path("out.bam")), test::RecordBytes(Path("in.bam")));
    ExpectOffsetsFindTheirRecords(Path("out.bam"));
}

// Mapped records on a header with two four-letter references: the first record starts right
// after the header (12 + text + 13 + 13 bytes), and a CIGAR too long for the record (kept in a
// "CG" tag in the file) must not shift the offset of the record after it.
TEST_F(IndexedBamWriterTest, MappedRecordsAndLongCigarKeepOffsetsExact)
{
    std::string longCigar;
    for (int i = 0; i < 35000; ++i) longCigar += "1=1X";
    const std::string rg = "\tRG:Z:" + test::SubreadGroupId();
    const std::vector<std::string> lines{
        "movie1/1/0_70000\t0\tchr1\t101\t60\t" + longCigar + "\t*\t0\t0\t" + test::Bases(70000, 3) + "\t*" + rg +
            "\tzm:i:1",
        "movie1/2/0_15\t16\tchr2\t11\t33\t2S5=2I3=1D2X1S\t*\t0\t0\t" + test::Bases(15, 4) + "\t*" + rg + "\tzm:i:2",
        "movie1/3/0_8\t4\t*\t0\t255\t*\t*\t0\t0\tACGTACGT\t*" + rg + "\tzm:i:3\tbc:B:S,3,5\tbq:i:40",
        "movie1/4/0_8\t4\t*\t0\t255\t*\t*\t0\t0\tACGTACGT\t*" + rg + "\tzm:i:4\tbc:B:S,3,5"};
    test::WriteBam(Path("in.bam"), test::TestHeaderText("@SQ\tSN:chr1\tLN:1000000\n@SQ\tSN:chr2\tLN:5000\n"), lines);
    Copy(Path("in.bam"), Path("out.bam"));
    ExpectOffsetsFindTheirRecords(Path("out.bam"));
    EXPECT_EQ(test::RecordBytes(Path("out.bam")), test::RecordBytes(Path("in.bam")));

    const VkiRawData index{Path("out.bam.vki")};
    EXPECT_EQ(index.sections, MAPPED | BARCODE);
    const MappedData& mapped = index.mappedData;
    EXPECT_EQ(mapped.tId, (std::vector<std::int32_t>{0, 1, -1, -1}));
    EXPECT_EQ(mapped.tStart, (std::vector<std::uint32_t>{100, 10, 0xffffffffU, 0xffffffffU}));
    EXPECT_EQ(mapped.tEnd, (std::vector<std::uint32_t>{70100, 21, 0xffffffffU, 0xffffffffU}));
    EXPECT_EQ(mapped.revStrand, (std::vector<std::uint8_t>{0, 1, 0, 0}));
    EXPECT_EQ(mapped.nM, (std::vector<std::uint32_t>{35000, 8, 0, 0}));
    EXPECT_EQ(mapped.nMM, (std::vector<std::uint32_t>{35000, 2, 0, 0}));
    EXPECT_EQ(mapped.mapQV, (std::vector<std::uint8_t>{60, 33, 255, 255}));
    EXPECT_EQ(mapped.nInsOps, (std::vector<std::uint32_t>{0, 1, 0, 0}));
    EXPECT_EQ(mapped.nDelOps, (std::vector<std::uint32_t>{0, 1, 0, 0}));
    // Reverse strand: the soft clips swap ends.
    EXPECT_EQ(mapped.aStart[1], 1U);
    EXPECT_EQ(mapped.aEnd[1], 13U);
    EXPECT_EQ(index.barcodeData.bc_forward, (std::vector<std::int16_t>{-1, -1, 3, -1}));
    EXPECT_EQ(index.barcodeData.bc_reverse, (std::vector<std::int16_t>{-1, -1, 5, -1}));
    EXPECT_EQ(index.barcodeData.bc_qual, (std::vector<std::int8_t>{-1, -1, 40, -1}));
}

// The header goes out as htslib writes the header's SAM text (the comments last, written from
// where the header keeps them), and the offsets behind it stay exact.
TEST_F(IndexedBamWriterTest, HeaderIsTheSamTextAsHtslibWritesItWithItsComments)
{
    const std::string comments =
        "@CO\tfirst\n@CO\t" + std::string(100000, 'c') + "\n@CO\twith\ttab and  blanks \n@CO\tlast\n";
    const std::string rg = "\tRG:Z:" + test::SubreadGroupId();
    const std::vector<std::string> lines{
        "movie1/1/0_8\t0\tchr2\t11\t60\t8=\t*\t0\t0\tACGTACGT\t*" + rg + "\tzm:i:1",
        test::SubreadLine(2, 70000, 2),
        "movie1/3/0_8\t0\tchr1\t101\t60\t8=\t*\t0\t0\tACGTACGT\t*" + rg + "\tzm:i:3",
    };
    test::WriteBam(
        Path("in.bam"),
        test::TestHeaderText("@SQ\tSN:chr1\tLN:1000000\n@SQ\tSN:chr2\tLN:5000\n@PG\tID:p\tPN:p\n" + comments), lines);
    Copy(Path("in.bam"), Path("out.bam"));

    const std::string text = BamReader{Path("in.bam")}.Header().ToSam();
    ASSERT_NE(text.find(comments), std::string::npos);
    test::WriteBam(Path("expected.bam"), text, {});
    const std::string expected = test::Decompress(Path("expected.bam"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(test::Decompress(Path("out.bam")).substr(0, expected.size()), expected);
    EXPECT_EQ(test::RecordBytes(Path("out.bam")), test::RecordBytes(Path("in.bam")));
    ExpectOffsetsFindTheirRecords(Path("out.bam"));
}

// Records moved without their bins being updated, and an unplaced one with a zero bin: the file
// must hold the bins of the stretches they cover (4680 for unplaced), and the caller's records
// too.
TEST_F(IndexedBamWriterTest, StaleBinsAreBroughtUpToDate)
{
    const std::string rg = "\tRG:Z:" + test::SubreadGroupId();
    const std::string mapped =
        "\t0\tchr1\t11\t60\t2S5=2I3=1D2X1S\t*\t0\t0\t" + test::Bases(15, 4) + "\t*" + rg + "\tzm:i:1";
    test::WriteBam(Path("in.bam"), test::TestHeaderText("@SQ\tSN:chr1\tLN:1000000\n"),
                   {"movie1/1/0_15" + mapped, "movie1/3/0_15" + mapped,
                    "movie1/2/0_8\t4\t*\t0\t255\t*\t*\t0\t0\tACGTACGT\t*" + rg + "\tzm:i:2"});
    BamReader reader{Path("in.bam")};
    BamRecord inside;
    BamRecord across;
    BamRecord unplaced;
    ASSERT_TRUE(reader.GetNext(inside));
    ASSERT_TRUE(reader.GetNext(across));
    ASSERT_TRUE(reader.GetNext(unplaced));
    ASSERT_EQ(inside.Raw().HtslibRecord()->core.bin, 4681);
    // The 11 reference bases from 40000 lie in the third 16 kb bin of the finest level; those
    // from 16380 cross into the second one, so only the first 128 kb bin holds them all.
    inside.Raw().SetPosition(40000);
    across.Raw().SetPosition(16380);
    unplaced.Raw().HtslibRecord()->core.bin = 0;
    {
        IndexedBamWriter writer{Path("out.bam"), reader.Header(), test::kWriterThreads};
        writer.Write(inside);
        writer.Write(across);
        writer.Write(unplaced);
        writer.Close();
    }
    const std::vector<std::uint16_t> expected{4683, 585, 4680};
    EXPECT_EQ(expected[1], hts_reg2bin(16380, 16380 + 11, 14, 5));
    EXPECT_EQ(inside.Raw().HtslibRecord()->core.bin, expected[0]);
    EXPECT_EQ(across.Raw().HtslibRecord()->core.bin, expected[1]);
    EXPECT_EQ(unplaced.Raw().HtslibRecord()->core.bin, expected[2]);
    std::vector<std::uint16_t> bins;
    test::ForEachRecord(Path("out.bam"), [&](const bam1_t& record) { bins.push_back(record.core.bin); });
    EXPECT_EQ(bins, expected);
}

TEST_F(IndexedBamWriterTest, RowsFollowEachRecordsOwnReadGroupAndType)
{
    const std::vector<std::string> lines{
        // No "zm", "rq" or "cx": zeros, though the name holds a hole number.
        "movie1/77/5_15\t4\t*\t0\t255\t*\t*\t0\t0\tACGTACGTAC\t*\tRG:Z:" + test::SubreadGroupId(),
        // CCS: the whole sequence, whatever "qs" and "qe" say.
        "movie1/78/ccs\t4\t*\t0\t255\t*\t*\t0\t0\tACGTAC\t*\tRG:Z:" + test::CcsGroupId() +
            "\tzm:i:78\tqs:i:10\tqe:i:20\trq:f:0.5",
        // No read group: the id is made from the movie and the type the name implies.
        "movie1/79/0_4\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\tzm:i:79"};
    test::WriteBam(Path("in.bam"), test::TestHeaderText(), lines);
    Copy(Path("in.bam"), Path("out.bam"));
    const VkiRawData index{Path("out.bam.vki")};
    const BasicData& basic = index.basicData;
    EXPECT_EQ(basic.rgId[0], RgNumber(test::SubreadGroupId()));
    EXPECT_EQ(basic.rgId[1], RgNumber(test::CcsGroupId()));
    EXPECT_EQ(basic.holeNumber, (std::vector<std::int32_t>{0, 78, 79}));
    EXPECT_EQ(basic.qStart, (std::vector<std::int32_t>{5, 0, 0}));
    EXPECT_EQ(basic.qEnd, (std::vector<std::int32_t>{15, 6, 4}));
    EXPECT_EQ(basic.readQual, (std::vector<float>{0.0F, 0.5F, 0.0F}));
    EXPECT_EQ(basic.ctxt_flag, (std::vector<std::uint8_t>{0, 0, 0}));
    BamReader reader{Path("in.bam")};
    BamRecord third;
    for (int i = 0; i < 3; ++i) reader.GetNext(third);
    EXPECT_EQ(basic.rgId[2], RgNumber(ReadGroupIdOf("movie1", RecordTypeName(third.Type()))));
}

TEST_F(IndexedBamWriterTest, RefusedRecordLeavesNeitherRecordNorRow)
{
    // The third record names a read group that the header lacks.
    test::WriteBam(Path("in.bam"), test::TestHeaderText(),
                   {test::SubreadLine(1, 10, 1), test::SubreadLine(2, 20, 2),
                    "movie1/3/0_4\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\tRG:Z:0badf00d\tzm:i:3"});
    BamReader reader{Path("in.bam")};
    BamRecord first;
    BamRecord second;
    BamRecord stranger;
    ASSERT_TRUE(reader.GetNext(first));
    ASSERT_TRUE(reader.GetNext(second));
    ASSERT_TRUE(reader.GetNext(stranger));
    BamRecord longName = first;
    longName.Raw().SetName(std::string(300, 'n'));
    {
        IndexedBamWriter writer{Path("out.bam"), reader.Header(), test::kWriterThreads};
        writer.Write(first);
        EXPECT_THAT([&] { writer.Write(longName); },
                    ThrowsMessage<IndexedBamWriterException>(HasSubstr(
                        "[vkbam] indexed BAM writer ERROR: could not write record:\n  file: " + Path("out.bam"))));
        EXPECT_THAT([&] { writer.Write(stranger); },
                    ThrowsMessage<std::runtime_error>("[vkbam] BAM header ERROR: read group ID not found: 0badf00d"));
        writer.Write(second.Raw());
        writer.Close();
        EXPECT_THROW(writer.Write(first), IndexedBamWriterException);
    }
    EXPECT_EQ(test::RecordNames(Path("out.bam")), (std::vector<std::string>{"movie1/1/0_10", "movie1/2/0_20"}));
    ExpectOffsetsFindTheirRecords(Path("out.bam"));
}

TEST_F(IndexedBamWriterTest, UnwritableLocationFailsAndLeavesNothing)
{
    test::WriteBam(Path("in.bam"), test::TestHeaderText(), {});
    const BamHeader header = BamReader{Path("in.bam")}.Header();
    const std::string missingDir = Path("no/such/dir/out.bam");
    EXPECT_THAT([&] { IndexedBamWriter writer(missingDir, header, test::kWriterThreads); },
                ThrowsMessage<IndexedBamWriterException>(
                    "[vkbam] indexed BAM writer ERROR: could not open file for writing:\n  file: " + missingDir +
                    "\n  reason: No such file or directory"));
    const std::string underFile = Path("in.bam/out.bam");
    EXPECT_THAT([&] { IndexedBamWriter writer(underFile, header, test::kWriterThreads); },
                ThrowsMessage<IndexedBamWriterException>(HasSubstr("reason: Not a directory")));
    EXPECT_EQ(std::distance(fs::directory_iterator{dir_}, fs::directory_iterator{}), 1);
}

TEST_F(IndexedBamWriterTest, StaleScratchFilesAndLinksAreReplacedWithoutTouchingTheirTargets)
{
    test::WriteBam(Path("in.bam"), test::TestHeaderText(),
                   {test::SubreadLine(1, 70000, 1), test::SubreadLine(2, 20, 2)});
    TestSupport::WriteFile(Path("victim"), "keep me");
    fs::create_symlink(Path("victim"), Path("out.bam.gzi"));
    fs::create_symlink(Path("victim"), Path("out.bam.vki.build"));
    TestSupport::WriteFile(Path("other.bam.gzi"), "stale block index");
    Copy(Path("in.bam"), Path("out.bam"));
    Copy(Path("in.bam"), Path("other.bam"));
    EXPECT_EQ(TestSupport::ReadFile(Path("victim")), "keep me");
    // Scratch files have names of their own: what stands under the old names is not touched.
    EXPECT_TRUE(fs::is_symlink(Path("out.bam.gzi")));
    EXPECT_EQ(TestSupport::ReadFile(Path("other.bam.gzi")), "stale block index");
    for (const char* bam : {"out.bam", "other.bam"}) ExpectOffsetsFindTheirRecords(Path(bam));
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator{dir_}) {
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
        ++entries;
    }
    EXPECT_EQ(entries, 9U);
}

TEST_F(IndexedBamWriterTest, FailedCloseIsReportedAndRemovesScratchFiles)
{
    test::WriteBam(Path("in.bam"), test::TestHeaderText(), {test::SubreadLine(1, 10, 1)});
    BamReader reader{Path("in.bam")};
    IndexedBamWriter writer{Path("out.bam"), reader.Header(), test::kWriterThreads};
    for (const BamRecord& record : reader) writer.Write(record);
    // The index cannot be moved where a directory came to stand meanwhile.
    fs::create_directory(Path("out.bam.vki"));
    EXPECT_THAT([&] { writer.Close(); },
                ThrowsMessage<std::runtime_error>(HasSubstr("could not move a finished output into place")));
    EXPECT_TRUE(fs::is_directory(Path("out.bam.vki")));
    EXPECT_FALSE(fs::exists(Path("out.bam")));
}

// A disk that fills up, as a file-size limit of 64 KiB in this process (a child's): writes fail
// with EFBIG.
void LimitFileSize()
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Bytes of heap in use, as this build's allocator counts them.
std::int64_t HeapInUse()
{
#if TARNO_TEST_SANITIZED
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<std::int64_t>(::mallinfo2().uordblks);
#endif
}

// Records that fill many BGZF blocks, far more than the file-size limit lets through.
void WriteLargeInput(const std::string& bam)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 20; ++i) lines.push_back(test::SubreadLine(i, 20000, i));
    test::WriteBam(bam, test::TestHeaderText(), lines);
}

// The error must reach the caller with the system's reason, and no output may be left.
TEST_F(IndexedBamWriterTest, FullDiskIsReportedWithItsReason)
{
    WriteLargeInput(Path("in.bam"));
    // The child ends without exit handlers: htslib's compression thread loses the 32 bytes it held
    // when its write fails, which the leak checker would report.
    EXPECT_EXIT(
        {
            LimitFileSize();
            try {
                Copy(Path("in.bam"), Path("out.bam"));
            } catch (const IndexedBamWriterException& e) {
                std::cerr << e.what() << std::endl;
                std::_Exit(1);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1),
        "\\[vkbam\\] indexed BAM writer ERROR: could not [a-z ]+:\n  file: .*out.bam\n  reason: File too large");
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator{dir_}) {
        EXPECT_EQ(entry.path().filename(), "in.bam");
        ++entries;
    }
    EXPECT_EQ(entries, 1U);
}

// htslib keeps a stream whose close fails to write, some 130 KB with its blocks and threads: a
// writer that failed must free it all the same, or every failed run would keep it.
TEST_F(IndexedBamWriterTest, WritersThatFailFreeTheirStreams)
{
    WriteLargeInput(Path("in.bam"));
    EXPECT_EXIT(
        {
            LimitFileSize();
            const auto failedCopy = [&] {
                try {
                    Copy(Path("in.bam"), Path("out.bam"));
                } catch (const IndexedBamWriterException&) {
                    return;
                }
                std::_Exit(2);
            };
            // What htslib sets up once, and the allocator's first rooms for the threads.
            for (int i = 0; i < 4; ++i) failedCopy();
            const std::int64_t before = HeapInUse();
            constexpr int kCopies = 16;
            for (int i = 0; i < kCopies; ++i) failedCopy();
            const std::int64_t grown = HeapInUse() - before;
            std::cerr << "heap grew by " << grown << " bytes" << std::endl;
            // htslib's thread loses 32 bytes a copy; a kept stream is over 130 KB.
            std::_Exit(grown < kCopies * 8 * 1024 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "heap grew by");
}

}  // namespace
}  // namespace Veskor::BAM
