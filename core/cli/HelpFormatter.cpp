/*
 * Lays out help text for a single tool or for a multi-tool program. Each constructor first
 * registers the entries it will show. Registering widens the shared names and type columns and
 * caches each option's display texts under its first name. Only then is the whole text built, so
 * each entry is padded to the widest registered entry of any group. Descriptions are word-wrapped
 * to the room left after those columns, and their continuation lines start under the description
 * column. Both texts end with the same notice about exit codes.
 */
#include "core/cli/HelpFormatter.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace Veskor::CLI_v2::internal {

namespace {

const char* const ClosingNotice =
    "Exit code 0 means success (help and version output included), 1 any error,\n"
    "12 memory or address space (ulimit -v) ran out, 128 + N a run ended by signal N\n"
    "(SIGINT 130, SIGTERM 143).\n"
    "When reporting a problem, include the full command line and the log output.\n";

// Cuts the text to `width` characters or pads it with blanks to exactly that; e.g. "ab" at width 4
// becomes "ab  ", and "abcdef" becomes "abcd".
std::string Padded(const std::string& text, unsigned width)
{
    std::string padded = text.substr(0, width);
    padded.resize(width, ' ');
    return padded;
}

// Puts `indent` blanks after every newline, so continuation lines start under the first line's
// text; the first line gets none, because callers have already written the prefix before it.
std::string Indented(const std::string& wrapped, size_t indent)
{
    std::string result;
    for (char c : wrapped) {
        result += c;
        if (c == '\n') result.append(indent, ' ');
    }
    return result;
}

// Joins the visible names with commas, with one dash for a one-letter name and two otherwise; e.g.
// names "j" and "num-threads" give "-j,--num-threads". Hidden names are never shown.
std::string NamesText(const OptionData& option)
{
    std::string text;
    for (const auto& name : option.names) {
        if (!text.empty()) text += ',';
        text += (name.size() == 1 ? "-" : "--") + name;
    }
    return text;
}

}  // namespace

unsigned HelpWidth()
{
    winsize size{};
    // `size` starts zeroed. A failed ioctl, as when standard output is not a terminal, or a width
    // under 2 falls back to 79.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < 2) return 79;
    // One column is kept free; e.g. 80 columns give 79 and 200 give 119. Since ws_col is at least
    // 2 here, the subtraction cannot wrap around.
    return std::min(static_cast<unsigned>(size.ws_col) - 1, 119u);
}

// Greedy wrap in which `room` counts the characters left on the current line, and a word joins
// that line only together with its separating blank. E.g. width 10 and "aaaa bbbb cc": "aaaa"
// leaves 6, "bbbb" needs 5 and leaves 1, and "cc" needs 3, so it starts a new line. Runs of
// whitespace, newlines included, collapse into one blank or one break.
std::string WrapText(const std::string& text, int lineWidth)
{
    std::istringstream words{text};
    std::string word;
    std::string result;
    long room = 0;
    while (words >> word) {
        const long length = static_cast<long>(word.size());
        if (result.empty()) {
            result = word;
            room = lineWidth - length;
        } else if (room < length + 1) {
            result += '\n' + word;
            room = lineWidth - length;
        } else {
            result += ' ' + word;
            room -= length + 1;
        }
    }
    return result;
}

// Options are registered before positionals, and both before the text is built, so the column
// widths cover both. Positionals are only measured, not cached, because ToolText formats them from
// their own fields.
HelpFormatter::HelpFormatter(const Interface& interface, bool showHidden, std::optional<unsigned> width)
    : width_{width.value_or(HelpWidth())}
    , showHidden_{showHidden}
{
    for (const auto& option : interface.Options()) RegisterOption(option);
    for (const auto& argument : interface.PositionalArguments()) RegisterPositional(argument);
    text_ = ToolText(interface);
}

// Only help and version are registered, plus show-all-help when hidden items are shown, so the
// columns fit just those; tool names get their own padding in ProgramText.
HelpFormatter::HelpFormatter(const MultiToolInterface& interface, bool showHidden, std::optional<unsigned> width)
    : width_{width.value_or(HelpWidth())}
    , showHidden_{showHidden}
{
    RegisterOption(interface.HelpOption());
    RegisterOption(interface.VersionOption());
    if (showHidden_) RegisterOption(interface.ShowAllHelpOption());
    text_ = ProgramText(interface);
}

void HelpFormatter::RegisterOption(const OptionData& option)
{
    // A hidden option is neither measured nor cached unless hidden items are shown. FormatGroup
    // skips it under the same test, so its missing cache entry is never looked up.
    if (option.isHidden && !showHidden_) return;
    DisplayTexts texts{NamesText(option), OptionValueTypeWord(option.type)};
    namesWidth_ = std::max(namesWidth_, static_cast<unsigned>(texts.names.size()));
    typeWidth_ = std::max(typeWidth_, static_cast<unsigned>(texts.type.size()));
    // names.front() needs at least one name. try_emplace keeps the first entry when two options
    // share that name.
    displayCache_.try_emplace(option.names.front(), std::move(texts));
}

// Positionals only widen the columns; their name is shown as is, without dashes.
void HelpFormatter::RegisterPositional(const PositionalArgument& argument)
{
    namesWidth_ = std::max(namesWidth_, static_cast<unsigned>(argument.name.size()));
    typeWidth_ = std::max(typeWidth_, static_cast<unsigned>(OptionValueTypeWord(argument.type).size()));
}

