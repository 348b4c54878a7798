/*
 * Builds the messages of the command-line exceptions. Each class keeps its full text, made by
 * Utility::ErrorText from a CoreErrors value and a message ending in a newline, and returns it
 * from what(). The std::runtime_error base is given an empty string, so only what() carries the
 * text.
 */
#include "core/cli/CommandLineErrors.h"

#include "core/cli/Option.h"
#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::CLI_v2::internal {

CommandLineParserException::CommandLineParserException(const std::string& message)
    : std::runtime_error{""}
    , message_{Utility::ErrorText{CoreErrors::CommandLineParser, message + "\n"}}
{}

CommandLineParserException NegativeValueNotAllowed(const std::string& value, const std::string& name)
{
    // The value goes through Utility::EscapedText and the name does not, so a value typed with odd
    // bytes is quoted escaped while the option name appears as given.
    return CommandLineParserException{"negative value " + Utility::EscapedText(value) + " is not allowed for option '" +
                                      name + "'"};
}

MissingOptionFieldException::MissingOptionFieldException(const std::string& field, const Option& option)
    : std::runtime_error{""}
    , message_{Utility::ErrorText{
          CoreErrors::CommandLineOption,
          "required field: \"" + field + "\" is missing or empty in option definition:\n" + option.Text() + "\n"}}
{}

MissingPosArgFieldException::MissingPosArgFieldException(const std::string& field, const std::string& definition)
    : std::runtime_error{""}
    , message_{Utility::ErrorText{CoreErrors::CommandLineArgument,
                                  "required field: \"" + field +
                                      "\" is missing or empty in positional argument definition:\n" + definition +
                                      "\n"}}
{}

}  // namespace Veskor::CLI_v2::internal
