#include "core/cli/CommandLineErrors.h"

#include "core/cli/Option.h"
#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::CLI_v2::internal {

CommandLineParserException::CommandLineParserException(const std::string& message)
    : std::runtime_error{""}
    , message_{Utility::ErrorText{CoreErrors::CommandLineParser, message + "\n"}}
{}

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
