#pragma once

#include <string>
#include <string_view>

namespace Veskor::BAM::internal {

// The start of every error message of the record code.
inline constexpr std::string_view RECORD_ERROR = "[vkbam] BAM record ERROR: ";

// Throws std::runtime_error RECORD_ERROR + problem.
[[noreturn]] void ThrowRecordError(const std::string& problem);

}  // namespace Veskor::BAM::internal
