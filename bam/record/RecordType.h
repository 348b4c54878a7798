#pragma once

#include <cstdint>

#include "bam/header/ReadGroupTypes.h"

namespace Veskor::BAM {

// Whether a read of this type counts its query range from "qs" to "qe" (or its name's last field);
// CCS and TRANSCRIPT reads count theirs from 0 to their length.
constexpr bool QueryRangeInTags(RecordType type) noexcept
{
    return type != RecordType::CCS && type != RecordType::TRANSCRIPT;
}

// Builds the table of scrap ZMW type characters ("C", "M", "N", "S"); called once at start-up.
// Any lookup builds it too.
void InitScrapZmwTypeTable();

// The scrap ZMW type of an "sz" character: the character itself when it is in the table, else 0.
uint8_t ScrapZmwTypeOf(uint8_t character);

}  // namespace Veskor::BAM
