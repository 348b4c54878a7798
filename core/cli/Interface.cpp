/*
 * Builds a tool's command-line interface. The constructor copies the built-in definitions from the
 * shared BuiltinOptions() set into this interface's option data, and callers then add their own
 * options and positional arguments. Options() and BuiltinOptionList() each return a newly built
 * list that combines the groups and the built-ins, which the parser and the help formatter read.
 * PrintVersion calls the printer registered last; by default that printer writes the name and the
 * version to standard output.
 */
#include "core/cli/Interface.h"

#include <iostream>
#include <stdexcept>

#include "core/cli/BuiltinOptions.h"
#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::CLI_v2 {

namespace {

void DefaultToolVersionPrinter(const Interface& interface)
{
    std::cout << interface.Name() << ' ' << interface.Version() << '\n';
}

}  // namespace

Interface::Interface(std::string name, std::string description, std::string version)
{
    const auto& builtins = BuiltinOptions();
    data_.name = std::move(name);
    data_.description = std::move(description);
    data_.version = std::move(version);
    data_.helpOption = internal::OptionData{builtins.help};
    data_.versionOption = internal::OptionData{builtins.version};
    // The three optional built-ins start out present here. BuiltinOptionList includes each one
    // only while it is set.
    data_.numThreadsOption = internal::OptionData{builtins.numThreads};
    data_.logFileOption = internal::OptionData{builtins.logFile};
    data_.logLevelOption = internal::OptionData{builtins.logLevel};
    data_.alarmsOption = internal::OptionData{builtins.alarms};
    data_.exceptionPassthroughOption = internal::OptionData{builtins.exceptionPassthrough};
    data_.showAllHelpOption = internal::OptionData{builtins.showAllHelp};
    data_.logConfig = Logging::LoggerConfig{kDefaultLogLevel};
    data_.versionPrinter = DefaultToolVersionPrinter;
    if (data_.name.empty()) {
        throw std::runtime_error{
            Utility::ErrorText{CoreErrors::CommandLineInterface, "application name must not be empty"}};
    }
}

void Interface::AddOptions(const std::vector<Option>& options)
{
    if (options.empty()) return;
    // All added options go to the first group, which is created untitled when there is none; e.g.
    // two calls adding 2 and 3 options leave one group of 5.
    if (data_.optionGroups.empty()) data_.optionGroups.push_back(OptionGroup{});
    auto& group = data_.optionGroups.front();
    for (const auto& option : options) group.options.emplace_back(option);
}

void Interface::AddPositionalArguments(const std::vector<std::string>& definitions)
{
    // Each definition is parsed by PositionalArgument's constructor. If one throws, the
    // definitions before it stay added.
    for (const auto& definition : definitions) data_.positionalArguments.emplace_back(definition);
}

std::vector<internal::OptionData> Interface::Options() const
{
    std::vector<internal::OptionData> result;
    for (const auto& group : data_.optionGroups)
        result.insert(result.end(), group.options.begin(), group.options.end());
    // The built-ins come last, so when a tool's own option shares a name with a built-in, the
    // parser's try_emplace map keeps the tool's option.
    const auto builtins = BuiltinOptionList();
    result.insert(result.end(), builtins.begin(), builtins.end());
    return result;
}

std::vector<internal::OptionData> Interface::BuiltinOptionList() const
{
    std::vector<internal::OptionData> result{data_.helpOption, data_.versionOption, data_.alarmsOption,
                                             data_.exceptionPassthroughOption, data_.showAllHelpOption};
    for (const auto* optional : {&data_.numThreadsOption, &data_.logLevelOption, &data_.logFileOption}) {
        if (*optional) result.push_back(**optional);
    }
    return result;
}

void Interface::RegisterVersionPrinter(internal::InterfaceVersionPrinter printer)
{
    data_.versionPrinter = std::move(printer);
}

bool Interface::HasRequiredPositionalArguments() const
{
    // Returns true as soon as one argument is required, and false when there are no arguments at
    // all.
    for (const auto& argument : data_.positionalArguments)
        if (argument.required) return true;
    return false;
}

}  // namespace Veskor::CLI_v2
