#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bam/io/VkiRawData.h"
#include "core/runfiles/PinnedInput.h"
#include "src/tools/undo/StitchRecords.h"

namespace Veskor::Deconcat {

// The strand, from its name, of the record at each of `rows` (ascending, distinct) of the BAM file
// of `file` with its loaded `index`: an index tells no strand, and the two strands of a ZMW may
// share a read group. Reads those records alone. Throws the reader's errors, naming the file.
std::vector<NameStrand> StrandsOfRows(const std::shared_ptr<const Utility::PinnedInput>& file,
                                      std::shared_ptr<const BAM::VkiRawData> index, std::span<const uint64_t> rows);

}  // namespace Veskor::Deconcat
