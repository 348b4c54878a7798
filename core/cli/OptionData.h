#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/cli/Option.h"
#include "core/cli/OptionValue.h"

namespace Veskor::CLI_v2::internal {

// One option definition after parsing; a plain value copied into interfaces, parsers and help.
struct OptionData
{
    std::vector<std::string> names;
    std::vector<std::string> hiddenNames;
    std::string description;
    OptionValueType type = OptionValueType::BOOL;
    std::optional<OptionValue> defaultValue;
    bool isHidden = false;
    bool isDefaultValueHidden = false;
    std::vector<OptionValue> choices;
    bool isChoicesHidden = false;

    OptionData() = default;

    // Parses a definition. Throws std::runtime_error for text that does not parse or a value
    // of the wrong kind, MissingOptionFieldException for missing "names"/"description", and
    // std::runtime_error for a default that is not among the choices.
    explicit OptionData(const Option& option);
};

}  // namespace Veskor::CLI_v2::internal
