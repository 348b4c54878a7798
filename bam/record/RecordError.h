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

}  // namespace Veskor::BAM::internal