std::string HelpFormatter::FormatEntry(const std::string& namesText, const std::string& typeWord,
                                       const std::string& description) const
{
    // Two blanks go before, between and after the columns; e.g. namesWidth_ 16 and typeWidth_ 6
    // give a 28-character prefix, which leaves 51 columns for the description at width 79.
    const std::string prefix = "  " + Padded(namesText, namesWidth_) + "  " + Padded(typeWord, typeWidth_) + "  ";
    // Computed signed, so a prefix wider than width_ gives a negative width instead of wrapping
    // around; WrapText then puts each word on its own line.
    const int lineWidth = static_cast<int>(width_) - static_cast<int>(prefix.size());
    return prefix + Indented(WrapText(description, lineWidth), prefix.size());
}

std::string HelpFormatter::OptionDescription(const OptionData& option) const
{
    std::string text = option.description;
    // Choices are listed for a visible option whose choices are not hidden, or for any option when
    // hidden items are shown.
    if (!option.choices.empty() && ((!option.isHidden && !option.isChoicesHidden) || showHidden_)) {
        std::string joined;
        for (const auto& choice : option.choices) {
            if (&choice != &option.choices.front()) joined += ", ";
            joined += OptionValueToDisplayText(choice);
        }
        if (!joined.empty()) text += " Valid choices: (" + joined + ").";
    }
    // A bool option never shows a default. Any other option shows it in brackets unless its
    // display text is empty or the default is marked hidden.
    if (option.defaultValue && option.type != OptionValueType::BOOL) {
        const std::string shown = OptionValueToDisplayText(*option.defaultValue);
        if (!shown.empty() && !option.isDefaultValueHidden) text += " [" + shown + "]";
    }
    return text;
}

std::string HelpFormatter::FormatGroup(const OptionGroup& group) const
{
    // A group without options yields nothing, not even its title.
    if (group.options.empty()) return {};
    std::string text;
    if (!group.title.empty()) text += group.title + ":\n";
    for (const auto& option : group.options) {
        if (option.isHidden && !showHidden_) continue;
        const auto& display = displayCache_.at(option.names.front());
        text += FormatEntry(display.names, display.type, OptionDescription(option)) + "\n";
    }
    return text;
}

std::string HelpFormatter::ToolText(const Interface& interface) const
{
    std::string text = interface.Name();
    if (!interface.Description().empty()) {
        // Continuation lines of the description line up after "name - ", hence the name's length
        // plus 3.
        const size_t indent = interface.Name().size() + 3;
        const int lineWidth = static_cast<int>(width_) - static_cast<int>(indent);
        text += " - " + Indented(WrapText(interface.Description(), lineWidth), indent);
    }
    // Required positionals are listed first as <name>, then the optional ones as [name], whatever
    // their declared order.
    text += "\n\nUsage:\n  " + interface.Name() + " [options]";
    for (const auto& argument : interface.PositionalArguments())
        if (argument.required) text += " <" + argument.name + ">";
    for (const auto& argument : interface.PositionalArguments())
        if (!argument.required) text += " [" + argument.name + "]";
    text += "\n";

    if (!interface.PositionalArguments().empty()) {
        text += "\n";
        for (const auto& argument : interface.PositionalArguments())
            text += FormatEntry(argument.name, OptionValueTypeWord(argument.type), argument.description) + "\n";
    }

    std::string block;
    for (const auto& group : interface.OptionGroups()) block += FormatGroup(group) + "\n";
    // The built-ins get the title "Options" only when the tool declares no groups of its own;
    // otherwise they follow the last group untitled.
    OptionGroup builtins{interface.OptionGroups().empty() ? "Options" : "", {}};
    builtins.options = interface.BuiltinOptionList();
    block += FormatGroup(builtins);
    if (!block.empty()) text += "\n" + block + "\n";

    if (const auto& closing = interface.ClosingText(); !closing.empty()) {
        text += closing + "\n";
        // A closing text that does not end in a newline gets a second one, so a blank line always
        // separates it from the notice.
        if (closing.back() != '\n') text += "\n";
    }
    return text + ClosingNotice;
}

std::string HelpFormatter::ProgramText(const MultiToolInterface& interface) const
{
    std::string text = interface.Name();
    if (!interface.Description().empty()) text += " - " + interface.Description();
    text += "\n\nUsage:\n  " + interface.Name() + " <tool>\n\n";

    const auto& help = interface.HelpOption();
    const auto& helpTexts = displayCache_.at(help.names.front());
    text += FormatEntry(helpTexts.names, helpTexts.type, help.description) + "\n";
    const auto& version = interface.VersionOption();
    const auto& versionTexts = displayCache_.at(version.names.front());
    text += FormatEntry(versionTexts.names, versionTexts.type, version.description) + "\n\n";

    text += "Tools:\n";
    // With no tools at all, the heading is followed by a blank line instead of a list.
    if (interface.Tools().empty()) text += "\n";
    bool anyExample = false;
    std::string tools;
    for (const auto& tool : interface.Tools()) {
        if (tool.visibility == ToolVisibility::HIDDEN && !showHidden_) continue;
        // Tool names are padded to at least 10 characters and then followed by one blank; a longer
        // name is kept whole.
        tools += "  " + Padded(tool.name, std::max<unsigned>(10, tool.name.size())) + " " +
                 tool.interface.Description() + "\n";
        anyExample = anyExample || !tool.interface.Example().empty();
    }
    if (!interface.Tools().empty()) text += tools + "\n";
    if (anyExample) {
        text += "Examples:\n";
        for (const auto& tool : interface.Tools()) {
            if (tool.visibility == ToolVisibility::HIDDEN || tool.interface.Example().empty()) continue;
            text += "  " + tool.interface.Example() + "\n";
        }
        text += "\n";
    }

    if (const auto& closing = interface.ClosingText(); !closing.empty()) {
        text += closing + "\n";
        if (closing.back() != '\n') text += "\n";
    }
    return text + ClosingNotice;
}

}  // namespace Veskor::CLI_v2::internal
