#include "core/cli/OptionValueParser.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <locale>
#include <stdexcept>

#include "core/cli/CommandLineErrors.h"
#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::CLI_v2::internal {

namespace {

std::string NumberError(const std::string& text)
{
    return Utility::ErrorText{CoreErrors::StringUtility,
                              "cannot convert string '" + Utility::EscapedText(text) + "' to number"};
}

[[noreturn]] void ThrowOutOfRange(const std::string& text)
{
    throw std::out_of_range{NumberError(text) + ", value is out of range."};
}

bool EqualsIgnoringCase(const std::string& text, const std::string& upper)
{
    if (text.size() != upper.size()) return false;
    const std::locale locale;
    for (size_t i = 0; i < text.size(); ++i)
        if (std::toupper(text[i], locale) != upper[i]) return false;
    return true;
}

bool ParseSwitch(const std::string& text)
{
    if (EqualsIgnoringCase(text, "TRUE") || EqualsIgnoringCase(text, "ON")) return true;
    if (EqualsIgnoringCase(text, "FALSE") || EqualsIgnoringCase(text, "OFF")) return false;
    throw CommandLineParserException{"value '" + Utility::EscapedText(text) + "' is unexpected after a switch"};
}

// A number in exponent notation, whose error escapes the text as the others do.
double ReadExponentNotation(const std::string& text)
{
    try {
        return Utility::StringToDouble(text);
    } catch (const std::runtime_error&) {
        throw std::runtime_error{NumberError(text)};
    }
}

double FiniteDouble(double value, const std::string& text)
{
    if (!std::isfinite(value)) ThrowOutOfRange(text);
    return value;
}

// The leading number of `number` as the standard conversions read it; errors name the whole text.
template <typename Int>
Int ReadInteger(const std::string& number, const std::string& text)
{
    try {
        if constexpr (std::numeric_limits<Int>::is_signed) {
            return std::stoll(number);
        } else {
            const auto sign = number.find_first_not_of(" \t\n\v\f\r");
            const auto value = std::stoull(number);
            // stoull would wrap a negative number around; an unsigned option cannot hold one.
            if (value != 0 && sign != std::string::npos && number[sign] == '-') ThrowOutOfRange(text);
            return value;
        }
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument{NumberError(text)};
    } catch (const std::out_of_range&) {
        ThrowOutOfRange(text);
    }
}

double ReadDouble(const std::string& number, const std::string& text)
{
    try {
        return FiniteDouble(std::stod(number), text);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument{NumberError(text)};
    } catch (const std::out_of_range&) {
        ThrowOutOfRange(text);
    }
}

int64_t Multiplier(char letter, const std::string& text)
{
    switch (letter) {
        case 'K':
        case 'k': return 1000;
        case 'M':
        case 'm': return 1000000;
        case 'G':
        case 'g': return 1000000000;
        default:
            throw std::runtime_error{NumberError(text) + ", suffix '" + letter + "' is not a recognized multipler."};
    }
}

template <typename Int>
Int ParseInteger(const std::string& text)
{
    if (text.find_first_of("eE") != std::string::npos) {
        const auto number = TruncatedToInteger<Int>(ReadExponentNotation(text));
        if (!number) ThrowOutOfRange(text);
        return *number;
    }
    const char last = text.back();
    if (!std::isalpha(static_cast<unsigned char>(last))) return ReadInteger<Int>(text, text);

    const Int number = ReadInteger<Int>(text.substr(0, text.size() - 1), text);
    const auto factor = static_cast<Int>(Multiplier(last, text));
    Int product{};
    if (__builtin_mul_overflow(number, factor, &product)) ThrowOutOfRange(text);
    return product;
}

double ParseFloat(const std::string& text)
{
    if (text.find_first_of("eE") != std::string::npos) {
        return FiniteDouble(ReadExponentNotation(text), text);
    }
    const char last = text.back();
    if (!std::isalpha(static_cast<unsigned char>(last))) return ReadDouble(text, text);

    const double number = ReadDouble(text.substr(0, text.size() - 1), text);
    return FiniteDouble(number * static_cast<double>(Multiplier(last, text)), text);
}

}  // namespace

OptionValue OptionValueFromString(OptionValueType type, const std::string& text)
{
    switch (type) {
        case OptionValueType::STRING:
        case OptionValueType::FILE:
        case OptionValueType::DIR: return text;
        case OptionValueType::BOOL: return ParseSwitch(text);
        case OptionValueType::INT:
        case OptionValueType::UINT:
        case OptionValueType::FLOAT: break;
        default: throw CommandLineParserException{"unknown option type"};
    }
    if (text.empty()) {
        throw std::runtime_error{
            Utility::ErrorText{CoreErrors::StringUtility, "cannot convert empty string to number."}};
    }
    if (type == OptionValueType::INT) return ParseInteger<int64_t>(text);
    if (type == OptionValueType::UINT) return ParseInteger<uint64_t>(text);
    return ParseFloat(text);
}

}  // namespace Veskor::CLI_v2::internal
