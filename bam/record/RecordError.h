#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Veskor::BAM::internal {

// The start of every error message of the record code.
inline constexpr std::string_view RECORD_ERROR = "[vkbam] BAM record ERROR: ";

// Throws std::runtime_error RECORD_ERROR + problem.
[[noreturn]] void ThrowRecordError(const std::string& problem);

}  // namespace Veskor::BAM::internal

namespace Veskor::BAM {
class RawBamRecord;
}

namespace Veskor::BAM::internal {

// Throws RECORD_ERROR "query range <start>_<end> of '<name>' does not match its <n> bases" unless
// end - start is the record's sequence length.
void CheckQueryRangeMatchesBases(const RawBamRecord& record, int32_t start, int32_t end);

// Throws RECORD_ERROR "tag <tag> of read '<name>' is not <expected> (stored as '<type>')", or
// "... is missing (expected <expected>)" when the record has no such tag: the error of a getter
// that finds a tag of another type than it reads.
[[noreturn]] void ThrowWrongTagType(const RawBamRecord& record, std::string_view tag, std::string_view expected);

// What kinetics are read from: 8-bit codes or 16-bit frame counts.
inline constexpr std::string_view FRAMES_ARRAY_TYPES = "a uint8_t or uint16_t array";

}  // namespace Veskor::BAM::internal
