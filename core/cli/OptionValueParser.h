#pragma once

#include <string>

#include "core/cli/OptionValue.h"

namespace Veskor::CLI_v2::internal {

// Converts one command-line value to the option's type. Numbers accept an exponent or a
// K/M/G multiplier (powers of ten). Throws CommandLineParserException for a bad switch value,
// std::runtime_error for an empty text or unknown multiplier, std::invalid_argument for text
// without a number and std::out_of_range for a number the type cannot hold (or not finite).
OptionValue OptionValueFromString(OptionValueType type, const std::string& text);

}  // namespace Veskor::CLI_v2::internal
