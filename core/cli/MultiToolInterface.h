#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/cli/Interface.h"
#include "core/cli/OptionData.h"
#include "core/logging/LoggerConfig.h"
#include "core/runfiles/RunFileChecks.h"

namespace Veskor::CLI_v2 {

class MultiToolInterface;
class Results;

// The runner of one tool: takes the parsed command line, returns the exit code; may throw.
using ToolRunner = std::function<int(const Results&)>;

// The files a run of one tool reads and writes, from its parsed command line: the same list the
// runner works from. The log and alarms files are checked against its inputs and outputs before
// either is opened; a listing that throws is skipped, and the runner then reports what is wrong.
using ToolFiles = std::function<Utility::RunFiles(const Results&)>;

enum class ToolVisibility : int
{
    VISIBLE = 0,
    HIDDEN = 1,  // listed only by the full help
};

// One tool of the program: the word that selects it, its interface and its runner.
struct Tool
{
    std::string name;
    Interface interface;
    ToolRunner runner;
    ToolVisibility visibility = ToolVisibility::VISIBLE;
    ToolFiles files = {};  // none: only the files' contents are checked
};

namespace internal {

using MultiToolVersionPrinter = std::function<void(const MultiToolInterface&)>;

struct MultiToolInterfaceData
{
    std::string name;
    std::string description;
    std::string version;
    std::string closingText;
    OptionData helpOption;
    OptionData versionOption;
    OptionData showAllHelpOption;
    std::vector<Tool> tools;
    std::optional<Logging::LoggerConfig> logConfig;
    MultiToolVersionPrinter versionPrinter;
};

}  // namespace internal

// The command-line interface of the whole program: its tools and the program-level options.
class MultiToolInterface
{
public:
    MultiToolInterface(std::string name, std::string description, std::string version, internal::OptionData helpOption,
                       internal::OptionData versionOption, internal::OptionData showAllHelpOption);

    // Appends copies of the tools in order; a logger configuration set before replaces theirs.
    void AddTools(const std::vector<Tool>& tools);

    // While set, every tool added afterwards runs with this logger configuration.
    void LogConfig(const Logging::LoggerConfig& config) { data_.logConfig = config; }

    void RegisterVersionPrinter(internal::MultiToolVersionPrinter printer);
    void PrintVersion() const { data_.versionPrinter(*this); }

    // The tool selected by this exact word, or nullptr.
    const Tool* FindTool(const std::string& word) const;

    const std::string& Name() const { return data_.name; }
    const std::string& Description() const { return data_.description; }
    const std::string& Version() const { return data_.version; }
    const std::string& ClosingText() const { return data_.closingText; }
    void ClosingText(std::string text) { data_.closingText = std::move(text); }
    const internal::OptionData& HelpOption() const { return data_.helpOption; }
    const internal::OptionData& VersionOption() const { return data_.versionOption; }
    const internal::OptionData& ShowAllHelpOption() const { return data_.showAllHelpOption; }
    const std::vector<Tool>& Tools() const { return data_.tools; }

private:
    internal::MultiToolInterfaceData data_;
};

}  // namespace Veskor::CLI_v2
