/*
 * Turns an option's JSON definition text into OptionData. ReadDefinition fills the fields key by
 * key, then the constructor checks the required fields and that a default lies among the choices.
 * JSON errors and wrong value kinds met while reading are rethrown as one runtime_error that
 * quotes the whole definition. The later field checks throw outside that wrapper.
 */
#include "core/cli/OptionData.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/cli/CommandLineErrors.h"
#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::CLI_v2::internal {

namespace {

// "names", "names.hidden" and "choices" take one value in place of a list; null is no list.
std::vector<nlohmann::json> ListOf(const nlohmann::json& value)
{
    // Null yields no elements, and a single scalar such as "names": "x" becomes the one-element
    // list ["x"].
    if (value.is_null()) return {};
    if (value.is_array()) return value.get<std::vector<nlohmann::json>>();
    return {value};
}

void AppendStrings(const nlohmann::json& value, std::vector<std::string>& out)
{
    for (const auto& element : ListOf(value)) out.push_back(element.get<std::string>());
}

void ReadDefinition(const Option& option, OptionData& data)
{
    const auto json = nlohmann::json::parse(option.Text());
    // "type" is read before "choices" and "default" because their values are converted to this
    // type; without it the type stays BOOL.
    if (json.contains("type")) data.type = OptionValueTypeFromName(json.at("type").get<std::string>());
    if (json.contains("names")) AppendStrings(json.at("names"), data.names);
    if (json.contains("names.hidden")) AppendStrings(json.at("names.hidden"), data.hiddenNames);
    if (json.contains("description")) {
        const auto& description = json.at("description");
        // An array description is joined without separators, so ["Read ", "fast"] gives "Read
        // fast"; a plain string replaces the description.
        if (description.is_array()) {
            for (const auto& part : description) data.description += part.get<std::string>();
        } else {
            data.description = description.get<std::string>();
        }
    }
    if (json.contains("hidden")) data.isHidden = json.at("hidden").get<bool>();
    if (json.contains("choices")) {
        for (const auto& choice : ListOf(json.at("choices")))
            data.choices.push_back(OptionValueFromJson(choice, data.type));
    }
    if (json.contains("choices.hidden")) data.isChoicesHidden = json.at("choices.hidden").get<bool>();
    if (json.contains("default")) data.defaultValue = OptionValueFromJson(json.at("default"), data.type);
    if (json.contains("default.hidden")) {
        data.isDefaultValueHidden = json.at("default.hidden").get<bool>();
    }

    // Without a given default, BOOL defaults to false and the text types to an empty string;
    // numeric types keep no default.
    if (!data.defaultValue) {
        switch (data.type) {
            case OptionValueType::BOOL: data.defaultValue = false; break;
            case OptionValueType::STRING:
            case OptionValueType::FILE:
            case OptionValueType::DIR: data.defaultValue = std::string{}; break;
            default: break;
        }
    }
}

}  // namespace

OptionData::OptionData(const Option& option)
{
    try {
        ReadDefinition(option, *this);
    } catch (const std::exception& e) {
        throw std::runtime_error{Utility::ErrorText{
            CoreErrors::CommandLineOption,
            "cannot parse option definition:\n" + option.Text() + "\nbecause of JSON error: " + e.what() + "\n"}};
    }
    // These checks sit outside the try so their exceptions reach the caller as thrown, not
    // rewrapped as JSON errors. An empty description counts as missing.
    if (names.empty()) throw MissingOptionFieldException{"names", option};
    if (description.empty()) throw MissingOptionFieldException{"description", option};

    if (defaultValue && !choices.empty()) {
        bool found = false;
        // Compared as variants, so the alternative and the value must both match. Both sides come
        // from OptionValueFromJson with the same type, or from the false / empty-string fallback
        // of that type.
        for (const auto& choice : choices) found = found || choice == *defaultValue;
        if (!found) {
            throw std::runtime_error{Utility::ErrorText{
                CoreErrors::CommandLineOption, "default value: \"" + OptionValueToText(*defaultValue) +
                                                   "\" is not among valid choices for option: " + names.front()}};
        }
    }
}

}  // namespace Veskor::CLI_v2::internal
