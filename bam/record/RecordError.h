#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Veskor::BAM::internal {

// Throws std::runtime_error "[vkbam] BAM record ERROR: " + problem.
[[noreturn]] void ThrowRecordError(const std::string& problem);
// The same with the line "  read: <readName>" behind; `problem` ends in ":".
[[noreturn]] void ThrowRecordError(const std::string& problem, std::string_view readName);

}  // namespace Veskor::BAM::internal

namespace Veskor::BAM {
class RawBamRecord;
}

namespace Veskor::BAM::internal {

// Throws the record error "query range <start>_<end> does not match the read's <n> bases:" with
// the read's line unless end - start is the record's sequence length.
void CheckQueryRangeMatchesBases(const RawBamRecord& record, int32_t start, int32_t end);

// Throws the record error "tag <tag> is not <expected> (stored as '<type>'):", or "tag <tag> is
// missing (expected <expected>):" when the record has no such tag, with the read's line: the
// error of a getter that finds a tag of another type than it reads.
[[noreturn]] void ThrowWrongTagType(const RawBamRecord& record, std::string_view tag, std::string_view expected);

// What kinetics are read from: 8-bit codes or 16-bit frame counts.
inline constexpr std::string_view FRAMES_ARRAY_TYPES = "a uint8_t or uint16_t array";

}  // namespace Veskor::BAM::internal
