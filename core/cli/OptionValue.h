#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace Veskor::CLI_v2 {

// The value type of an option or positional argument.
enum class OptionValueType : int32_t
{
    INT = 0,
    UINT = 1,
    FLOAT = 2,
    BOOL = 3,
    STRING = 4,
    FILE = 5,
    DIR = 6,
};

// One option value. INT options hold int64_t, UINT options uint64_t, FLOAT options double,
// BOOL options bool, STRING/FILE/DIR options std::string.
using OptionValue =
    std::variant<int8_t, int16_t, int32_t, int64_t, uint8_t, uint16_t, uint32_t, uint64_t, double, bool, std::string>;

// Builds the table of type words; run once by the program's start-up routine.
void InitOptionTypeTable();

// The type named by a definition's "type" word, matched without regard to letter case.
// Throws std::runtime_error for a word that names no type.
OptionValueType OptionValueTypeFromName(const std::string& word);

// The word that help output shows for a type ("INT", "FLOAT", "STR", ...); empty for BOOL.
std::string OptionValueTypeWord(OptionValueType type);

// The value as text: int8/uint8 as their character, bool as "1"/"0", double with six
// significant digits, other numbers in decimal, strings unchanged.
std::string OptionValueToText(const OptionValue& value);

// The value as help output shows a default or choice: numbers in decimal (double with six
// significant digits), bool as "true"/"false", strings unchanged.
std::string OptionValueToDisplayText(const OptionValue& value);

// Converts a definition's JSON value ("default", an element of "choices") to the option's type.
// Throws the JSON library's type error for a value of the wrong kind, std::out_of_range for a
// floating-point number that does not fit an integer type, and std::invalid_argument for a type
// above DIR.
OptionValue OptionValueFromJson(const nlohmann::json& value, OptionValueType type);

}  // namespace Veskor::CLI_v2
