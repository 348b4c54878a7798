#pragma once

#include <cstdint>

#include "bam/io/VkiRow.h"

namespace Veskor::BAM {

class BamRecord;

// The index row of a record that starts at `offset` of the uncompressed BAM stream; aligned
// positions are computed afresh, whatever the record has cached. Throws what the record
// getters and the header lookup throw, and std::invalid_argument / std::out_of_range ("stoul")
// for a read-group id without leading hexadecimal digits.
VkiRow VkiRowOf(const BamRecord& record, std::uint64_t offset);

}  // namespace Veskor::BAM
