/*
 * Turns one command-line value into an OptionValue according to the option's type. Text types pass
 * through unchanged. Switches take TRUE/ON or FALSE/OFF in any case. Numbers go to Utility's
 * readers, together with the option's dashed name for their messages.
 */
#include "core/cli/OptionValueParser.h"

#include <cstdint>
#include <locale>

#include "core/cli/CommandLineErrors.h"
#include "core/utility/NumberText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::CLI_v2::internal {

namespace {

bool EqualsIgnoringCase(const std::string& text, const std::string& upper)
{
    // Different sizes cannot match. The second argument is compared as given, so it must already
    // be upper case.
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

OptionValue OptionValueFromString(OptionValueType type, const std::string& text, const std::string& optionName)
{
    // A one-letter name is shown as "-x" and a longer one as "--name", e.g. "threads" becomes
    // "--threads".
    const std::string option = (optionName.size() == 1 ? "-" : "--") + optionName;
    switch (type) {
        case OptionValueType::STRING:
        case OptionValueType::FILE:
        case OptionValueType::DIR: return text;
        case OptionValueType::BOOL: return ParseSwitch(text);
        // Read as int32_t, then stored as int64_t, the alternative INT options hold.
        case OptionValueType::INT: return int64_t{Utility::IntegerOptionNumber<int32_t>(option, text)};
        case OptionValueType::UINT:
            // Refused as it is when it comes as the next element, "-0" too: glued or after '='
            // it means the same.
            if (Utility::NegativeOptionNumber(option, text)) throw NegativeValueNotAllowed(text, optionName);
            return Utility::UnsignedOptionNumber(option, text);
        case OptionValueType::FLOAT: return Utility::FloatOptionNumber(option, text);
        default: throw CommandLineParserException{"unknown option type"};
    }
}

}  // namespace Veskor::CLI_v2::internal
