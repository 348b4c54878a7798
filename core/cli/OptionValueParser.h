#pragma once

#include <string>

#include "core/cli/OptionValue.h"

namespace Veskor::CLI_v2::internal {

// Converts one command-line value of the option `optionName` (as typed, without its dashes) to
// the option's type. Numbers are read whole by Utility's one reader (NumberText.h), whose errors
// name the option and the value. Throws CommandLineParserException for a bad switch value.
OptionValue OptionValueFromString(OptionValueType type, const std::string& text, const std::string& optionName);

}  // namespace Veskor::CLI_v2::internal
