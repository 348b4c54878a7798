#pragma once

#include <string>

#include "core/cli/OptionValue.h"

namespace Veskor::CLI_v2 {

// One positional-argument definition after parsing; a plain value.
struct PositionalArgument
{
    std::string name;
    std::string description;
    bool required = true;
    OptionValueType type = OptionValueType::STRING;

    PositionalArgument() = default;

    // Parses a definition ("name", "description", "type", "required"). Throws std::runtime_error
    // for text that does not parse, MissingPosArgFieldException for a missing name or description.
    explicit PositionalArgument(const std::string& definition);
};

}  // namespace Veskor::CLI_v2
