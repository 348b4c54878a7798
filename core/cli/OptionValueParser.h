#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/cli/OptionValue.h"

namespace Veskor::CLI_v2::internal {

// Converts one command-line value to the option's type. Numbers accept an exponent or a
// K/M/G multiplier (powers of ten). Throws CommandLineParserException for a bad switch value,
// std::runtime_error for an empty text or unknown multiplier, std::invalid_argument for text
// without a number and std::out_of_range for a number the type cannot hold (or not finite).
OptionValue OptionValueFromString(OptionValueType type, const std::string& text);

// `value` truncated toward zero as an Int, or nothing when Int cannot hold it (or it is NaN).
// For numbers in exponent form on the command line and floating-point defaults alike.
template <typename Int>
std::optional<Int> TruncatedToInteger(double value)
{
    const double truncated = std::trunc(value);
    // 2^63 and 2^64 are exact in double; the range is half-open at the top.
    const double upper = std::ldexp(1.0, std::numeric_limits<Int>::digits);
    const double lower = std::numeric_limits<Int>::is_signed ? -upper : 0.0;
    if (!(truncated >= lower && truncated < upper)) return std::nullopt;
    return static_cast<Int>(truncated);
}

}  // namespace Veskor::CLI_v2::internal
