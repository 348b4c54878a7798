/*
 * Builds the program-level command-line interface and keeps its tools in a vector, which FindTool
 * searches by exact word in insertion order. A logger configuration must be set before AddTools
 * for tools to take it, because each tool is updated only as it is appended.
 */
#include "core/cli/MultiToolInterface.h"

#include <iostream>

namespace Veskor::CLI_v2 {

namespace {

// Used until RegisterVersionPrinter replaces it. It prints the name and version on one line, e.g.
// "tool 1.2".
void DefaultProgramVersionPrinter(const MultiToolInterface& interface)
{
    std::cout << interface.Name() << ' ' << interface.Version() << '\n';
}

}  // namespace

MultiToolInterface::MultiToolInterface(std::string name, std::string description, std::string version,
                                       internal::OptionData helpOption, internal::OptionData versionOption,
                                       internal::OptionData showAllHelpOption)
{
    data_.name = std::move(name);
    data_.description = std::move(description);
    data_.version = std::move(version);
    data_.helpOption = std::move(helpOption);
    data_.versionOption = std::move(versionOption);
    data_.showAllHelpOption = std::move(showAllHelpOption);
    data_.versionPrinter = DefaultProgramVersionPrinter;
}

void MultiToolInterface::AddTools(const std::vector<Tool>& tools)
{
    // Each tool is taken by value, so its interface can receive the program's logger configuration
    // without changing the caller's vector.
    for (auto tool : tools) {
        if (data_.logConfig) tool.interface.LogConfig(*data_.logConfig);
        data_.tools.push_back(std::move(tool));
    }
}

void MultiToolInterface::RegisterVersionPrinter(internal::MultiToolVersionPrinter printer)
{
    data_.versionPrinter = std::move(printer);
}

const Tool* MultiToolInterface::FindTool(const std::string& word) const
{
    // With duplicate names, the tool added first wins.
    for (const auto& tool : data_.tools)
        if (tool.name == word) return &tool;
    return nullptr;
}

}  // namespace Veskor::CLI_v2
