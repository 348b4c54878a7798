#include <htslib/bgzf.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bam/io/BgzfBlockCompressor.h"
#include "bam/io/IndexExceptions.h"
#include "bam/io/VkiBuilder.h"
#include "bam/io/VkiFormat.h"
#include "bam/io/VkiRawData.h"
#include "bam/io/VkiRowStream.h"
#include "tests/bam/io/TestBam.h"
#include "tests/bam/io/TestFiles.h"
#include "tests/support/Files.h"

namespace Veskor::BAM {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;
using TestSupport::WriteFile;

// A row whose every value derives from its number, so a misplaced chunk shows up.
VkiRow PatternRow(std::uint32_t i, bool mapped, bool barcoded)
{
    VkiRow row;
    row.rgId = static_cast<std::int32_t>(0x9e3779b9U * i);
    row.qStart = static_cast<std::int32_t>(i);
    row.qEnd = static_cast<std::int32_t>(i * 3 + 1);
    row.holeNumber = static_cast<std::int32_t>(i / 4);
    row.readQual = static_cast<float>(i % 1000) / 1000.0F;
    row.ctxtFlag = static_cast<std::uint8_t>(i * 7);
    row.fileOffset = std::uint64_t{i} * 1000003U;
    if (mapped && i % 2 == 0) {
        row.tId = static_cast<std::int32_t>(i % 5);
        row.tStart = i * 11;
        row.tEnd = i * 11 + 100;
        row.aStart = i % 13;
        row.aEnd = i % 13 + 90;
        row.revStrand = static_cast<std::uint8_t>(i % 2);
        row.nM = i % 101;
        row.nMM = i % 17;
        row.mapQV = static_cast<std::uint8_t>(i % 61);
        row.nInsOps = i % 3;
        row.nDelOps = i % 4;
    }
    if (barcoded && i % 3 == 0) {
        row.hasBarcode = true;
        row.bcForward = static_cast<std::int16_t>(i % 96);
        row.bcReverse = static_cast<std::int16_t>(i % 97);
        row.bcQual = static_cast<std::int8_t>(i % 100);
    }
    return row;
}

void ExpectRowsMatch(const VkiRawData& index, std::uint32_t count, bool mapped, bool barcoded)
{
    ASSERT_EQ(index.numReads, count);
    ASSERT_EQ(index.basicData.fileOffset.size(), count);
    ASSERT_EQ(index.mappedData.tId.size(), mapped ? count : 0);
    ASSERT_EQ(index.barcodeData.bc_qual.size(), barcoded ? count : 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const VkiRow row = PatternRow(i, mapped, barcoded);
        ASSERT_EQ(index.basicData.rgId[i], row.rgId) << i;
        ASSERT_EQ(index.basicData.qStart[i], row.qStart) << i;
        ASSERT_EQ(index.basicData.qEnd[i], row.qEnd) << i;
        ASSERT_EQ(index.basicData.holeNumber[i], row.holeNumber) << i;
        ASSERT_EQ(index.basicData.readQual[i], row.readQual) << i;
        ASSERT_EQ(index.basicData.ctxt_flag[i], row.ctxtFlag) << i;
        ASSERT_EQ(index.basicData.fileOffset[i], row.fileOffset) << i;
        if (mapped) {
            ASSERT_EQ(index.mappedData.tId[i], row.tId) << i;
            ASSERT_EQ(index.mappedData.tStart[i], row.tStart) << i;
            ASSERT_EQ(index.mappedData.tEnd[i], row.tEnd) << i;
            ASSERT_EQ(index.mappedData.aStart[i], row.aStart) << i;
            ASSERT_EQ(index.mappedData.aEnd[i], row.aEnd) << i;
            ASSERT_EQ(index.mappedData.revStrand[i], row.revStrand) << i;
            ASSERT_EQ(index.mappedData.nM[i], row.nM) << i;
            ASSERT_EQ(index.mappedData.nMM[i], row.nMM) << i;
            ASSERT_EQ(index.mappedData.mapQV[i], row.mapQV) << i;
            ASSERT_EQ(index.mappedData.nInsOps[i], row.nInsOps) << i;
            ASSERT_EQ(index.mappedData.nDelOps[i], row.nDelOps) << i;
        }
        if (barcoded) {
            ASSERT_EQ(index.barcodeData.bc_forward[i], row.bcForward) << i;
            ASSERT_EQ(index.barcodeData.bc_reverse[i], row.bcReverse) << i;
            ASSERT_EQ(index.barcodeData.bc_qual[i], row.bcQual) << i;
        }
    }
}

struct BuildCase
{
    std::uint32_t rows;
    bool mapped;
    bool barcoded;
};

class VkiBuildTest : public test::TempDirTest, public ::testing::WithParamInterface<BuildCase>
{};

// Row counts around the spill points of the 8-, 4-, 2- and 1-byte columns.
TEST_P(VkiBuildTest, WrittenIndexLoadsBackRowForRow)
{
    const BuildCase& param = GetParam();
    const std::string name = Path("out.bam.vki");
    {
        VkiBuilderBase builder{name, 4};
        for (std::uint32_t i = 0; i < param.rows; ++i) {
            builder.AddRow(PatternRow(i, param.mapped, param.barcoded));
        }
        builder.Close();
        EXPECT_FALSE(std::filesystem::exists(name + ".build"));
    }
    const VkiRawData index{name};
    EXPECT_EQ(index.version, kVkiVersion);
    const bool mapped = param.mapped && param.rows > 0;
    const bool barcoded = param.barcoded && param.rows > 0;
    EXPECT_EQ(index.sections, (mapped ? MAPPED : 0) | (barcoded ? BARCODE : 0));
    ExpectRowsMatch(index, param.rows, mapped, barcoded);
}

INSTANTIATE_TEST_SUITE_P(Rows, VkiBuildTest,
                         // One row on the first reference (tId 0) is mapped data too.
                         ::testing::Values(BuildCase{0, false, false}, BuildCase{1, false, false},
                                           BuildCase{1, true, false}, BuildCase{3, true, true},
                                           BuildCase{8192, false, true}, BuildCase{16384, true, false},
                                           BuildCase{70001, true, true}),
                         [](const auto& info) {
                             return "rows" + std::to_string(info.param.rows) + (info.param.mapped ? "Mapped" : "") +
                                    (info.param.barcoded ? "Barcoded" : "");
                         });

TEST(VkiFormatTest, HeaderBytesAreFixed)
{
    const auto bytes = EncodeVkiHeader(VkiHeader{kVkiVersion, MAPPED | BARCODE, 0x01020304});
    const std::vector<std::uint8_t> expected{'V', 'K', 'I', 1, 0x00, 0x00, 0x04, 0x00, 5, 0, 4, 3, 2, 1, 0, 0,
                                             0,   0,   0,   0, 0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
}

class VkiFileTest : public test::TempDirTest
{
protected:
    static std::string Header(std::uint32_t version, std::uint16_t sections, std::uint32_t n)
    {
        const auto bytes = EncodeVkiHeader(VkiHeader{version, sections, n});
        return {bytes.begin(), bytes.end()};
    }

    template <typename T>
    static std::string Column(std::initializer_list<T> values)
    {
        std::string bytes;
        for (T value : values) bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
        return bytes;
    }
};

TEST_F(VkiFileTest, NameMustEndInVkiInAnyCase)
{
    test::WriteBgzfBytes(Path("a.bam.VKI"), Header(kVkiVersion, ALL, 0));
    const VkiRawData index{Path("a.bam.VKI")};
    EXPECT_EQ(index.numReads, 0U);
    EXPECT_EQ(index.sections, ALL);
    EXPECT_TRUE(index.basicData.rgId.empty());
    EXPECT_TRUE(index.mappedData.tId.empty());

    for (const std::string& name : {Path("a.bam.vk"), std::string{"vki"}}) {
        try {
            VkiRawData refused{name};
            ADD_FAILURE() << "loaded " << name;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string{e.what()},
                      "[vkbam] VKI index I/O ERROR: unsupported file extension:\n  file: " + name);
        }
    }
}

TEST_F(VkiFileTest, MissingFileAndOtherFormatsAreRefused)
{
    EXPECT_THAT(
        [&] { VkiRawData index{Path("none.vki")}; },
        ThrowsMessage<std::runtime_error>("[vkbam] VKI index I/O ERROR: could not open file for reading:\n  file: " +
                                          Path("none.vki") + "\n  reason: No such file or directory"));
    test::WriteBgzfBytes(Path("bam.vki"), std::string{"BAM\1"} + std::string(40, '\0'));
    WriteFile(Path("text.vki"), "hello world, this is no index");
    WriteFile(Path("empty.vki"), "");
    // A BAM file cut inside its first block shows what it is as far as that block inflates.
    const std::string bam = TestSupport::ReadFile(Path("bam.vki"));
    WriteFile(Path("cut-bam.vki"), bam.substr(0, bam.size() / 2));
    for (const char* name : {"bam.vki", "text.vki", "empty.vki", "cut-bam.vki"}) {
        EXPECT_THAT(
            [&] { VkiRawData index{Path(name)}; },
            ThrowsMessage<std::runtime_error>(
                "[vkbam] VKI index I/O ERROR: expected VKI file, found unknown format instead:\n  file: " + Path(name)))
            << name;
    }
}

// An index cut short anywhere, in a block's header or data, at a block's end or in the end-of-file
// block, is called cut short, as a BAM file cut short is; never another format. Every loader of
// an index meets it so: a whole load, a partial one, picked rows and the row stream.
TEST_F(VkiFileTest, AnIndexCutShortAnywhereIsCalledCutShort)
{
    const std::string name = Path("rows.vki");
    {
        VkiBuilderBase builder{name, 2};
        for (std::uint32_t i = 0; i < 5000; ++i) builder.AddRow(PatternRow(i, true, true));
        builder.Close();
    }
    const std::string whole = TestSupport::ReadFile(name);
    std::vector<std::size_t> blockEnds;
    for (std::size_t offset = 0; offset + 18 <= whole.size();) {
        offset +=
            (static_cast<unsigned char>(whole[offset + 16]) | static_cast<unsigned char>(whole[offset + 17]) << 8) + 1U;
        blockEnds.push_back(offset);
    }
    ASSERT_GE(blockEnds.size(), 4U) << "an index of several blocks";
    ASSERT_EQ(blockEnds.back(), whole.size());
    ASSERT_EQ(whole.substr(blockEnds[blockEnds.size() - 2]), std::string(kBgzfEndOfFile));

    // Inside the first block's header, inside the index header's deflate data, every 7 % of the
    // size, at and around each block's end (the last but one: just before the end-of-file block),
    // and inside the end-of-file block.
    std::vector<std::size_t> cuts{1, 2, 10, 17, 18, 19, 24, 40};
    for (std::size_t percent = 7; percent < 100; percent += 7) cuts.push_back(whole.size() * percent / 100);
    for (std::size_t i = 0; i + 1 < blockEnds.size(); ++i) {
        for (const std::size_t cut : {blockEnds[i] - 1, blockEnds[i], blockEnds[i] + 1, blockEnds[i] + 20})
            cuts.push_back(cut);
    }
    for (const std::size_t cut : {whole.size() - 10, whole.size() - 1}) cuts.push_back(cut);

    for (const std::size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
        ASSERT_LT(cut, whole.size());
        WriteFile(Path("cut.vki"), whole.substr(0, cut));
        const auto cutShort = ThrowsMessage<std::runtime_error>(
            AllOf(StartsWith("[vkbam] VKI index I/O ERROR: truncated or corrupt file:\n  file: " + Path("cut.vki") +
                             "\n  reason: "),
                  EndsWith(", file is probably truncated")));
        EXPECT_THAT([&] { VkiRawData index{Path("cut.vki")}; }, cutShort);
        EXPECT_THAT([&] { VkiRawData index(Path("cut.vki"), VKI_HOLE_NUMBER); }, cutShort);
        const std::vector<std::uint64_t> rows{0, 4999};
        EXPECT_THAT([&] { VkiRawData::LoadRows(Path("cut.vki"), VKI_RG_ID, rows); }, cutShort);
        EXPECT_THAT([&] { VkiRowStream stream(Path("cut.vki"), VKI_HOLE_NUMBER); }, cutShort);
    }
    EXPECT_EQ(VkiRawData{name}.numReads, 5000U);
}

TEST_F(VkiFileTest, OldVersionHasNoIndelColumnsAndBarcodesFollowAtTheRightPlace)
{
    std::string bytes = Header(0x00030001, MAPPED | BARCODE, 2);
    bytes += Column<std::int32_t>({1, 2}) + Column<std::int32_t>({0, 10}) + Column<std::int32_t>({5, 50}) +
             Column<std::int32_t>({7, 8}) + Column<float>({0.5F, 0.25F}) + Column<std::uint8_t>({3, 4}) +
             Column<std::uint64_t>({65536, 131072});
    bytes += Column<std::int32_t>({0, -1}) + Column<std::uint32_t>({100, 0}) +
             Column<std::uint32_t>({200, 0xffffffffU}) + Column<std::uint32_t>({1, 0}) + Column<std::uint32_t>({4, 0}) +
             Column<std::uint8_t>({1, 0}) + Column<std::uint32_t>({90, 0}) + Column<std::uint32_t>({9, 0}) +
             Column<std::uint8_t>({60, 0});
    bytes += Column<std::int16_t>({12, -1}) + Column<std::int16_t>({13, -1}) + Column<std::int8_t>({99, -1});
    test::WriteBgzfBytes(Path("old.vki"), bytes);

    const VkiRawData index{Path("old.vki")};
    EXPECT_FALSE(index.mappedData.hasIndelOps);
    EXPECT_TRUE(index.mappedData.nInsOps.empty());
    EXPECT_EQ(index.basicData.fileOffset, (std::vector<std::uint64_t>{65536, 131072}));
    EXPECT_EQ(index.mappedData.tEnd, (std::vector<std::uint32_t>{200, 0xffffffffU}));
    EXPECT_EQ(index.mappedData.mapQV, (std::vector<std::uint8_t>{60, 0}));
    EXPECT_EQ(index.barcodeData.bc_forward, (std::vector<std::int16_t>{12, -1}));
    EXPECT_EQ(index.barcodeData.bc_qual, (std::vector<std::int8_t>{99, -1}));
}

// Loads that keep some columns: the kept ones equal a whole load's, the rest stay empty; picked
// rows come from every piece the column is read in (70001 rows span several for each type).
TEST_F(VkiFileTest, PartialLoadsKeepTheAskedColumnsAndPickedRows)
{
    constexpr std::uint32_t kRows = 70001;
    const std::string name = Path("rows.vki");
    {
        VkiBuilderBase builder{name, 4};
        for (std::uint32_t i = 0; i < kRows; ++i) builder.AddRow(PatternRow(i, true, true));
        builder.Close();
    }
    const VkiRawData whole{name};
    const VkiRawData reading{name, VKI_HOLE_NUMBER | VKI_FILE_OFFSET};
    EXPECT_EQ(reading.numReads, kRows);
    EXPECT_EQ(reading.sections, whole.sections);
    EXPECT_EQ(reading.basicData.holeNumber, whole.basicData.holeNumber);
    EXPECT_EQ(reading.basicData.fileOffset, whole.basicData.fileOffset);
    EXPECT_TRUE(reading.basicData.rgId.empty() && reading.basicData.qStart.empty() && reading.basicData.qEnd.empty() &&
                reading.basicData.readQual.empty() && reading.basicData.ctxt_flag.empty());
    EXPECT_TRUE(reading.mappedData.tId.empty() && reading.mappedData.nDelOps.empty() &&
                reading.barcodeData.bc_qual.empty());

    const std::vector<std::uint64_t> rows{0, 1, 8191, 8192, 16383, 16384, 32768, 65535, 65536, kRows - 1};
    const BasicData picked = VkiRawData::LoadRows(name, VKI_RG_ID | VKI_Q_END | VKI_FILE_OFFSET | VKI_CTXT_FLAG, rows);
    ASSERT_EQ(picked.rgId.size(), rows.size());
    ASSERT_EQ(picked.qEnd.size(), rows.size());
    ASSERT_EQ(picked.fileOffset.size(), rows.size());
    ASSERT_EQ(picked.ctxt_flag.size(), rows.size());
    EXPECT_TRUE(picked.qStart.empty() && picked.holeNumber.empty() && picked.readQual.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const VkiRow row = PatternRow(static_cast<std::uint32_t>(rows[i]), true, true);
        EXPECT_EQ(picked.rgId[i], row.rgId) << rows[i];
        EXPECT_EQ(picked.qEnd[i], row.qEnd) << rows[i];
        EXPECT_EQ(picked.fileOffset[i], row.fileOffset) << rows[i];
        EXPECT_EQ(picked.ctxt_flag[i], row.ctxtFlag) << rows[i];
    }
    EXPECT_TRUE(VkiRawData::LoadRows(name, VKI_RG_ID, {}).rgId.empty());
    for (const std::vector<std::uint64_t>& bad :
         {std::vector<std::uint64_t>{kRows}, std::vector<std::uint64_t>{5, 5}, std::vector<std::uint64_t>{7, 3}}) {
        EXPECT_THROW(VkiRawData::LoadRows(name, VKI_RG_ID, bad), std::out_of_range) << bad.front();
    }

    // A partial load reads the whole file all the same, and meets its faults as a whole load.
    const std::string bytes = TestSupport::ReadFile(name);
    TestSupport::WriteFile(Path("cut.vki"), bytes.substr(0, bytes.size() - 40));
    for (const std::uint8_t columns : {std::uint8_t{VKI_HOLE_NUMBER}, std::uint8_t{VKI_ALL_BASIC}}) {
        EXPECT_THAT(([&] { VkiRawData index(Path("cut.vki"), columns); }),
                    ThrowsMessage<std::runtime_error>(HasSubstr("VKI index I/O ERROR: truncated or corrupt file")));
    }
}

TEST_F(VkiFileTest, TruncatedOrOverstatedIndexIsAnErrorNotZeros)
{
    {
        VkiBuilderBase builder{Path("full.vki"), 1};
        for (std::uint32_t i = 0; i < 5000; ++i) builder.AddRow(PatternRow(i, true, false));
        builder.Close();
    }
    const std::string whole = TestSupport::ReadFile(Path("full.vki"));
    const auto corruptMessage =
        ThrowsMessage<std::runtime_error>(HasSubstr("VKI index I/O ERROR: truncated or corrupt file"));

    WriteFile(Path("cut.vki"), whole.substr(0, whole.size() - 40));
    EXPECT_THAT([&] { VkiRawData index{Path("cut.vki")}; }, corruptMessage);

    // An uncompressed index (which bgzf also reads) cut after its header.
    std::string plain = Header(kVkiVersion, BASIC, 3) + Column<std::int32_t>({1, 2, 3});
    WriteFile(Path("plain.vki"), plain);
    EXPECT_THAT([&] { VkiRawData index{Path("plain.vki")}; }, corruptMessage);

    // A header that promises four billion rows must not make the loader allocate for them.
    test::WriteBgzfBytes(Path("huge.vki"), Header(kVkiVersion, ALL, 0xfffffff0U) + std::string(100, '\0'));
    EXPECT_THAT([&] { VkiRawData index{Path("huge.vki")}; }, corruptMessage);

    std::string reference =
        Header(kVkiVersion, REFERENCE, 1) + std::string(kVkiBasicRowBytes, '\0') + Column<std::uint32_t>({0x7fffffff});
    test::WriteBgzfBytes(Path("reference.vki"), reference);
    EXPECT_THAT([&] { VkiRawData index{Path("reference.vki")}; }, corruptMessage);
}

// Compressed blocks whose footers claim more than a block can hold: believed, the claims would
// size the columns for the rows the header promises before the first read fails.
TEST_F(VkiFileTest, BlocksClaimingMoreThanTheyCanHoldAreCorrupt)
{
    // A block of an empty deflate stream whose footer claims `claimed` uncompressed bytes.
    const auto claimingBlock = [](std::uint32_t claimed) {
        std::string block{"\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0\x1b\0\x03\0\0\0\0\0", 24};
        block.append(reinterpret_cast<const char*>(&claimed), 4);
        return block;
    };
    struct Case
    {
        std::uint32_t rows;
        std::uint32_t claimed;
        int blocks;
        std::string reason;
    };
    const std::vector<Case> cases{
        {10'000'000, 0xffffffffU, 1, "claims 4294967295 uncompressed bytes"},
        // Within a block's 64 KiB, but more than two bytes of deflate data can expand to.
        {100'000, 65536, 100, "claims 65536 uncompressed bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        test::WriteBgzfBytes(Path("claims.vki"), Header(kVkiVersion, BASIC, c.rows));
        std::string file = TestSupport::ReadFile(Path("claims.vki"));
        for (int i = 0; i < c.blocks; ++i) file += claimingBlock(c.claimed);
        WriteFile(Path("claims.vki"), file);
        EXPECT_THAT(
            [&] { VkiRawData index{Path("claims.vki")}; },
            ThrowsMessage<std::runtime_error>(HasSubstr("truncated or corrupt file:\n  file: " + Path("claims.vki") +
                                                        "\n  reason: BGZF block at offset")));
        EXPECT_THAT([&] { VkiRawData index{Path("claims.vki")}; },
                    ThrowsMessage<std::runtime_error>(HasSubstr(c.reason)));
    }
}

// Links planted at the names the scratch file would take next (this process's counter runs from
// 0, so the first few are covered): they are passed over, and neither they nor their target
// change.
TEST_F(VkiFileTest, LinksPlantedAtScratchNamesAreSkippedAndTheirTargetUntouched)
{
    WriteFile(Path("victim"), "keep me");
    const std::string stem = Path("a.vki.build.tmp-") + std::to_string(::getpid()) + "-";
    for (int n = 0; n < 64; ++n) std::filesystem::create_symlink(Path("victim"), stem + std::to_string(n));
    {
        VkiBuilderBase builder{Path("a.vki"), 1};
        for (std::uint32_t i = 0; i < 20000; ++i) builder.AddRow(PatternRow(i, false, false));
        builder.Close();
    }
    EXPECT_EQ(TestSupport::ReadFile(Path("victim")), "keep me");
    for (int n = 0; n < 64; ++n) EXPECT_TRUE(std::filesystem::is_symlink(stem + std::to_string(n)));
    // The folder holds the links, the victim and the index: no scratch file is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator{Path("")}, {}), 64 + 2);
    ExpectRowsMatch(VkiRawData{Path("a.vki")}, 20000, false, false);
}

// A scratch file someone else removed before the index is finished (a clean-up of the folder):
// what it held is still read through its descriptor, and a removal that finds it gone is no failure.
TEST_F(VkiFileTest, AScratchFileAlreadyGoneIsNoFailedRemoval)
{
    VkiBuilderBase builder{Path("a.vki"), 1};
    for (std::uint32_t i = 0; i < 20000; ++i) builder.AddRow(PatternRow(i, false, false));
    std::vector<std::filesystem::path> scratch;
    for (const auto& entry : std::filesystem::directory_iterator{Path("")}) {
        if (entry.path().filename().string().starts_with("a.vki.build.tmp-")) scratch.push_back(entry.path());
    }
    ASSERT_EQ(scratch.size(), 1U);
    ASSERT_GT(std::filesystem::file_size(scratch.front()), 0U);
    std::filesystem::remove(scratch.front());
    EXPECT_NO_THROW(builder.Close());
    ExpectRowsMatch(VkiRawData{Path("a.vki")}, 20000, false, false);
}

TEST_F(VkiFileTest, UnwritableIndexFailsCloseAndLeavesNothing)
{
    const std::string index = Path("sub/a.vki");
    std::filesystem::create_directory(Path("sub"));
    VkiBuilderBase builder{index, 1};
    builder.AddRow(PatternRow(1, false, false));
    // The index name now holds a directory, which the finished index cannot replace.
    std::filesystem::create_directory(index);
    EXPECT_THAT([&] { builder.Close(); }, ThrowsMessage<std::runtime_error>(HasSubstr("file: " + index)));
    // Only the directory: neither the scratch file nor the index written under a temporary name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator{Path("sub")}, {}), 1);
    EXPECT_TRUE(std::filesystem::is_directory(index));
}

}  // namespace
}  // namespace Veskor::BAM
