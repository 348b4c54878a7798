#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bam/header/BamFile.h"
#include "bam/io/BamReader.h"

namespace Veskor::BAM {

class VkiRowStream;

// Reads the records of one BAM file whose hole numbers a whitelist holds, in file order, as
// VkiIndexedBamReader does, but reads the file's index in step (VkiRowStream) instead of holding
// it: its memory does not grow with the file. Checks every record against its row and fails as
// VkiIndexedBamReader does.
class VkiStreamedBamReader : public BamReader
{
public:
    // `rows` stands before its first row and has hole numbers and offsets; `zmwWhitelist` is
    // ascending and distinct.
    VkiStreamedBamReader(const BamFile& file, VkiRowStream rows, std::vector<std::int32_t> zmwWhitelist,
                         ReaderThreads threads);
    ~VkiStreamedBamReader() override;

    bool GetNext(BamRecord& record) override;

protected:
    int ReadRawData(htsFile* file, bam1_t* record) override;

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

}  // namespace Veskor::BAM
