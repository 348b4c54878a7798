#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/cli/Option.h"
#include "core/cli/OptionData.h"
#include "core/cli/PositionalArgument.h"
#include "core/logging/LoggerConfig.h"

namespace Veskor::CLI_v2 {

class Interface;

// A titled list of options, shown together in help.
struct OptionGroup
{
    std::string title;
    std::vector<internal::OptionData> options;
};

namespace internal {

using InterfaceVersionPrinter = std::function<void(const Interface&)>;

struct InterfaceData
{
    std::string name;
    std::string description;
    std::string version;
    std::string example;
    std::string closingText;
    OptionData helpOption;
    OptionData versionOption;
    std::optional<OptionData> numThreadsOption;
    std::optional<OptionData> logFileOption;
    std::optional<OptionData> logLevelOption;
    OptionData alarmsOption;
    OptionData exceptionPassthroughOption;
    OptionData showAllHelpOption;
    Logging::LoggerConfig logConfig;
    std::vector<OptionGroup> optionGroups;
    std::vector<PositionalArgument> positionalArguments;
    InterfaceVersionPrinter versionPrinter;
};

}  // namespace internal

// The command-line interface of one tool: built-in options, its own options, positional
// arguments, logger configuration and version printer. A plain value.
class Interface
{
public:
    // Adds the built-in options. Throws std::runtime_error for an empty name.
    Interface(std::string name, std::string description, std::string version);

    // Parses and appends options to the first group (made on demand); definition errors propagate.
    void AddOptions(const std::vector<Option>& options);

    // Parses and appends positional arguments in order; definition errors propagate.
    void AddPositionalArguments(const std::vector<std::string>& definitions);

    // Every option: the groups' options, then the built-in ones.
    std::vector<internal::OptionData> Options() const;
    // The built-in options in the one order parsing and help use: help, version, alarms,
    // exceptions passthrough, show-all-help, num-threads, log-level, log-file (the last three
    // when present).
    std::vector<internal::OptionData> BuiltinOptionList() const;

    const Logging::LoggerConfig& LogConfig() const { return data_.logConfig; }
    void LogConfig(const Logging::LoggerConfig& config) { data_.logConfig = config; }

    // Replaces the version printer that PrintVersion calls.
    void RegisterVersionPrinter(internal::InterfaceVersionPrinter printer);
    void PrintVersion() const { data_.versionPrinter(*this); }

    const std::string& Name() const { return data_.name; }
    const std::string& Description() const { return data_.description; }
    const std::string& Version() const { return data_.version; }
    const std::string& Example() const { return data_.example; }
    const std::string& ClosingText() const { return data_.closingText; }
    const internal::OptionData& HelpOption() const { return data_.helpOption; }
    const internal::OptionData& VersionOption() const { return data_.versionOption; }
    const std::optional<internal::OptionData>& LogFileOption() const { return data_.logFileOption; }
    const std::optional<internal::OptionData>& LogLevelOption() const { return data_.logLevelOption; }
    const internal::OptionData& ShowAllHelpOption() const { return data_.showAllHelpOption; }
    const std::vector<OptionGroup>& OptionGroups() const { return data_.optionGroups; }
    const std::vector<PositionalArgument>& PositionalArguments() const { return data_.positionalArguments; }
    bool HasRequiredPositionalArguments() const;

private:
    internal::InterfaceData data_;
};

}  // namespace Veskor::CLI_v2
