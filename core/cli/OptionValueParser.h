#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/cli/OptionValue.h"

namespace Veskor::CLI_v2::internal {

// Converts one command-line value of the option `optionName` (as typed, without its dashes) to
// the option's type. Numbers are read whole by Utility's one reader (NumberText.h), whose errors
// name the option and the value; an INT value is held to 32 bits, which is what the tools read,
// and an INT or UINT value to `minimum` when there is one. Throws CommandLineParserException for a
// bad switch value.
OptionValue OptionValueFromString(OptionValueType type, const std::string& text, const std::string& optionName,
                                  std::optional<int64_t> minimum = std::nullopt);

}  // namespace Veskor::CLI_v2::internal
