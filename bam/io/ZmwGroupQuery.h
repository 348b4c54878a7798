#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bam/io/BamReader.h"
#include "bam/io/QueryBase.h"
#include "bam/io/VkiStreamedBamReader.h"
#include "bam/record/BamRecord.h"

namespace Veskor::BAM {

class DataSet;
class VkiRawData;

// Hands out the records of indexed BAM files one ZMW at a time, for the hole numbers of a
// whitelist only. Every file needs its ".vki" beside it.
//
// Files not sorted by coordinate: a group is a maximal run of records with one hole number in
// the files' hole-number merge order, so a ZMW whose records are not contiguous comes as
// several groups, and every group holds at least one record.
// Coordinate-sorted files: one group per distinct whitelisted hole number, ascending, with
// every record of that ZMW from every file (files taking turns); a group may be empty.
class ZmwGroupQuery : public internal::QueryBase<std::vector<BamRecord>>
{
public:
    // Opens every file, merges their headers to learn the sort order, loads the indexes and
    // selects the rows. Throws std::runtime_error "[vkbam] BAM header merging ERROR: no input
    // filenames provided" for no files, and the errors of opening files, merging headers,
    // loading indexes (one message listing every file without one) and reading. The readers of
    // unsorted files get `threads` (BamReader); those of sorted files jump about and get none.
    // `indexes`, when given, are the files' loaded indexes, one per file, with at least their
    // hole numbers and offsets; the query then loads none.
    ZmwGroupQuery(std::vector<std::int32_t> zmwWhitelist, const std::vector<std::string>& bamFilenames,
                  std::optional<ReaderThreads> threads = std::nullopt,
                  std::vector<std::shared_ptr<const VkiRawData>> indexes = {});
    // The BAM files the dataset lists (DataSet::BamFilenames); the dataset may be destroyed as
    // soon as the query is made.
    ZmwGroupQuery(std::vector<std::int32_t> zmwWhitelist, const DataSet& dataset);
    ~ZmwGroupQuery() override;

    // Empties `records` and fills it with the next group; false, with `records` empty, when no
    // group is left. Throws the readers' errors (truncated or corrupt files, an index that does
    // not match its file); the group being gathered is then not handed out.
    bool GetNext(std::vector<BamRecord>& records) override;

private:
    std::unique_ptr<internal::QueryBase<std::vector<BamRecord>>> query_;
};

// Groups of unsorted input: maximal runs of one hole number in merge order.
class WhitelistedQuery : public internal::QueryBase<std::vector<BamRecord>>
{
public:
    WhitelistedQuery(std::vector<std::int32_t> zmwWhitelist, const std::vector<std::string>& bamFilenames,
                     std::optional<ReaderThreads> threads = std::nullopt,
                     std::vector<std::shared_ptr<const VkiRawData>> indexes = {});
    ~WhitelistedQuery() override;
    bool GetNext(std::vector<BamRecord>& records) override;

    // The groups of one file alone, its index read as the file is (VkiStreamedBamReader): memory
    // that does not grow with the file. `zmwWhitelist` ascending and distinct. Throws the
    // errors of opening the file and of checking its index (VkiRowStream), and the reader's.
    static std::unique_ptr<WhitelistedQuery> Streamed(std::vector<std::int32_t> zmwWhitelist,
                                                      const std::string& bamFilename, ReaderThreads threads);
    // The same, for the ZMWs `choose` takes, asked with the index rows of each run of one hole
    // number (VkiStreamedBamReader), which carry hole numbers, offsets and `basicColumns`.
    static std::unique_ptr<WhitelistedQuery> Streamed(VkiStreamedBamReader::ZmwChoice choose, std::uint8_t basicColumns,
                                                      const std::string& bamFilename, ReaderThreads threads);
    // The same on a file opened already and its index, `rows` (standing before its first row,
    // with hole numbers, offsets and the columns `choose` looks at).
    static std::unique_ptr<WhitelistedQuery> Streamed(VkiStreamedBamReader::ZmwChoice choose, const BamFile& file,
                                                      VkiRowStream rows, ReaderThreads threads);

    // The groups of the records `reader` hands out, in its order.
    explicit WhitelistedQuery(std::unique_ptr<internal::QueryBase<BamRecord>> reader);

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

// Groups of coordinate-sorted input: one per distinct whitelisted hole number, ascending.
// The rows of every whitelisted ZMW are found in one pass over each index, and each file is
// opened once, so the cost is linear in index rows plus hole numbers.
class WhitelistedAlignmentQuery : public internal::QueryBase<std::vector<BamRecord>>
{
public:
    WhitelistedAlignmentQuery(std::vector<std::int32_t> zmwWhitelist, const std::vector<std::string>& bamFilenames,
                              std::vector<std::shared_ptr<const VkiRawData>> indexes = {});
    // The same on files opened already, with their loaded indexes (one per file, with at least
    // their hole numbers and offsets).
    WhitelistedAlignmentQuery(std::vector<std::int32_t> zmwWhitelist, const std::vector<BamFile>& files,
                              const std::vector<std::shared_ptr<const VkiRawData>>& indexes);
    ~WhitelistedAlignmentQuery() override;
    bool GetNext(std::vector<BamRecord>& records) override;

private:
    // Takes the whitelist; false when it is empty, and no file needs opening.
    bool SetWhitelist(std::vector<std::int32_t> zmwWhitelist);
    void AddFile(const BamFile& file, std::shared_ptr<const VkiRawData> index);

    struct Private;
    std::unique_ptr<Private> d_;
};

}  // namespace Veskor::BAM
