/*
 * Maps type words to OptionValueType, renders option values as text, and converts JSON definition
 * values into OptionValue. The word table is a function-local static built on first use;
 * InitOptionTypeTable only forces that first use. JSON conversion picks the variant alternative
 * from the type: int64_t for INT, uint64_t for UINT, then double, bool or string. Numeric kinds
 * are checked to be JSON numbers, and floats for integer types go through a range-checked
 * truncation.
 */
#include "core/cli/OptionValue.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/NumberText.h"

namespace Veskor::CLI_v2 {

namespace {

const std::unordered_map<std::string, OptionValueType>& TypeWordTable()
{
    // Several words map to one type. Keys are lower case because lookups lowercase the word first.
    static const std::unordered_map<std::string, OptionValueType> table{
        {"int", OptionValueType::INT},           {"integer", OptionValueType::INT},
        {"uint", OptionValueType::UINT},         {"unsigned", OptionValueType::UINT},
        {"unsigned int", OptionValueType::UINT}, {"unsigned integer", OptionValueType::UINT},
        {"float", OptionValueType::FLOAT},       {"double", OptionValueType::FLOAT},
        {"bool", OptionValueType::BOOL},         {"boolean", OptionValueType::BOOL},
        {"string", OptionValueType::STRING},     {"file", OptionValueType::FILE},
        {"dir", OptionValueType::DIR},
    };
    return table;
}

// The JSON library would read a boolean as a number; definitions must give a number.
void RequireNumber(const nlohmann::json& value)
{
    if (!value.is_number()) {
        // Thrown as the JSON library's own type_error, so callers see it like any other wrong-kind
        // value from get<>.
        throw nlohmann::json::type_error::create(302, std::string{"type must be number, but is "} + value.type_name(),
                                                 &value);
    }
}

// A JSON floating-point default for an integer option, truncated toward zero; refuses what
// the target cannot hold instead of converting out of range.
template <typename Int>
Int TruncatedJsonNumber(const nlohmann::json& value)
{
    RequireNumber(value);
    // Integral JSON values go straight to get<Int>. Only floats take the TruncatedToInteger path,
    // whose empty result is reported as out of range.
    if (!value.is_number_float()) return value.get<Int>();
    const auto number = Utility::TruncatedToInteger<Int>(value.get<double>());
    if (!number) throw std::out_of_range{"number " + value.dump() + " is out of range for the option type"};
    return *number;
}

}  // namespace

void InitOptionTypeTable() { TypeWordTable(); }

OptionValueType OptionValueTypeFromName(const std::string& word)
{
    std::string lower = word;
    const std::locale locale;
    // Lowercased under the default global locale, so "Unsigned INT" finds "unsigned int"; the
    // error message quotes the lowered word.
    for (char& c : lower) c = std::tolower(c, locale);
    const auto& table = TypeWordTable();
    const auto found = table.find(lower);
    if (found == table.end()) {
        throw std::runtime_error{Utility::ErrorText{CoreErrors::CommandLineOption,
                                                    "could not determine value type for \"" + lower + "\"\n"}};
    }
    return found->second;
}

std::string OptionValueTypeWord(OptionValueType type)
{
    switch (type) {
        case OptionValueType::INT:
        // INT and UINT share the word "INT". BOOL leaves the switch and gets an empty word.
        case OptionValueType::UINT: return "INT";
        case OptionValueType::FLOAT: return "FLOAT";
        case OptionValueType::STRING: return "STR";
        case OptionValueType::FILE: return "FILE";
        case OptionValueType::DIR: return "DIR";
        case OptionValueType::BOOL: break;
    }
    return {};
}

namespace {

// Help shows bool as true/false and 8-bit numbers as numbers; messages show them as 1/0 and
// as the character of that code.
std::string ValueText(const OptionValue& value, bool forHelp)
{
    return std::visit(
        [forHelp](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, bool>) {
                // Help shows true as "true"; message text shows it as "1".
                return forHelp ? (v ? "true" : "false") : (v ? "1" : "0");
            } else {
                if constexpr (std::is_same_v<T, int8_t> || std::is_same_v<T, uint8_t>) {
                    // Only in message text: an int8_t of 65 prints as "A", while help prints "65".
                    if (!forHelp) return std::string(1, static_cast<char>(v));
                }
                std::ostringstream out;
                // Unary plus promotes the 8-bit types to int so the stream writes a number. A
                // double uses the stream's default format.
                out << +v;
                return out.str();
            }
        },
        value);
}

}  // namespace

std::string OptionValueToText(const OptionValue& value) { return ValueText(value, false); }

std::string OptionValueToDisplayText(const OptionValue& value) { return ValueText(value, true); }

OptionValue OptionValueFromJson(const nlohmann::json& value, OptionValueType type)
{
    switch (type) {
        case OptionValueType::INT: return TruncatedJsonNumber<int64_t>(value);
        case OptionValueType::UINT: return TruncatedJsonNumber<uint64_t>(value);
        case OptionValueType::FLOAT: RequireNumber(value); return value.get<double>();
        case OptionValueType::BOOL: return value.get<bool>();
        case OptionValueType::STRING:
        case OptionValueType::FILE:
        case OptionValueType::DIR: return value.get<std::string>();
    }
    // Reached only for a value outside the enumerators, since every case returns.
    throw std::invalid_argument{
        Utility::ErrorText{CoreErrors::CommandLineOption, "unknown or unreachable option type"}};
}

}  // namespace Veskor::CLI_v2
