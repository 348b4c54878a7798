#pragma once

#include <cstdint>
#include <string>

#include "bam/io/BamReader.h"
#include "bam/record/BamRecord.h"

namespace Veskor::BAM {

// The one decision for a BAM file found to disagree with its index, however it was found: a file
// that is not whole is cut short or damaged, and gets the reader's error of such a file
// (BamReader::RequireWhole); a whole one is a file the index does not match ("index does not
// match BAM file"). Each error call throws the one or the other; the pin's error first when the
// file has changed since the run opened it.
class IndexDisagreement
{
public:
    // For the file `reader` reads and its index `indexName` of `numReads` rows.
    IndexDisagreement(const BamReader& reader, std::string indexName, std::uint64_t numReads);

    // The data ended before the record of row `row`.
    [[noreturn]] void EndsBefore(std::uint64_t row) const;
    // The record of row `row` could not be read after a seek to its offset `virtualOffset`, or
    // was no record: past the data, inside a block's header or past its end, or mid-record.
    [[noreturn]] void NoRecordAt(std::uint64_t row, std::uint64_t virtualOffset) const;
    // After the seek to row `row`'s offset failed: the index's error when the file is cut short or
    // holds no data there; returns otherwise, the seek's own failure.
    void RequireDataAt(std::uint64_t row, std::uint64_t virtualOffset) const;
    // The record read for row `row` is of hole number `found.HoleNumber()`, not `expected`.
    [[noreturn]] void OtherHoleNumber(std::uint64_t row, std::int32_t expected, const BamRecord& found) const;
    // The file holds records after the index's last row.
    [[noreturn]] void RecordsAfterLastRow() const;

private:
    const BamReader& reader_;
    std::string indexName_;
    std::uint64_t numReads_;
};

}  // namespace Veskor::BAM
