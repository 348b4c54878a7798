/*
 * Reads just the listed index rows of a BAM file, with no extra reader threads, and returns the
 * strand parsed from each record's name, in the order the reader yields them.
 */
#include "src/tools/undo/IndexRowStrands.h"

#include "bam/header/BamFile.h"
#include "bam/io/VkiIndexedBamReader.h"

namespace Veskor::Deconcat {

std::vector<NameStrand> StrandsOfRows(const std::shared_ptr<const Utility::PinnedInput>& file,
                                      std::shared_ptr<const BAM::VkiRawData> index, std::span<const uint64_t> rows)
{
    std::vector<NameStrand> strands;
    // No rows: no reader is opened at all.
    if (rows.empty()) return strands;
    strands.reserve(rows.size());
    BAM::VkiIndexedBamReader reader{BAM::VkiFilter{}, BAM::BamFile{file}, std::move(index), BAM::ReaderThreads{0}};
    reader.SetRows(rows);
    BAM::BamRecord record;
    while (reader.GetNext(record)) strands.push_back(StrandOfName(record.Raw().NameView()));
    return strands;
}

}  // namespace Veskor::Deconcat
