/*
 * Groups records by ZMW hole number across one or more BAM files, keeping only the ZMWs a
 * whitelist names. ZmwGroupQuery merges the files' headers and picks a path by the merged sort
 * order. Coordinate-sorted files go to WhitelistedAlignmentQuery, which precomputes each
 * whitelisted ZMW's index rows per file and reads exactly those rows through index-driven readers.
 * Other files go to WhitelistedQuery, which reads a hole-number-filtered composite or streamed
 * reader and cuts its output wherever the hole number changes. Both hand out one vector per group
 * from GetNext and return false once nothing is left.
 */
#include "bam/io/ZmwGroupQuery.h"

#include <tsl/robin_map.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>

#include "bam/dataset/DataSet.h"
#include "bam/header/BamErrors.h"
#include "bam/header/BamFile.h"
#include "bam/header/IndexFileName.h"
#include "bam/io/CompositeBamReader.h"
#include "bam/io/VkiFilter.h"
#include "bam/io/VkiIndexedBamReader.h"
#include "bam/io/VkiRawData.h"
#include "bam/io/VkiRowStream.h"
#include "bam/io/VkiStreamedBamReader.h"
#include "core/utility/ErrorText.h"

namespace Veskor::BAM {

// ---- WhitelistedQuery ----

struct WhitelistedQuery::Private
{
    // The record read ahead, which becomes the first record of the next group; reader is reset
    // once no record is left.
    BamRecord current;
    std::unique_ptr<internal::QueryBase<BamRecord>> reader;
};

WhitelistedQuery::WhitelistedQuery(std::vector<std::int32_t> zmwWhitelist, const std::vector<std::string>& bamFilenames,
                                   std::optional<ReaderThreads> threads,
                                   std::vector<std::shared_ptr<const VkiRawData>> indexes)
    : d_{std::make_unique<Private>()}
{
    // The whitelist serves only to select rows: it is not kept.
    d_->reader = MakeVkiFilterCompositeReader(VkiZmwFilter{std::move(zmwWhitelist), Compare::CONTAINS}, bamFilenames,
                                              threads, std::move(indexes));
    // Reads the first record ahead so that GetNext always starts with one in hand. For empty input
    // the reader is reset, and GetNext returns false at once.
    if (!d_->reader->GetNext(d_->current)) d_->reader.reset();
}

WhitelistedQuery::WhitelistedQuery(std::unique_ptr<internal::QueryBase<BamRecord>> reader)
    : d_{std::make_unique<Private>()}
{
    d_->reader = std::move(reader);
    if (!d_->reader->GetNext(d_->current)) d_->reader.reset();
}

std::unique_ptr<WhitelistedQuery> WhitelistedQuery::Streamed(std::vector<std::int32_t> zmwWhitelist,
                                                             const std::string& bamFilename, ReaderThreads threads)
{
    // binary_search assumes zmwWhitelist is sorted ascending. Only the run's first row is looked
    // at, since every row of a run shares its hole number.
    auto choose = [zmws = std::move(zmwWhitelist)](std::span<const VkiRowStream::Row> rows) {
        return std::binary_search(zmws.begin(), zmws.end(), rows.front().holeNumber);
    };
    // 0 extra basic columns: this choice reads only hole numbers, which the next overload always
    // adds.
    return Streamed(std::move(choose), 0, bamFilename, threads);
}

std::unique_ptr<WhitelistedQuery> WhitelistedQuery::Streamed(VkiStreamedBamReader::ZmwChoice choose,
                                                             std::uint8_t basicColumns, const std::string& bamFilename,
                                                             ReaderThreads threads)
{
    const BamFile file{bamFilename};
    // Hole numbers and file offsets are always streamed because the streamed reader needs them, on
    // top of whatever columns `choose` reads.
    VkiRowStream rows{IndexFileName(bamFilename),
                      static_cast<std::uint8_t>(basicColumns | VKI_HOLE_NUMBER | VKI_FILE_OFFSET)};
    return Streamed(std::move(choose), file, std::move(rows), threads);
}

std::unique_ptr<WhitelistedQuery> WhitelistedQuery::Streamed(VkiStreamedBamReader::ZmwChoice choose,
                                                             const BamFile& file, VkiRowStream rows,
                                                             ReaderThreads threads)
{
    return std::make_unique<WhitelistedQuery>(
        std::make_unique<VkiStreamedBamReader>(file, std::move(rows), std::move(choose), threads));
}

WhitelistedQuery::~WhitelistedQuery() = default;

// Groups are formed by adjacency: consecutive records with the hole number of the record held
// ahead. The first record with another hole number stays in current for the next call. A hole
// number that appears again after others forms a second group.
bool WhitelistedQuery::GetNext(std::vector<BamRecord>& records)
{
    records.clear();
    if (!d_->reader) return false;
    const std::int32_t holeNumber = d_->current.HoleNumber();
    // Records are moved into the group, not copied: the next one is read into a fresh record.
    records.push_back(std::move(d_->current));
    while (true) {
        d_->current = BamRecord{};
        if (!d_->reader->GetNext(d_->current)) {
            d_->reader.reset();
            return true;
        }
        if (d_->current.HoleNumber() != holeNumber) return true;
        records.push_back(std::move(d_->current));
    }
}

// ---- WhitelistedAlignmentQuery ----

namespace {

// Inflated blocks kept per file: a ZMW's records lie anywhere in a coordinate-sorted file, and
// neighbouring ZMWs often share blocks.
constexpr int kBlockCacheBytes = 32 << 20;

// The rows of each whitelisted ZMW in one file, grouped by the ZMW's position in the sorted
// whitelist: rows[start[k]] .. rows[start[k + 1]] belong to hole number k, ascending.
struct RowsByZmw
{
    std::vector<std::uint32_t> start;
    std::vector<std::uint64_t> rows;

