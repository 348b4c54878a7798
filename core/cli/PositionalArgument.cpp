/*
 * Parses a positional-argument definition from JSON; keys absent from it keep the struct defaults
 * (required, STRING type). Any JSON or type-word error is rewrapped with the definition text, and
 * a missing name or description throws after parsing.
 */
#include "core/cli/PositionalArgument.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/cli/CommandLineErrors.h"
#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::CLI_v2 {

PositionalArgument::PositionalArgument(const std::string& definition)
{
    try {
        const auto json = nlohmann::json::parse(definition);
        if (json.contains("name")) name = json.at("name").get<std::string>();
        if (json.contains("description")) description = json.at("description").get<std::string>();
        if (json.contains("type")) type = OptionValueTypeFromName(json.at("type").get<std::string>());
        if (json.contains("required")) required = json.at("required").get<bool>();
    } catch (const std::exception& e) {
        throw std::runtime_error{
            Utility::ErrorText{CoreErrors::CommandLineArgument,
                               "cannot parse definition:\n" + definition + "\nwith JSON error: " + e.what() + "\n"}};
    }
    // Outside the try, so MissingPosArgFieldException is not rewrapped. An empty string counts as
    // missing, the same as an absent key.
    if (name.empty()) throw internal::MissingPosArgFieldException{"name", definition};
    if (description.empty()) throw internal::MissingPosArgFieldException{"description", definition};
}

}  // namespace Veskor::CLI_v2
