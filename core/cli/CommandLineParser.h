#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/cli/Interface.h"
#include "core/cli/OptionData.h"
#include "core/cli/Results.h"

namespace Veskor::CLI_v2::internal {

// Turns the argument list of one tool into Results. Knows nothing of positional-argument
// counts or choices: runners and main judge those.
class CommandLineParser
{
public:
    explicit CommandLineParser(const Interface& interface);

    // `arguments` starts with the word the tool was called by, which is not parsed.
    // Throws CommandLineParserException for syntax errors and the value parser's errors.
    Results Parse(const std::vector<std::string>& arguments) const;

private:
    const OptionData& FindOption(const std::string& name) const;

    Interface interface_;
    std::unordered_map<std::string, OptionData> optionsByName_;
};

}  // namespace Veskor::CLI_v2::internal