    // For example, whitelist {5, 9} with holes 9, 5, 9, 7 gives counts start {0, 1, 2}, prefix
    // sums {0, 1, 3} and rows {1, 0, 2}. That places ZMW 5 at row 1 and ZMW 9 at rows 0 and 2,
    // while hole 7 is dropped.
    RowsByZmw(const VkiRawData& index, const tsl::robin_map<std::int32_t, std::uint32_t>& slots, std::size_t zmwCount)
        : start(zmwCount + 1, 0)
    {
        // Counting sort: one pass to count, one to place; rows stay ascending within a ZMW.
        const std::vector<std::int32_t>& holes = index.basicData.holeNumber;
        for (const std::int32_t hole : holes) {
            const auto slot = slots.find(hole);
            // Each count goes one slot up, so the prefix sum below turns start[k] into ZMW k's
            // first position.
            if (slot != slots.end()) ++start[slot->second + 1];
        }
        for (std::size_t k = 0; k < zmwCount; ++k) start[k + 1] += start[k];
        rows.resize(start[zmwCount]);
        // next holds each ZMW's write position, starting at its start entry.
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (std::uint64_t row = 0; row < holes.size(); ++row) {
            const auto slot = slots.find(holes[row]);
            if (slot != slots.end()) rows[next[slot->second]++] = row;
        }
    }
};

}  // namespace

struct WhitelistedAlignmentQuery::Private
{
    std::vector<std::int32_t> zmws;                     // sorted, distinct
    tsl::robin_map<std::int32_t, std::uint32_t> slots;  // the place of each in zmws, while files are added
    // The position in zmws of the ZMW the next GetNext serves.
    std::size_t nextZmw = 0;
    // One reader per file, in the same order as rows.
    std::vector<std::unique_ptr<VkiIndexedBamReader>> readers;
    std::vector<RowsByZmw> rows;
    std::deque<std::size_t> turns;  // files with records left of the current ZMW, in turn
};

WhitelistedAlignmentQuery::WhitelistedAlignmentQuery(std::vector<std::int32_t> zmwWhitelist,
                                                     const std::vector<std::string>& bamFilenames,
                                                     std::vector<std::shared_ptr<const VkiRawData>> indexes)
    : d_{std::make_unique<Private>()}
{
    // An empty whitelist returns before any file is checked or opened. That leaves no readers, and
    // GetNext returns false at once because nextZmw already equals zmws.size(), which is 0.
    if (!SetWhitelist(std::move(zmwWhitelist))) return;
    internal::CheckIndexesExist(bamFilenames);
    for (std::size_t i = 0; i < bamFilenames.size(); ++i) {
        const std::string& name = bamFilenames[i];
        // Without given indexes each file's reading index is loaded; otherwise indexes needs an
        // entry per file, and at() throws when it is short.
        AddFile(BamFile{name}, indexes.empty() ? internal::LoadReadingIndex(name) : indexes.at(i));
    }
    // slots is needed only while RowsByZmw tables are built, so it is dropped once every file is
    // added.
    d_->slots = {};
}

WhitelistedAlignmentQuery::WhitelistedAlignmentQuery(std::vector<std::int32_t> zmwWhitelist,
                                                     const std::vector<BamFile>& files,
                                                     const std::vector<std::shared_ptr<const VkiRawData>>& indexes)
    : d_{std::make_unique<Private>()}
{
    if (!SetWhitelist(std::move(zmwWhitelist))) return;
    for (std::size_t i = 0; i < files.size(); ++i) AddFile(files[i], indexes.at(i));
    d_->slots = {};
}

// Sorting and removing duplicates makes groups come out in ascending hole number, each ZMW once,
// and slot k is the hole number's position. For example, {9, 5, 9} becomes {5, 9} with 5 in slot 0
// and 9 in slot 1. Returns false for an empty whitelist.
bool WhitelistedAlignmentQuery::SetWhitelist(std::vector<std::int32_t> zmwWhitelist)
{
    d_->zmws = std::move(zmwWhitelist);
    std::sort(d_->zmws.begin(), d_->zmws.end());
    d_->zmws.erase(std::unique(d_->zmws.begin(), d_->zmws.end()), d_->zmws.end());
    d_->slots.reserve(d_->zmws.size());
    for (std::size_t k = 0; k < d_->zmws.size(); ++k) {
        d_->slots.emplace(d_->zmws[k], static_cast<std::uint32_t>(k));
    }
    return !d_->zmws.empty();
}

void WhitelistedAlignmentQuery::AddFile(const BamFile& file, std::shared_ptr<const VkiRawData> index)
{
    // The reader starts selecting no rows; GetNext hands it one ZMW's rows at a time through
    // SetRows.
    const VkiFilter nothingYet{VkiZmwFilter{std::vector<std::int32_t>{}, Compare::CONTAINS}};
    d_->rows.emplace_back(*index, d_->slots, d_->zmws.size());
    d_->readers.push_back(std::make_unique<VkiIndexedBamReader>(nothingYet, file, std::move(index),
                                                                VkiIndexedBamReader::ScatteredReads{kBlockCacheBytes}));
}

WhitelistedAlignmentQuery::~WhitelistedAlignmentQuery() = default;

// Each call serves the next whitelisted ZMW in ascending order, including one that no file holds,
// which yields an empty vector and true. It returns false only after the last ZMW.
bool WhitelistedAlignmentQuery::GetNext(std::vector<BamRecord>& records)
{
    records.clear();
    if (d_->nextZmw == d_->zmws.size()) return false;
    const std::size_t k = d_->nextZmw++;
    d_->turns.clear();
    for (std::size_t file = 0; file < d_->readers.size(); ++file) {
        const RowsByZmw& rows = d_->rows[file];
        // This file's rows for ZMW k, from start[k] up to start[k + 1], ascending.
        const std::span<const std::uint64_t> mine{rows.rows.data() + rows.start[k],
                                                  rows.rows.data() + rows.start[k + 1]};
        if (mine.empty()) continue;
        d_->readers[file]->SetRows(mine);
        d_->turns.push_back(file);
    }
    // Records of one ZMW are equal in merge order, so the files take turns, a file leaving
    // when it has no record left: the order the hole-number merge gives them.
    BamRecord record;
    // Round robin across files. With file A holding two records and B one, the order is A, B, A: B
    // leaves after its failing GetNext, then A leaves after its own.
    while (!d_->turns.empty()) {
        const std::size_t file = d_->turns.front();
        d_->turns.pop_front();
        if (!d_->readers[file]->GetNext(record)) continue;
        records.push_back(std::move(record));
        // record is reset after the move, so the next read fills a fresh record.
        record = BamRecord{};
        d_->turns.push_back(file);
    }
    // After the last ZMW the readers are freed, releasing their files and block caches.
    if (d_->nextZmw == d_->zmws.size()) d_->readers.clear();
    return true;
}

// ---- ZmwGroupQuery ----

namespace {

// The sort order of the files' merged header, whose merge also checks that the files go
// together. The headers are gone before the query opens the files again.
std::string MergedSortOrder(const std::vector<std::string>& bamFilenames)
{
    BamHeader merged = BamFile{bamFilenames.front()}.Header().DeepCopy();
    for (std::size_t i = 1; i < bamFilenames.size(); ++i) {
        merged.Merge(BamFile{bamFilenames[i]}.Header());
    }
    return merged.SortOrder();
}

}  // namespace

ZmwGroupQuery::ZmwGroupQuery(std::vector<std::int32_t> zmwWhitelist, const std::vector<std::string>& bamFilenames,
                             std::optional<ReaderThreads> threads,
                             std::vector<std::shared_ptr<const VkiRawData>> indexes)
{
    // Empty input is refused here, before MergedSortOrder calls front() on the list.
    if (bamFilenames.empty()) {
        throw std::runtime_error{Utility::ErrorText{BamErrors::BamHeaderMerging, "no input filenames provided"}};
    }
    // Only the exact sort order "coordinate" takes the alignment path; any other value groups by
    // reading records in file order.
    if (MergedSortOrder(bamFilenames) == "coordinate") {
        query_ = std::make_unique<WhitelistedAlignmentQuery>(std::move(zmwWhitelist), bamFilenames, std::move(indexes));
    } else {
        query_ = std::make_unique<WhitelistedQuery>(std::move(zmwWhitelist), bamFilenames, threads, std::move(indexes));
    }
}

ZmwGroupQuery::ZmwGroupQuery(std::vector<std::int32_t> zmwWhitelist, const DataSet& dataset)
    : ZmwGroupQuery{std::move(zmwWhitelist), dataset.BamFilenames()}
{}

ZmwGroupQuery::~ZmwGroupQuery() = default;

// Forwards to whichever query the constructor chose.
bool ZmwGroupQuery::GetNext(std::vector<BamRecord>& records) { return query_->GetNext(records); }

}  // namespace Veskor::BAM
