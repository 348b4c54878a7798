#pragma once

#include <cstdint>

#include "bam/record/BamRecord.h"

namespace Veskor::BAM {

// A new record holding the piece [start, end) of `source`'s query range, as a copy of `source`
// clipped with BamRecord::ClipToQueryRange would, without copying the whole record first. Shares
// the source's header; the source is unchanged. Throws the clip's errors.
BamRecord ClippedCopy(const BamRecord& source, int32_t start, int32_t end);

}  // namespace Veskor::BAM
