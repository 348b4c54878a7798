#include "bam/io/ZmwGroupQuery.h"

#include <malloc.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bam/dataset/DataSet.h"
#include "bam/io/CompositeBamReader.h"
#include "bam/io/VkiRawData.h"
#include "bam/io/VkiStreamedBamReader.h"
#include "core/runfiles/PinnedInput.h"
#include "tests/bam/io/IndexedFixtures.h"
#include "tests/bam/io/TestFiles.h"
#include "tests/support/Files.h"
#include "tests/support/Simulation.h"

namespace Veskor::BAM {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

using Holes = std::vector<std::int32_t>;
// A group as the names of its records.
using Group = std::vector<std::string>;

std::vector<Group> Groups(internal::QueryBase<std::vector<BamRecord>>& query)
{
    std::vector<Group> groups;
    for (const std::vector<BamRecord>& records : query) {
        Group& group = groups.emplace_back();
        for (const BamRecord& record : records) group.push_back(record.Raw().Name());
    }
    // The end is for good.
    std::vector<BamRecord> records{BamRecord{}};
    EXPECT_FALSE(query.GetNext(records));
    EXPECT_TRUE(records.empty());
    return groups;
}

class ZmwGroupQueryTest : public test::TempDirTest
{
protected:
    std::vector<std::string> Files(const std::vector<Holes>& holesPerFile, const std::string& sortOrder)
    {
        return test::WriteIndexedFiles(dir_, holesPerFile, sortOrder);
    }

