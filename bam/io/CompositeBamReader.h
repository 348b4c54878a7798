#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bam/header/BamFile.h"
#include "bam/io/BamReader.h"
#include "bam/io/Compare.h"
#include "bam/io/QueryBase.h"
#include "bam/io/VkiFilter.h"

namespace Veskor::BAM {

class DataSet;
class VkiRawData;

// One per-file reader of a merge and the record it has read ahead.
struct ReaderMergeEntry
{
    std::unique_ptr<BamReader> reader;
    BamRecord record;
};

// Merges the records of several BAM files into one stream, always handing out the smallest
// read-ahead record by OrderBy; each file is followed by its current head only. Of equal
// records, the one inserted first comes first, so files with equal hole numbers take turns.
template <typename OrderBy>
class SortedCompositeBamReader;

template <>
class SortedCompositeBamReader<Compare::Zmw> : public internal::QueryBase<BamRecord>
{
public:
    // Opens every file with a BamReader and reads its first record. Throws the readers' errors.
    explicit SortedCompositeBamReader(std::vector<BamFile> files);
    ~SortedCompositeBamReader() override;

    // The record with the smallest hole number; false once every file is exhausted. Throws
    // the readers' and BamRecord::HoleNumber's errors; the reader that failed is dropped.
    bool GetNext(BamRecord& record) override;

    const std::vector<BamFile>& Files() const { return files_; }

protected:
    struct NoReaders
    {};
    // Keeps the files without opening readers; the derived reader adds its own.
    SortedCompositeBamReader(std::vector<BamFile> files, NoReaders);

    using MergeSet = std::multimap<std::int32_t, ReaderMergeEntry>;
    // Reads the reader's first record and, when there is one, adds it to `set` after every
    // entry of equal hole number; a reader without records is dropped.
    static void AddReader(MergeSet& set, std::unique_ptr<BamReader> reader);

    MergeSet mergeSet_;

private:
    std::vector<BamFile> files_;
};

// The composite whose per-file readers read only the rows a VkiFilter selects in each file's
// .vki index, which is loaded once at construction.
template <typename OrderBy>
class VkiFilterCompositeBamReader;

template <>
class VkiFilterCompositeBamReader<Compare::Zmw> : public SortedCompositeBamReader<Compare::Zmw>
{
public:
    // Opens and checks the BAM files, loads "<file>.vki" for each (its hole numbers and offsets,
    // all the reading needs) unless `indexes` holds them, one per file with those columns, and
    // selects rows with `filter`. Throws std::runtime_error listing every file without its
    // index, and the errors of opening, loading and reading the first records.
    // Its per-file readers get `threads` (BamReader).
    VkiFilterCompositeBamReader(VkiFilter filter, const std::vector<std::string>& bamFilenames,
                                std::optional<ReaderThreads> threads = std::nullopt,
                                std::vector<std::shared_ptr<const VkiRawData>> indexes = {});
    VkiFilterCompositeBamReader(VkiFilter filter, std::vector<BamFile> files,
                                std::optional<ReaderThreads> threads = std::nullopt,
                                std::vector<std::shared_ptr<const VkiRawData>> indexes = {});
    // The BAM files the dataset lists (DataSet::BamFiles), in its order.
    VkiFilterCompositeBamReader(VkiFilter filter, const DataSet& dataset);

    // Starts every file again at the rows `filter` selects; records read ahead are dropped.
    // Throws, leaving no record to read, as the constructor does for missing indexes and for
    // the errors of reopening the files.
    void SetFilter(const VkiFilter& filter);

    // The loaded indexes, position i for file i.
    const std::vector<std::shared_ptr<const VkiRawData>>& Indexes() const { return *indexes_; }

private:
    std::shared_ptr<std::vector<std::shared_ptr<const VkiRawData>>> indexes_;
    std::optional<ReaderThreads> threads_;
};

// A composite over the files restricted by this one ZMW filter.
std::unique_ptr<VkiFilterCompositeBamReader<Compare::Zmw>> MakeVkiFilterCompositeReader(
    VkiZmwFilter filter, const std::vector<std::string>& bamFilenames,
    std::optional<ReaderThreads> threads = std::nullopt, std::vector<std::shared_ptr<const VkiRawData>> indexes = {});
std::unique_ptr<VkiFilterCompositeBamReader<Compare::Zmw>> MakeVkiFilterCompositeReader(VkiZmwFilter filter,
                                                                                        const DataSet& dataset);

namespace internal {

// Throws the composite reader's error listing the BAM files of `files` that have no ".vki"
// beside them; does nothing when all have one.
void CheckIndexesExist(const std::vector<std::string>& bamFilenames);

// Loads the ".vki" of a BAM file with the columns an index-driven reader uses: hole numbers and
// offsets.
std::shared_ptr<const VkiRawData> LoadReadingIndex(const std::string& bamFilename);

}  // namespace internal

}  // namespace Veskor::BAM
