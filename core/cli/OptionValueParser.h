#pragma once

#include <string>

#include "core/cli/OptionValue.h"

namespace Veskor::CLI_v2::internal {

// Converts one command-line value of the option `optionName` (as typed, without its dashes) to
// the option's type. Numbers are read whole by Utility's one reader (NumberText.h), whose errors
// name the option and the value; an INT value is held to 32 bits, which is what the tools read.
// Throws CommandLineParserException for a bad switch value and for a negative number of a UINT
// option.
OptionValue OptionValueFromString(OptionValueType type, const std::string& text, const std::string& optionName);

}  // namespace Veskor::CLI_v2::internal
