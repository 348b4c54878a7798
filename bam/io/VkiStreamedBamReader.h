#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "bam/header/BamFile.h"
#include "bam/io/BamReader.h"
#include "bam/io/VkiRowStream.h"

namespace Veskor::BAM {

// Reads the records of one BAM file that a choice takes, in file order, as VkiIndexedBamReader
// reads the rows a filter selects, but reads the file's index in step (VkiRowStream) instead of
// holding it: its memory does not grow with the file. Checks every record against its row and
// fails as VkiIndexedBamReader does.
class VkiStreamedBamReader : public BamReader
{
public:
    // Given the rows of one run of consecutive rows with one hole number, in order, says whether
    // to read their records; asked once per run, in file order, before any record of the run is
    // read.
    using ZmwChoice = std::function<bool(std::span<const VkiRowStream::Row> rows)>;

    // `rows` stands before its first row and has hole numbers and offsets, and the columns
    // `choose` looks at.
    VkiStreamedBamReader(const BamFile& file, VkiRowStream rows, ZmwChoice choose, ReaderThreads threads);
    ~VkiStreamedBamReader() override;

    bool GetNext(BamRecord& record) override;

protected:
    int ReadRawData(htsFile* file, bam1_t* record) override;

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

}  // namespace Veskor::BAM
