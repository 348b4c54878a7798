// A BAM file and an index that disagree, however the readers find it: a whole file is one the
// index does not match, a file cut short or damaged is called so, never the other way round.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bam/header/BamFile.h"
#include "bam/io/BgzfBlockCompressor.h"
#include "bam/io/VkiFormat.h"
#include "bam/io/VkiIndexedBamReader.h"
#include "bam/io/VkiRawData.h"
#include "bam/io/VkiStreamedBamReader.h"
#include "tests/bam/io/IndexedFixtures.h"
#include "tests/bam/io/TestBam.h"
#include "tests/bam/io/TestFiles.h"
#include "tests/support/Files.h"

namespace Veskor::BAM {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

constexpr std::size_t kRows = 200;

// An index of only the basic columns, with these hole numbers and virtual offsets.
void WriteIndex(const std::string& path, const std::vector<std::int32_t>& holes,
                const std::vector<std::uint64_t>& offsets)
{
    const auto header = EncodeVkiHeader(VkiHeader{kVkiVersion, BASIC, static_cast<std::uint32_t>(holes.size())});
    std::string bytes{header.begin(), header.end()};
    const auto column = [&bytes, &holes](std::size_t valueBytes, const void* values) {
        bytes.append(static_cast<const char*>(values), valueBytes * holes.size());
    };
    const std::vector<std::int32_t> zeros(holes.size(), 0);
    const std::vector<float> quality(holes.size(), 0.0F);
    const std::vector<std::uint8_t> flags(holes.size(), 0);
    for (int i = 0; i < 3; ++i) column(4, zeros.data());  // read group, query start and end
    column(4, holes.data());
    column(4, quality.data());
    column(1, flags.data());
    column(8, offsets.data());
    test::WriteBgzfBytes(path, bytes);
}

class IndexDisagreementTest : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        for (std::size_t i = 0; i < kRows; ++i) holes_.push_back(static_cast<std::int32_t>(i / 2));
        // Long reads: several records a block, many blocks.
        test::WriteIndexedBam(bam_, holes_, "unknown", 3000);
        whole_ = TestSupport::ReadFile(bam_);
        offsets_ = VkiRawData{bam_ + ".vki", VKI_FILE_OFFSET}.basicData.fileOffset;
        // Row 101 lies blocks behind the second, which the damaged variant spoils.
        ASSERT_GT(offsets_[101] >> 16, offsets_[40] >> 16);
        ASSERT_GT(offsets_[40] >> 16, offsets_[1] >> 16);
    }

public:
    // The first ZMW's first row after row 100 that starts a block's data, and one that does not:
    // a reader of that ZMW alone seeks to it.
    std::size_t RowStartingABlock() const
    {
        std::size_t row = 102;
        while ((offsets_[row] & 0xffff) != 0) row += 2;
        return row;
    }
    std::size_t RowInsideABlock() const
    {
        std::size_t row = 102;
        while ((offsets_[row] & 0xffff) == 0 || (offsets_[row] & 0xffff) > 60000) row += 2;
        return row;
    }

protected:
    const std::string bam_ = Path("f.bam");
    const std::string vki_ = Path("f.bam.vki");
    std::vector<std::int32_t> holes_;
    std::string whole_;
    std::vector<std::uint64_t> offsets_;
};

struct Kind
{
    std::string what;
    // Changes the file (as `bytes`) or its index's hole numbers and offsets; returns the row to read.
    std::function<std::size_t(IndexDisagreementTest&, std::string& bytes, std::vector<std::int32_t>& holes,
                              std::vector<std::uint64_t>& offsets)>
        make;
};

