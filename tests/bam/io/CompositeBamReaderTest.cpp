#include "bam/io/CompositeBamReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bam/io/BgzfBlockCompressor.h"
#include "bam/io/VkiIndexedBamReader.h"
#include "bam/io/VkiRawData.h"
#include "core/utility/Sanitizers.h"
#include "tests/bam/io/IndexedFixtures.h"
#include "tests/bam/io/TestFiles.h"
#include "tests/support/Files.h"

namespace Veskor::BAM {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

using Holes = std::vector<std::int32_t>;
using Names = std::vector<std::string>;

Names ReadNames(internal::QueryBase<BamRecord>& reader)
{
    Names names;
    for (const BamRecord& record : reader) names.push_back(record.Raw().Name());
    return names;
}

class CompositeBamReaderTest : public test::TempDirTest
{
protected:
    std::vector<std::string> Files(const std::vector<Holes>& holesPerFile, const std::string& sortOrder = "unknown")
    {
        return test::WriteIndexedFiles(dir_, holesPerFile, sortOrder);
    }

    static std::string Name(std::int32_t hole, std::size_t file, std::size_t position)
    {
        return test::IndexedFileRecordName(hole, file, position);
    }

    std::shared_ptr<const VkiRawData> Index(const std::string& bam)
    {
        return std::make_shared<const VkiRawData>(bam + ".vki");
    }
};

// Unsorted and coordinate-sorted files over one, two and three files: the merge follows each
// file's head, equal hole numbers take turns file by file, only selected rows come out.
TEST_F(CompositeBamReaderTest, MergesFilesInHoleNumberOrderAtTheSelectedRows)
{
    struct Case
    {
        std::vector<Holes> files;
        std::string sortOrder;
        std::optional<Holes> whitelist;
        Names expected;
    };
    const std::vector<Case> cases{
        {{{7, 5}}, "unknown", std::nullopt, {Name(7, 0, 0), Name(5, 0, 1)}},
        {{{3, 9, 4, 9}}, "coordinate", Holes{9}, {Name(9, 0, 1), Name(9, 0, 3)}},
        {{{5, 5, 7}, {5, 6}},
         "unknown",
         std::nullopt,
         {Name(5, 0, 0), Name(5, 1, 0), Name(5, 0, 1), Name(6, 1, 1), Name(7, 0, 2)}},
        {{{5, 5, 7}, {5, 6}}, "unknown", Holes{5, 7}, {Name(5, 0, 0), Name(5, 1, 0), Name(5, 0, 1), Name(7, 0, 2)}},
        {{{1, 4, 8}, {2, 4}, {4, 9}},
         "coordinate",
         std::nullopt,
         // f2's 4 waits in the set while f0 and f1 still hold 1 and 2, so it comes first.
         {Name(1, 0, 0), Name(2, 1, 0), Name(4, 2, 0), Name(4, 0, 1), Name(4, 1, 1), Name(8, 0, 2), Name(9, 2, 1)}},
        {{{1, 4, 8}, {2, 4}, {4, 9}},
         "unknown",
         Holes{9, 4, 2},
         {Name(2, 1, 0), Name(4, 0, 1), Name(4, 2, 0), Name(4, 1, 1), Name(9, 2, 1)}},
        // A file no row of which is selected contributes nothing.
        {{{1, 2}, {3}, {2}}, "unknown", Holes{2}, {Name(2, 0, 1), Name(2, 2, 0)}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const auto names = Files(c.files, c.sortOrder);
        VkiFilter filter;
        if (c.whitelist) filter = VkiFilter{VkiZmwFilter{*c.whitelist}};
        VkiFilterCompositeBamReader<Compare::Zmw> reader{filter, names};
        EXPECT_EQ(ReadNames(reader), c.expected) << "case " << i;

        // The plain composite reads every record in the same merge order.
        if (!c.whitelist) {
            std::vector<BamFile> files(names.begin(), names.end());
            SortedCompositeBamReader<Compare::Zmw> plain{files};
            EXPECT_EQ(ReadNames(plain), c.expected) << "case " << i;
        }
    }
}

TEST_F(CompositeBamReaderTest, SetFilterRestartsEveryFile)
{
    const auto names = Files({{1, 2, 3}, {2, 3}});
    VkiFilterCompositeBamReader<Compare::Zmw> reader{VkiFilter{VkiZmwFilter{3, Compare::EQUAL}}, names};
    BamRecord record;
    ASSERT_TRUE(reader.GetNext(record));
    EXPECT_EQ(record.Raw().Name(), Name(3, 0, 2));
    reader.SetFilter(VkiFilter{VkiZmwFilter{2, Compare::EQUAL}});  // drops 3 of f1
    EXPECT_EQ(ReadNames(reader), (Names{Name(2, 0, 1), Name(2, 1, 0)}));
    reader.SetFilter(VkiFilter{VkiZmwFilter{2, Compare::LESS_THAN}});
    EXPECT_EQ(ReadNames(reader), (Names{Name(1, 0, 0)}));
}

// A reader needs only the hole numbers and offsets of an index: the composite keeps no more of
// it, and reads as well from indexes it is handed.
TEST_F(CompositeBamReaderTest, KeepsOnlyHoleNumbersAndOffsetsOfItsIndexes)
{
    const auto names = Files({{1, 2, 3}, {2, 3}});
    const VkiFilter threes{VkiZmwFilter{Holes{3}}};
    VkiFilterCompositeBamReader<Compare::Zmw> loaded{threes, names};
    for (const auto& index : loaded.Indexes()) {
        EXPECT_EQ(index->basicData.holeNumber.size(), index->numReads);
        EXPECT_EQ(index->basicData.fileOffset.size(), index->numReads);
        EXPECT_TRUE(index->basicData.rgId.empty() && index->basicData.qStart.empty() && index->basicData.qEnd.empty() &&
                    index->basicData.readQual.empty() && index->basicData.ctxt_flag.empty());
    }
    const std::vector<std::shared_ptr<const VkiRawData>> handed{internal::LoadReadingIndex(names[0]),
                                                                internal::LoadReadingIndex(names[1])};
    VkiFilterCompositeBamReader<Compare::Zmw> given{threes, names, std::nullopt, handed};
    EXPECT_EQ(given.Indexes(), handed);
    EXPECT_EQ(ReadNames(given), (Names{Name(3, 0, 2), Name(3, 1, 1)}));
}

TEST_F(CompositeBamReaderTest, EmptyInputsYieldNothing)
{
    const auto names = Files({{}, {4}});
    VkiFilterCompositeBamReader<Compare::Zmw> all{VkiFilter{}, names};
    EXPECT_EQ(ReadNames(all), (Names{Name(4, 1, 0)}));
    VkiFilterCompositeBamReader<Compare::Zmw> none{VkiFilter{}, std::vector<std::string>{}};
    BamRecord record;
    EXPECT_FALSE(none.GetNext(record));
}

TEST_F(CompositeBamReaderTest, MissingIndexesAreListedTogether)
{
    const auto names = Files({{1}, {2}, {3}});
    const std::string message =
        "[vkbam] composite BAM reader ERROR: failed to open because the following files are "
        "missing a *.vki index:\n";
    fs::rename(names[2] + ".vki", Path("moved.vki"));
    fs::remove(names[0] + ".vki");
    EXPECT_THAT([&] { MakeVkiFilterCompositeReader(VkiZmwFilter{std::vector<std::int32_t>{}}, names); },
                ThrowsMessage<std::runtime_error>(message + "  " + names[0] + "\n  " + names[2] + "\n"));

    // Removed after the indexes were loaded: the next SetFilter fails and nothing is left.
    test::WriteIndexedBam(names[0], {1});
    fs::rename(Path("moved.vki"), names[2] + ".vki");
    VkiFilterCompositeBamReader<Compare::Zmw> reader{VkiFilter{}, names};
    fs::remove(names[1] + ".vki");
    EXPECT_THAT([&] { reader.SetFilter(VkiFilter{}); },
                ThrowsMessage<std::runtime_error>(message + "  " + names[1] + "\n"));
    BamRecord record;
    EXPECT_FALSE(reader.GetNext(record));
}

// A selection is read forward, inflating no block twice: without reader threads the reader reads
// on into the next block and seeks for a row further ahead, or behind it, never inside a run.
TEST_F(CompositeBamReaderTest, IndexedReaderSeeksOnlyWhereItCannotReadOn)
{
    Holes holes;
    for (int i = 0; i < 600; ++i) holes.push_back(i);
    const std::string bam = Path("long.bam");
    test::WriteIndexedBam(bam, holes, "unknown", 2000);  // several records per block
    const auto index = Index(bam);
    const auto blockOf = [&](std::uint64_t row) { return index->basicData.fileOffset[row] >> 16; };
    std::vector<std::uint64_t> blockStarts;  // first row of every block
    for (std::uint64_t row = 0; row < holes.size(); ++row) {
        if (row == 0 || blockOf(row) != blockOf(row - 1)) blockStarts.push_back(row);
    }
    ASSERT_GE(blockStarts.size(), 5U);
    const std::uint64_t second = blockStarts[1];
    ASSERT_LT(second + 1, blockStarts[2]);
    // The first block that starts more than a block's largest size (64 kB) past the second.
    const auto far = std::find_if(blockStarts.begin(), blockStarts.end(),
                                  [&](std::uint64_t row) { return blockOf(row) > blockOf(second) + (64 << 10); });
    ASSERT_LT(far + 1, blockStarts.end());
    const auto name = [](std::uint64_t row) {
        return "movie1/" + std::to_string(row) + "/0_" + std::to_string(2000 + row);
    };
    const BamFile file{bam};
    VkiIndexedBamReader reader{VkiFilter{}, file, index};
    EXPECT_EQ(ReadNames(reader).size(), holes.size());
    EXPECT_EQ(reader.SeekCount(), 0U);

    struct Case
    {
        std::vector<std::uint64_t> rows;
        std::size_t seeks;
    };
    const std::vector<Case> cases{
        {{0, 1, 2}, 1},                   // back to the start
        {{3, 5, second, second + 1}, 0},  // on in the block, then into the next
        {{*far, *far + 1, *far + 2}, 1},  // far ahead: one seek for the run
        {{1, 2, *far}, 2},                // back, then far ahead
    };
    for (const Case& c : cases) {
        reader.SetRows(c.rows);
        const std::size_t before = reader.SeekCount();
        Names expected;
        for (const std::uint64_t row : c.rows) expected.push_back(name(row));
        EXPECT_EQ(ReadNames(reader), expected);
        EXPECT_EQ(reader.SeekCount() - before, c.seeks) << "from row " << c.rows.front();
    }
    const std::vector<std::uint64_t> outside{holes.size()};
    EXPECT_THROW(reader.SetRows(outside), std::out_of_range);
    const std::vector<std::uint64_t> unordered{4, 2};
    EXPECT_THROW(reader.SetRows(unordered), std::invalid_argument);
}

// A BAM file shorter than its index, and an index of another file, are errors naming the file.
TEST_F(CompositeBamReaderTest, FileThatDoesNotMatchItsIndexFails)
{
    const auto names = Files({{1, 2, 3, 4, 5, 6}});
    const std::string bam = names[0];
    const std::string vki = bam + ".vki";
    fs::copy_file(vki, Path("full.vki"));

    // Same records, but only the first three: a complete BAM file under the full index.
    test::WriteIndexedBam(bam, {1, 2, 3}, "unknown", 100);
    fs::copy_file(Path("full.vki"), vki, fs::copy_options::overwrite_existing);
    const auto readAll = [&](VkiFilter filter) {
        VkiFilterCompositeBamReader<Compare::Zmw> reader{filter, names};
        ReadNames(reader);
    };
    EXPECT_THAT(
        [&] { readAll(VkiFilter{}); },
        ThrowsMessage<std::runtime_error>("[vkbam] indexed BAM reader ERROR: index does not match BAM file: the "
                                          "file's records end before row 3 of its index (6 rows), and the file is "
                                          "whole:\n  file: " +
                                          bam + "\n  index: " + vki));
    // A selection that needs a seek past the end of the data fails too, never silently.
    EXPECT_THAT(
        [&] {
            readAll(VkiFilter{VkiZmwFilter{5, Compare::EQUAL}});
        },
        ThrowsMessage<std::runtime_error>(HasSubstr("\n  file: " + bam)));

    // Offsets of another file land on records of other hole numbers.
    test::WriteIndexedBam(bam, {1, 7, 3, 4, 5, 6}, "unknown", 100);
    fs::copy_file(Path("full.vki"), vki, fs::copy_options::overwrite_existing);
    EXPECT_THAT([&] { readAll(VkiFilter{VkiZmwFilter{std::vector<std::int32_t>{2}}}); },
                ThrowsMessage<std::runtime_error>(
                    "[vkbam] indexed BAM reader ERROR: index does not match BAM file: row 1 lists "
                    "hole number 2, its offset holds a read of hole number 7:\n  read: movie1/7/0_101\n  file: " +
                    bam + "\n  index: " + vki));
}

// A seek that fails has the head of the reader's other errors, one blank before "ERROR".
TEST(IndexedBamReaderErrors, FailedSeekNamesTheFileAndTheOffset)
{
    errno = 0;
    EXPECT_EQ(internal::IndexedReaderSeekFailed("a.bam", 65536),
              "[vkbam] indexed BAM reader ERROR: could not seek in BAM file:\n  file: a.bam\n  offset: 65536");
}

// An offset no file can reach makes the seek fail, and the reader, whose stream holds the error,
// is closed all the same (the leak checker of the sanitizer build tells). A file that ends in its
// end-of-file block holds no data there: the index is wrong. One cut short is called cut.
TEST_F(CompositeBamReaderTest, AFailedSeekLeavesNoReaderOpen)
{
    const std::string bam = Files({{1, 2, 3, 4}})[0];
    const std::string whole = TestSupport::ReadFile(bam);
    const std::uint64_t unreachable = std::uint64_t{1} << 63;
    const std::string offset = std::to_string(unreachable);
    const std::vector<std::pair<std::string, std::string>> cases{
        {whole, "[vkbam] indexed BAM reader ERROR: index does not match BAM file: row 2 gives offset " + offset +
                    ", where the file holds no record:\n  file: " + bam + "\n  index: " + bam + ".vki"},
        {whole.substr(0, whole.size() - kBgzfEndOfFile.size()),
         "[vkbam] BAM reader ERROR: cannot read from corrupted file:\n  file: " + bam +
             "\n  reason: missing end-of-file block, file is probably truncated"},
    };
    for (const auto& [bytes, message] : cases) {
        SCOPED_TRACE(message);
        TestSupport::WriteFile(bam, bytes);
        auto index = std::make_shared<VkiRawData>(bam + ".vki");
        index->basicData.fileOffset[2] = unreachable;
        const BamFile file{bam};
        VkiIndexedBamReader reader{VkiFilter{}, file, index};
        const std::vector<std::uint64_t> rows{2};
        reader.SetRows(rows);
        BamRecord record;
        EXPECT_THAT([&] { reader.GetNext(record); }, ThrowsMessage<std::runtime_error>(StartsWith(message)));
    }
}

// Damage after the first rows: with and without reader threads, reading on into the damage or
// seeking to it ends in the corruption error, never in a hang or a short clean end; a seek past
// it reads on (a reader that seeks rather than read on to the next block: threads read far ahead).
TEST_F(CompositeBamReaderTest, CorruptionAfterTheFirstRowsFailsWithOrWithoutThreads)
{
    Holes holes;
    for (int i = 0; i < 400; ++i) holes.push_back(i);
    const std::vector<std::string> names{Path("long.bam")};
    // Long reads so the file spans many BGZF blocks.
    test::WriteIndexedBam(names[0], holes, "unknown", 2000);
    const VkiRawData index{names[0] + ".vki"};
    std::string bytes = TestSupport::ReadFile(names[0]);
    // Garbage in the compressed data a third into the file: the block there fails to inflate.
    const std::size_t from = bytes.size() / 3;
    for (std::size_t i = from; i < from + 200; ++i) bytes[i] = static_cast<char>(i * 7);
    TestSupport::WriteFile(names[0], bytes);
    // The first row in the damaged block, and the first row of a block after it.
    std::int32_t damaged = 0;
    while ((index.basicData.fileOffset[damaged + 1] >> 16) <= from) ++damaged;
    std::int32_t after = damaged;
    while ((index.basicData.fileOffset[after] >> 16) <= from + 200) ++after;
    ASSERT_LT(after + 1, 400);
    while (damaged > 0 &&
           (index.basicData.fileOffset[damaged - 1] >> 16) == (index.basicData.fileOffset[damaged] >> 16)) {
        --damaged;
    }
    ASSERT_GT(damaged, 2);

    int threads = 0;
    const auto read = [&](const Holes& whitelist) {
        VkiFilter filter;
        if (!whitelist.empty()) filter = VkiFilter{VkiZmwFilter{whitelist}};
        VkiFilterCompositeBamReader<Compare::Zmw> reader{filter, names, ReaderThreads{threads}};
        return ReadNames(reader).size();
    };
    for (const int count : {0, 4}) {
        threads = count;
#if defined(TARNO_ADDRESS_SANITIZER)
        // htslib 1.16's threaded reader drops the 32-byte result of every block that fails to
        // inflate, which the leak checker reports at exit; the threaded runs are left to the
        // builds without it.
        if (threads != 0) continue;
#endif
        for (const Holes& whitelist : {Holes{}, Holes{0, 1, damaged, damaged + 1}}) {
            EXPECT_THAT([&] { read(whitelist); },
                        ThrowsMessage<std::runtime_error>(StartsWith(
                            "[vkbam] BAM reader ERROR: cannot read from corrupted file:\n  file: " + names[0])))
                << threads << " threads, " << whitelist.size() << " holes";
        }
        VkiIndexedBamReader seeking{VkiFilter{VkiZmwFilter{Holes{0, 1, after, after + 1}}}, BamFile{names[0]},
                                    std::make_shared<const VkiRawData>(index), ReaderThreads{threads},
                                    ReadOnReach::Bytes(0)};
        EXPECT_EQ(ReadNames(seeking).size(), 4U) << threads << " threads";
        EXPECT_EQ(seeking.SeekCount(), 1U) << threads << " threads";

        // After the failure, asking again, even for a row before the damage, fails again
        // instead of seeking on a failed stream.
        VkiIndexedBamReader reader{VkiFilter{}, BamFile{names[0]}, std::make_shared<const VkiRawData>(index),
                                   ReaderThreads{threads}};
        const std::vector<std::uint64_t> rows{0, static_cast<std::uint64_t>(damaged)};
        reader.SetRows(rows);
        BamRecord record;
        ASSERT_TRUE(reader.GetNext(record));
        EXPECT_THROW(reader.GetNext(record), std::runtime_error);
        const std::vector<std::uint64_t> first{0};
        reader.SetRows(first);
        EXPECT_THROW(reader.GetNext(record), std::runtime_error) << threads << " threads";
    }
}

}  // namespace
}  // namespace Veskor::BAM
