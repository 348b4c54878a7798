#pragma once

#include <cstdint>
#include <string_view>

namespace Veskor::BAM {

// What a read is, from its read group's read type (or its name when that is unknown).
enum class RecordType : int32_t
{
    ZMW = 0,
    HQREGION = 1,
    SUBREAD = 2,
    CCS = 3,
    SCRAP = 4,
    UNKNOWN = 5,
    TRANSCRIPT = 6,
    SEGMENT = 7,
};

// Whether a read of this type counts its query range from "qs" to "qe" (or its name's last field);
// CCS and TRANSCRIPT reads count theirs from 0 to their length.
constexpr bool QueryRangeInTags(RecordType type) noexcept
{
    return type != RecordType::CCS && type != RecordType::TRANSCRIPT;
}

// The type a read-group read-type word names (exact, case-sensitive); UNKNOWN for any other word.
RecordType RecordTypeFromReadType(std::string_view readType) noexcept;

// Builds the table of scrap ZMW type characters ("C", "M", "N", "S"); called once at start-up.
// Any lookup builds it too.
void InitScrapZmwTypeTable();

// The scrap ZMW type of an "sz" character: the character itself when it is in the table, else 0.
uint8_t ScrapZmwTypeOf(uint8_t character);

}  // namespace Veskor::BAM
