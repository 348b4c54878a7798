#pragma once

#include <cstdint>

#include "bam/record/RawBamRecord.h"

namespace Veskor::BAM {

// Checks that every tag a record holds one value per base of (by the per-base tag table: the
// quality and base texts and the kinetics) has as many values as the record has bases, and
// returns which of these tags it holds, one bit each (PerBaseTagIndex). Throws std::runtime_error
// "[vkbam] BAM record ERROR: per-base tag '<tag>' holds <n> values against <m> bases:" with a
// "read: <name>" line otherwise, or when such a tag is neither a text nor an array.
uint32_t CheckPerBaseLengths(const RawBamRecord& record);

}  // namespace Veskor::BAM