// Each kind of disagreement, found by the reader that reads the index whole and seeks to one row,
// and by the one that streams it and checks the file's end: in the whole file "index does not
// match BAM file"; in the same file without its end-of-file block, or with a block the reader never
// needs damaged, the reader's error of a corrupt file, which says what is wrong with it.
TEST_F(IndexDisagreementTest, AWholeFileDoesNotMatchAndAnyOtherIsCut)
{
    const std::vector<Kind> kinds{
        {"an offset past the end of the file",
         [](IndexDisagreementTest&, std::string& bytes, auto&, std::vector<std::uint64_t>& offsets) {
             offsets[kRows - 2] = std::uint64_t{bytes.size() + 1000} << 16;
             return kRows - 2;
         }},
        {"an offset inside a block's compressed data",
         [](IndexDisagreementTest& t, std::string&, auto&, std::vector<std::uint64_t>& offsets) {
             const std::size_t row = t.RowStartingABlock();
             offsets[row] += std::uint64_t{5} << 16;
             return row;
         }},
        {"an offset past the end of a block's data",
         [](IndexDisagreementTest& t, std::string&, auto&, std::vector<std::uint64_t>& offsets) {
             const std::size_t row = t.RowStartingABlock();
             offsets[row] |= 0xffff;
             return row;
         }},
        {"an offset inside a record",
         [](IndexDisagreementTest& t, std::string&, auto&, std::vector<std::uint64_t>& offsets) {
             const std::size_t row = t.RowInsideABlock();
             offsets[row] += 7;
             return row;
         }},
        {"an offset of another record",
         [](IndexDisagreementTest&, std::string&, auto&, std::vector<std::uint64_t>& offsets) {
             offsets[120] = offsets[150];
             return std::size_t{120};
         }},
        {"a row of another hole number",
         [](IndexDisagreementTest&, std::string&, std::vector<std::int32_t>& holes, auto&) {
             holes[121] = 999;
             return std::size_t{121};
         }},
        {"fewer records than rows",
         [](IndexDisagreementTest&, std::string&, std::vector<std::int32_t>& holes,
            std::vector<std::uint64_t>& offsets) {
             holes.push_back(holes.back() + 1);
             offsets.push_back(offsets.back() + 10);
             return holes.size() - 1;
         }},
        {"more records than rows",
         [](IndexDisagreementTest&, std::string&, std::vector<std::int32_t>& holes,
            std::vector<std::uint64_t>& offsets) {
             holes.pop_back();
             offsets.pop_back();
             return holes.size() - 1;
         }},
    };
    const std::string eof{kBgzfEndOfFile};
    // The file as it is, without its end-of-file block, and with garbage in the data of its
    // second block, which no read of these rows needs.
    const auto cutShort = [&eof](const std::string& bytes) { return bytes.substr(0, bytes.size() - eof.size()); };
    const auto damaged = [](const std::string& bytes) {
        std::string copy = bytes;
        const std::size_t second =
            (static_cast<unsigned char>(copy[16]) | static_cast<unsigned char>(copy[17]) << 8) + 1U;
        for (std::size_t i = second + 40; i < second + 240; ++i) copy[i] = static_cast<char>(i * 7);
        return copy;
    };
    const std::string mismatch = "[vkbam] indexed BAM reader ERROR: index does not match BAM file: ";
    const std::string corrupt = "[vkbam] BAM reader ERROR: cannot read from corrupted file:\n  file: " + bam_ + "\n";

    for (const Kind& kind : kinds) {
        std::string bytes = whole_;
        std::vector<std::int32_t> holes = holes_;
        std::vector<std::uint64_t> offsets = offsets_;
        const std::size_t row = kind.make(*this, bytes, holes, offsets);
        WriteIndex(vki_, holes, offsets);
        struct Variant
        {
            std::string what;
            std::string bytes;
            ::testing::Matcher<std::string> message;
        };
        const std::vector<Variant> variants{
            {"whole", bytes, AllOf(StartsWith(mismatch), HasSubstr("\n  file: " + bam_ + "\n  index: " + vki_))},
            {"cut short", cutShort(bytes),
             AllOf(StartsWith(corrupt), HasSubstr("missing end-of-file block, file is probably truncated"))},
            {"damaged", damaged(bytes),
             AllOf(StartsWith(corrupt), HasSubstr("does not inflate to the size and checksum it states"))},
        };
        for (const Variant& variant : variants) {
            SCOPED_TRACE(kind.what + ", " + variant.what + ", row " + std::to_string(row));
            TestSupport::WriteFile(bam_, variant.bytes);
            const BamFile file{bam_};
            const auto index = std::make_shared<const VkiRawData>(vki_, VKI_HOLE_NUMBER | VKI_FILE_OFFSET);
            // Every record from the chosen row on, reached by a seek: a held index.
            std::vector<std::uint64_t> rows;
            for (std::uint64_t r = row; r < holes.size(); ++r) rows.push_back(r);
            const auto heldIndex = [&] {
                VkiIndexedBamReader reader{VkiFilter{}, file, index, VkiIndexedBamReader::ScatteredReads{0}};
                reader.SetRows(rows);
                BamRecord record;
                while (reader.GetNext(record)) {
                }
                if (holes.size() < kRows) RequireEndAfterIndex(file, Utility::PinnedInput{vki_});
            };
            EXPECT_THAT(heldIndex, ThrowsMessage<std::runtime_error>(variant.message));
            // The streamed index, the chosen row's ZMW alone, reached by a seek; then the file's end.
            const std::int32_t zmw = holes[row];
            const auto streamed = [&] {
                VkiStreamedBamReader reader{
                    file, VkiRowStream{vki_, VKI_HOLE_NUMBER | VKI_FILE_OFFSET},
                    [zmw](std::span<const VkiRowStream::Row> run) { return run.front().holeNumber == zmw; },
                    ReaderThreads{0}, ReadOnReach::Bytes(0)};
                BamRecord record;
                while (reader.GetNext(record)) {
                }
            };
            EXPECT_THAT(streamed, ThrowsMessage<std::runtime_error>(variant.message));
        }
    }
}

}  // namespace
}  // namespace Veskor::BAM