    static std::string Name(std::int32_t hole, std::size_t file, std::size_t position)
    {
        return test::IndexedFileRecordName(hole, file, position);
    }
};

TEST_F(ZmwGroupQueryTest, GroupsOfTheWhitelistedZmws)
{
    struct Case
    {
        std::string sortOrder;
        std::vector<Holes> files;
        Holes whitelist;
        std::vector<Group> expected;
    };
    const std::vector<Case> cases{
        // Runs of one ZMW that are not contiguous come as several groups.
        {"unknown", {{5, 5, 7, 5, 8}}, {5, 7}, {{Name(5, 0, 0), Name(5, 0, 1)}, {Name(7, 0, 2)}, {Name(5, 0, 3)}}},
        // Files in hole-number order: one group per ZMW, the files' records in turn; a
        // whitelisted ZMW that no file holds gives no group.
        {"queryname",
         {{3, 5, 5, 6}, {5, 5, 5, 9}},
         {5, 9, 4},
         {{Name(5, 0, 1), Name(5, 1, 0), Name(5, 0, 2), Name(5, 1, 1), Name(5, 1, 2)}, {Name(9, 1, 3)}}},
        // Differs from the coordinate order in letter case only: runs again.
        {"Coordinate", {{2, 1, 2}}, {2, 1, 12}, {{Name(2, 0, 0)}, {Name(1, 0, 1)}, {Name(2, 0, 2)}}},
        // Coordinate-sorted: one group per distinct ZMW, ascending, empty when none is found.
        {"coordinate",
         {{9, 3, 12, 3, 9}},
         {9, 3, 3, 12, 40},
         {{Name(3, 0, 1), Name(3, 0, 3)}, {Name(9, 0, 0), Name(9, 0, 4)}, {Name(12, 0, 2)}, {}}},
        {"coordinate",
         {{9, 3, 3}, {4, 3, 9}, {3}},
         {9, 3, 3, 12},
         {{Name(3, 0, 1), Name(3, 1, 1), Name(3, 2, 0), Name(3, 0, 2)}, {Name(9, 0, 0), Name(9, 1, 2)}, {}}},
        {"unknown", {{1, 2}}, {}, {}},
        {"coordinate", {{1, 2}}, {}, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ZmwGroupQuery query{c.whitelist, Files(c.files, c.sortOrder)};
        EXPECT_EQ(Groups(query), c.expected) << "case " << i;
    }
}

// Groups of the coordinate-sorted query against the same groups gathered the slow way, one
// filter per hole number over a composite reader, on shuffled files with many ZMWs.
TEST_F(ZmwGroupQueryTest, SortedGroupsMatchOneFilterPerHoleNumber)
{
    std::mt19937 random{17};
    std::vector<Holes> files(3);
    for (Holes& holes : files) {
        for (int i = 0; i < 60; ++i) holes.push_back(static_cast<std::int32_t>(random() % 40));
    }
    const auto names = Files(files, "coordinate");
    Holes whitelist;
    for (int i = 0; i < 30; ++i) whitelist.push_back(static_cast<std::int32_t>(random() % 45));

    Holes sorted = whitelist;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<Group> expected;
    VkiFilterCompositeBamReader<Compare::Zmw> reader{VkiFilter{}, names};
    for (const std::int32_t hole : sorted) {
        reader.SetFilter(VkiFilter{VkiZmwFilter{hole, Compare::EQUAL}});
        Group& group = expected.emplace_back();
        BamRecord record;
        while (reader.GetNext(record)) group.push_back(record.Raw().Name());
    }
    WhitelistedAlignmentQuery query{whitelist, names};
    EXPECT_EQ(Groups(query), expected);
}

// The query that reads its file's index in step gives the groups, and the errors, of the one that
// holds the index, for whitelists that leave out runs of every length, whether it reads on to the
// next record it takes or seeks to it.
TEST_F(ZmwGroupQueryTest, StreamedQueryReadsAsTheHeldIndexDoes)
{
    std::mt19937 random{23};
    Holes holes;
    for (int run = 0; run < 150; ++run) {
        const auto hole = static_cast<std::int32_t>(random() % 60);
        for (std::uint32_t i = random() % 4; i < 4; ++i) holes.push_back(hole);
    }
    const std::string bam = Path("long.bam");
    // Long reads, so that the file spans many BGZF blocks.
    test::WriteIndexedBam(bam, holes, "unknown", 3000);
    for (int k = 0; k < 6; ++k) {
        Holes whitelist;
        for (std::int32_t hole = 0; hole < 60; ++hole) {
            if (random() % 6 >= static_cast<std::uint32_t>(k)) whitelist.push_back(hole);
        }
        WhitelistedQuery held{whitelist, {bam}};
        const ReaderThreads threads{k % 2 == 0 ? 0 : 2};
        const auto streamed = WhitelistedQuery::Streamed(whitelist, bam, threads);
        const std::vector<Group> expected = Groups(held);
        EXPECT_EQ(Groups(*streamed), expected) << "whitelist " << k;
        for (const std::uint64_t reach : {std::uint64_t{0}, std::uint64_t{1} << 40}) {
            const auto choose = [&whitelist](std::span<const VkiRowStream::Row> rows) {
                return std::find(whitelist.begin(), whitelist.end(), rows.front().holeNumber) != whitelist.end();
            };
            WhitelistedQuery byReach{std::make_unique<VkiStreamedBamReader>(
                BamFile{bam}, VkiRowStream{bam + ".vki", VKI_HOLE_NUMBER | VKI_FILE_OFFSET}, choose, threads,
                ReadOnReach::Bytes(reach))};
            EXPECT_EQ(Groups(byReach), expected) << "whitelist " << k << ", reading on " << reach << " bytes";
        }
    }

    const auto messageOf = [](const std::function<void()>& read) {
        try {
            read();
        } catch (const std::runtime_error& error) {
            return std::string{error.what()};
        }
        return std::string{"no error"};
    };
    const std::string vki = bam + ".vki";
    fs::copy_file(vki, Path("full.vki"));
    // A file shorter than its index, and one whose offsets land on other hole numbers.
    const std::vector<Holes> damaged{Holes(holes.begin(), holes.begin() + 40), [&] {
                                         Holes other = holes;
                                         other[31] = 99;
                                         return other;
                                     }()};
    for (const Holes& written : damaged) {
        test::WriteIndexedBam(bam, written, "unknown", 3000);
        fs::copy_file(Path("full.vki"), vki, fs::copy_options::overwrite_existing);
        for (const Holes& whitelist : {holes, Holes{holes[31], holes[45]}}) {
            const std::string expected = messageOf([&] {
                WhitelistedQuery held{whitelist, {bam}};
                Groups(held);
            });
            EXPECT_THAT(expected, StartsWith("[vkbam] "));
            EXPECT_EQ(messageOf([&] {
                          Holes sorted = whitelist;
                          std::sort(sorted.begin(), sorted.end());
                          sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
                          Groups(*WhitelistedQuery::Streamed(sorted, bam, ReaderThreads{0}));
                      }),
                      expected);
        }
    }
}

// Where the ZMWs it takes lie near each other, the streamed query reads on to them, with reader
// threads too: it reads no byte of the file twice, which a seek would do by throwing away what the
// threads read ahead. Between ZMWs far apart it still seeks.
TEST_F(ZmwGroupQueryTest, StreamedQueryReadsNoByteTwice)
{
    const auto& split = TestSupport::SharedSplitReads::Of(
        "--reads 40 --kinetics --adapters 16 --insert-min-len 1000 --insert-max-len 1300 --seed 7");
    const std::string bam = split.Segments();
    Holes holes = VkiRawData{bam + ".vki", VKI_HOLE_NUMBER}.basicData.holeNumber;
    holes.erase(std::unique(holes.begin(), holes.end()), holes.end());
    ASSERT_GE(holes.size(), 30U);
    const std::uint64_t fileBytes = fs::file_size(bam);
    // The index is read twice, to check it and as the stream; the header's block twice, by the
    // header's reader and the query's.
    const std::uint64_t bound = fileBytes + 2 * fs::file_size(bam + ".vki") + (64 << 10);

    const auto bytesRead = [&](const Holes& whitelist, int threads) {
        const std::uint64_t before = TestSupport::BytesReadSoFar();
        const std::vector<Group> groups = Groups(*WhitelistedQuery::Streamed(whitelist, bam, ReaderThreads{threads}));
        EXPECT_EQ(groups.size(), whitelist.size());
        return TestSupport::BytesReadSoFar() - before;
    };
    for (const int threads : {0, 1, 4, 8}) {
        for (const std::size_t step : {2, 3}) {
            Holes whitelist;
            for (std::size_t i = 0; i < holes.size(); i += step) whitelist.push_back(holes[i]);
            EXPECT_LE(bytesRead(whitelist, threads), bound) << threads << " threads, every " << step << " ZMWs";
        }
        EXPECT_LT(bytesRead({holes.front(), holes.back()}, threads), fileBytes / 2) << threads << " threads";
    }
}

// A file that goes on after its index's last row holds records no query by the index reaches
// (two files joined, the first one's index beside them): the streamed query fails at its end,
// whichever rows it read, naming the file and its index, as RequireEndAfterIndex does at once.
TEST_F(ZmwGroupQueryTest, AFileLongerThanItsIndexFailsAtTheEnd)
{
    const Holes holes{1, 1, 2, 3, 3, 5};
    const std::string bam = Path("long.bam");
    // Long reads, so that the file spans several BGZF blocks; the first records of both files
    // are the same, and so are their offsets.
    test::WriteIndexedBam(bam, holes, "unknown", 3000);
    fs::copy_file(bam + ".vki", Path("short.vki"));
    EXPECT_NO_THROW(RequireEndAfterIndex(BamFile{bam}, Utility::PinnedInput{bam + ".vki"}));
    Holes longer = holes;
    longer.insert(longer.end(), {6, 7, 7});
    test::WriteIndexedBam(bam, longer, "unknown", 3000);
    fs::copy_file(Path("short.vki"), bam + ".vki", fs::copy_options::overwrite_existing);

    const std::string message =
        "[vkbam] indexed BAM reader ERROR: index does not match BAM file: the file holds records after the last "
        "row of its index (6 rows); the index was written for a shorter file:\n  file: " +
        bam + "\n  index: " + bam + ".vki";
    for (const Holes& whitelist : {Holes{1, 2, 3, 5}, Holes{5}, Holes{1}, Holes{}}) {
        for (const int threads : {0, 2}) {
            SCOPED_TRACE(std::to_string(whitelist.size()) + " ZMWs, " + std::to_string(threads) + " threads");
            EXPECT_THAT([&] { Groups(*WhitelistedQuery::Streamed(whitelist, bam, ReaderThreads{threads})); },
                        ThrowsMessage<std::runtime_error>(message));
        }
    }
    EXPECT_THAT([&] { RequireEndAfterIndex(BamFile{bam}, Utility::PinnedInput{bam + ".vki"}); },
                ThrowsMessage<std::runtime_error>(message));
}

// The index of a longer file beside a complete shorter one (a file written anew, sorted say, its
// old index kept): the last row's offset lies past the end of a file that ends in its end-of-file
// block, which the index is to blame for. The same offset in a file cut short is damage.
TEST_F(ZmwGroupQueryTest, AnIndexPastTheEndOfACompleteFileDoesNotMatchIt)
{
    Holes holes;
    for (std::int32_t hole = 0; hole < 200; ++hole) holes.push_back(hole / 2);
    const std::string bam = Path("f.bam");
    const std::string vki = bam + ".vki";
    test::WriteIndexedBam(bam, holes, "unknown", 3000);
    const std::vector<std::uint64_t> offsets = VkiRawData{vki, VKI_FILE_OFFSET}.basicData.fileOffset;
    // The check seeks to the last row rather than read on to it.
    ASSERT_GT((offsets.back() >> 16) - (offsets.front() >> 16), std::uint64_t{2} << 16);
    const std::string full = TestSupport::ReadFile(bam);
    fs::copy_file(vki, Path("long.vki"));

    // The same reads, short, under the long file's index.
    test::WriteIndexedBam(bam, holes, "unknown", 20);
    fs::copy_file(Path("long.vki"), vki, fs::copy_options::overwrite_existing);
    ASSERT_LT(fs::file_size(bam), offsets.back() >> 16);
    EXPECT_THAT([&] { RequireEndAfterIndex(BamFile{bam}, Utility::PinnedInput{vki}); },
                ThrowsMessage<std::runtime_error>(
                    "[vkbam] indexed BAM reader ERROR: index does not match BAM file: row 199 gives offset " +
                    std::to_string(offsets.back()) + ", where the file holds no record:\n  file: " + bam +
                    "\n  index: " + vki));

    // The long file cut where the last row's block begins, and a byte further: its own index.
    for (const std::uint64_t cut : {offsets.back() >> 16, (offsets.back() >> 16) + 1}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        TestSupport::WriteFile(bam, full.substr(0, cut));
        EXPECT_THAT([&] { RequireEndAfterIndex(BamFile{bam}, Utility::PinnedInput{vki}); },
                    ThrowsMessage<std::runtime_error>(
                        StartsWith("[vkbam] BAM reader ERROR: cannot read from corrupted file:\n  file: " + bam)));
    }
}

// The streamed query holds a few blocks of its index, not its columns: the held index of a file
// of many rows costs 12 bytes a row from the start, the streamed one a fixed amount.
TEST_F(ZmwGroupQueryTest, StreamedQueryHoldsNoColumnOfItsIndex)
{
    // The heap the C library counts, its mapped blocks included.
    const auto heldBytes = [] {
        const auto info = mallinfo2();
        return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
    };
    {
        // The sanitizers' allocators keep a heap of their own, which the C library does not count.
        const std::int64_t before = heldBytes();
        const std::vector<char> probe(std::size_t{1} << 20);
        const std::int64_t counted = heldBytes() - before;
        [[maybe_unused]] const volatile char used = probe.back();  // not optimized away
        if (counted < std::int64_t{1} << 20) GTEST_SKIP() << "this allocator's heap is not counted";
    }
    constexpr std::int32_t kRows = 300000;
    Holes holes;
    for (std::int32_t i = 0; i < kRows; ++i) holes.push_back(i / 3);
    const std::string bam = Path("many.bam");
    test::WriteIndexedBam(bam, holes, "unknown", 10, "", 0);
    const Holes whitelist{1, kRows / 3 - 1};

    const std::int64_t beforeHeld = heldBytes();
    WhitelistedQuery held{whitelist, {bam}};
    const std::int64_t heldIndexBytes = heldBytes() - beforeHeld;
    EXPECT_GE(heldIndexBytes, std::int64_t{12} * kRows);

    const std::int64_t before = heldBytes();
    const auto streamed = WhitelistedQuery::Streamed(whitelist, bam, ReaderThreads{0});
    const std::int64_t streamedBytes = heldBytes() - before;
    EXPECT_EQ(Groups(*streamed).size(), 2U);
    EXPECT_LT(streamedBytes, std::int64_t{12} * kRows / 4)
        << "held by the query that holds its index: " << heldIndexBytes;
}

// A dataset lists the files: here a file of file names. The dataset may go as soon as the
// query and the reader are made.
TEST_F(ZmwGroupQueryTest, DatasetGivesItsBamFilesInOrder)
{
    const auto names = Files({{3, 5, 5}, {5, 8}}, "unknown");
    TestSupport::WriteFile(Path("in.fofn"), "f0.bam\nf1.bam\n");
    // f1's 5 waits in the merge while f0 still gives its 3, so it leads the group of 5.
    const std::vector<Group> expected{{Name(3, 0, 0)}, {Name(5, 1, 0), Name(5, 0, 1), Name(5, 0, 2)}};
    auto dataset = std::make_unique<DataSet>(Path("in.fofn"));
    ZmwGroupQuery query{{5, 3}, *dataset};
    auto reader = MakeVkiFilterCompositeReader(VkiZmwFilter{std::vector<std::int32_t>{5, 8}}, *dataset);
    dataset.reset();
    EXPECT_EQ(Groups(query), expected);
    Group records;
    for (const BamRecord& record : *reader) records.push_back(record.Raw().Name());
    EXPECT_EQ(records, (Group{Name(5, 0, 1), Name(5, 1, 0), Name(5, 0, 2), Name(8, 1, 1)}));
}

TEST_F(ZmwGroupQueryTest, RecordsKeepTheirFilesHeaders)
{
    const auto names = Files({{1}, {1}}, "unknown");
    ZmwGroupQuery query{{1}, names};
    std::vector<BamRecord> group;
    ASSERT_TRUE(query.GetNext(group));
    ASSERT_EQ(group.size(), 2U);
    EXPECT_EQ(group[0].HoleNumber(), 1);
    BamHeader first = group[0].Header();  // shares the header's data
    first.AddComment("first file only");
    EXPECT_EQ(group[0].Header().Comments().size(), 1U);
    EXPECT_TRUE(group[1].Header().Comments().empty());
}

TEST_F(ZmwGroupQueryTest, FilesThatCannotBeQueriedFailAtConstruction)
{
    EXPECT_THAT([] { ZmwGroupQuery query({1}, {}); },
                ThrowsMessage<std::runtime_error>("[vkbam] BAM header merging ERROR: no input filenames provided"));

    const auto names = Files({{1}, {2}}, "coordinate");
    const std::string cannotMerge = "[vkbam] BAM header ERROR: could not merge headers:\n";
    const std::vector<std::tuple<std::string, std::string, std::string>> mismatches{
        {"unknown", "", "  mismatched sort orders (@HD:SO) : (coordinate, unknown)\n"},
        {"coordinate", "@SQ\tSN:chr1\tLN:100\n", "  mismatched sequence lists (@SQ entries)\n"}};
    for (const auto& [sortOrder, extra, reason] : mismatches) {
        test::WriteIndexedBam(names[1], {2}, sortOrder, 200, extra);
        EXPECT_THAT([&] { ZmwGroupQuery query({1}, names); }, ThrowsMessage<std::runtime_error>(cannotMerge + reason));
    }

    test::WriteIndexedBam(names[1], {2}, "coordinate", 200);
    fs::remove(names[0] + ".vki");
    EXPECT_THAT(
        [&] { ZmwGroupQuery query({1}, names); },
        ThrowsMessage<std::runtime_error>("[vkbam] composite BAM reader ERROR: failed to open because the following "
                                          "files are missing a *.vki index:\n  " +
                                          names[0] + "\n"));
    // Coordinate-sorted with nothing to look for: no index is needed.
    ZmwGroupQuery nothing{{}, names};
    EXPECT_TRUE(Groups(nothing).empty());
}

}  // namespace
}  // namespace Veskor::BAM
