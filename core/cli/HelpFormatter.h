#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "core/cli/Interface.h"
#include "core/cli/MultiToolInterface.h"
#include "core/cli/OptionData.h"
#include "core/cli/PositionalArgument.h"

namespace Veskor::CLI_v2::internal {

// Line width for help: the terminal's columns on standard output minus 1, at most 119;
// 79 when standard output is not a terminal or reports fewer than 2 columns.
unsigned HelpWidth();

// Re-flows `text` to lines of at most `lineWidth` characters; a longer word stands alone.
std::string WrapText(const std::string& text, int lineWidth);

// Builds the help text of one tool or of the whole program. Hidden options, choices and tools
// are shown only with `showHidden`. Without `width`, HelpWidth() is used.
class HelpFormatter
{
public:
    HelpFormatter(const Interface& interface, bool showHidden, std::optional<unsigned> width = std::nullopt);
    HelpFormatter(const MultiToolInterface& interface, bool showHidden, std::optional<unsigned> width = std::nullopt);

    const std::string& Text() const { return text_; }

    // One aligned entry: names and type columns, then the description wrapped to the rest.
    std::string FormatEntry(const std::string& namesText, const std::string& typeWord,
                            const std::string& description) const;

    // A group's title line and one entry per shown option; empty for a group without options.
    // Throws std::out_of_range for an option that was not registered.
    std::string FormatGroup(const OptionGroup& group) const;

private:
    struct DisplayTexts
    {
        std::string names;
        std::string type;
    };

    void RegisterOption(const OptionData& option);
    void RegisterPositional(const PositionalArgument& argument);
    std::string OptionDescription(const OptionData& option) const;
    std::string ToolText(const Interface& interface) const;
    std::string ProgramText(const MultiToolInterface& interface) const;

    std::unordered_map<std::string, DisplayTexts> displayCache_;
    unsigned namesWidth_ = 0;
    unsigned typeWidth_ = 0;
    unsigned width_ = 79;
    bool showHidden_ = false;
    std::string text_;
};

}  // namespace Veskor::CLI_v2::internal
