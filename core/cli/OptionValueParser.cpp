#include "core/cli/OptionValueParser.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <locale>

#include "core/cli/CommandLineErrors.h"
#include "core/utility/NumberText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::CLI_v2::internal {

namespace {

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

}  // namespace

OptionValue OptionValueFromString(OptionValueType type, const std::string& text, const std::string& optionName,
                                  std::optional<int64_t> minimum)
{
    const std::string option = (optionName.size() == 1 ? "-" : "--") + optionName;
    switch (type) {
        case OptionValueType::STRING:
        case OptionValueType::FILE:
        case OptionValueType::DIR: return text;
        case OptionValueType::BOOL: return ParseSwitch(text);
        case OptionValueType::INT: {
            constexpr int64_t lowest = std::numeric_limits<int32_t>::min();
            constexpr int64_t highest = std::numeric_limits<int32_t>::max();
            const auto least = static_cast<int32_t>(std::clamp(minimum.value_or(lowest), lowest, highest));
            return int64_t{Utility::IntegerOptionNumber<int32_t>(option, text, least)};
        }
        case OptionValueType::UINT: {
            const auto least = static_cast<uint64_t>(std::max<int64_t>(minimum.value_or(0), 0));
            return Utility::IntegerOptionNumber<uint64_t>(option, text, least);
        }
        case OptionValueType::FLOAT: return Utility::FloatOptionNumber(option, text);
        default: throw CommandLineParserException{"unknown option type"};
    }
}

}  // namespace Veskor::CLI_v2::internal
