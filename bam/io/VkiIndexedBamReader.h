#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "bam/header/BamFile.h"
#include "bam/io/BamReader.h"
#include "bam/io/IndexDisagreement.h"
#include "bam/io/ReadOnReach.h"
#include "bam/io/VkiFilter.h"

namespace Veskor::BAM {

class VkiRawData;

// A run of consecutive selected rows of one index.
struct IndexRowBlock
{
    std::uint64_t firstRow = 0;
    std::uint64_t numRows = 0;
    // BGZF virtual offset of the first row's record.
    std::int64_t virtualOffset = -1;
};

// Reads only the rows of one BAM file that a filter selects in the file's .vki index, in row
// order. A run of consecutive rows is read as one stream; between runs it reads on to the next
// run as far as ReadOnReach says, and seeks beyond. Every record is
// checked against its index row: a file that ends before its index's rows, or whose row offset
// lands on no record or on a record of another hole number, is an error naming the file, which
// IndexDisagreement words.
class VkiIndexedBamReader : public BamReader
{
public:
    // Opens the file (as BamReader, with its reader threads) and selects rows with `filter`.
    VkiIndexedBamReader(VkiFilter filter, const BamFile& file, std::shared_ptr<const VkiRawData> index,
                        std::optional<ReaderThreads> threads = std::nullopt);
    // The same, reading on as far as `reach` instead of as far as the threads read ahead.
    VkiIndexedBamReader(VkiFilter filter, const BamFile& file, std::shared_ptr<const VkiRawData> index,
                        ReaderThreads threads, ReadOnReach reach);
    // For selections scattered over the file (records of one ZMW in coordinate order): no
    // reader threads, a cache of inflated blocks instead (BamReader::ScatteredReads).
    using BamReader::ScatteredReads;
    VkiIndexedBamReader(VkiFilter filter, const BamFile& file, std::shared_ptr<const VkiRawData> index,
                        ScatteredReads scattered);
    ~VkiIndexedBamReader() override;

    // Selects the rows `filter` accepts (every row for a filter without children); reading
    // starts again at the first of them. Throws what the filter throws.
    void SetFilter(const VkiFilter& filter);
    // Selects exactly these rows, ascending and distinct, without asking a filter. Throws
    // std::out_of_range for a row outside the index, std::invalid_argument for rows out of order.
    void SetRows(std::span<const std::uint64_t> rows);

    // Reads the next selected record. Throws BamReader's errors, and std::runtime_error naming
    // the file for a file shorter than its index or a record that does not match its row.
    bool GetNext(BamRecord& record) override;

    // Seeks made so far.
    std::size_t SeekCount() const;

protected:
    int ReadRawData(htsFile* file, bam1_t* record) override;

private:
    void Init(VkiFilter filter, const BamFile& file, std::shared_ptr<const VkiRawData> index);
    IndexDisagreement Disagreement() const;

    struct Private;
    std::unique_ptr<Private> d_;
};

namespace internal {

std::string IndexedReaderSeekFailed(const std::string& fileName, std::int64_t virtualOffset);

}  // namespace internal

}  // namespace Veskor::BAM
