#include "core/cli/CommandLineParser.h"

#include <cctype>
#include <deque>

#include "core/cli/CommandLineErrors.h"
#include "core/cli/OptionValueParser.h"
#include "core/utility/StringUtils.h"

namespace Veskor::CLI_v2::internal {

namespace {

bool IsText(OptionValueType type)
{
    return type == OptionValueType::STRING || type == OptionValueType::FILE || type == OptionValueType::DIR;
}

// A value taken from the element after its option must not look like another option: only a
// negative number ("-5") may begin with '-', and only where the option takes one. Checked before
// the value is read, so that "-j -5" names the negative value, not the number.
void CheckSeparateValue(const std::string& value, const std::string& name, OptionValueType type)
{
    if (value.empty() || value.front() != '-') return;
    if (value.size() == 1) {
        if (IsText(type)) return;
        throw CommandLineParserException{"single dash value '-' is not allowed for option '" + name + "'"};
    }
    if (!std::isdigit(static_cast<unsigned char>(value[1]))) {
        throw CommandLineParserException{"value is missing for option '" + name + "'"};
    }
    if (type == OptionValueType::INT || type == OptionValueType::FLOAT) return;
    throw NegativeValueNotAllowed(value, name);
}

std::string JoinedWithBlanks(const std::vector<std::string>& words)
{
    std::string joined;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += words[i];
    }
    return joined;
}

}  // namespace

CommandLineParser::CommandLineParser(const Interface& interface) : interface_{interface}
{
    for (const auto& option : interface_.Options()) {
        for (const auto* names : {&option.names, &option.hiddenNames})
            for (const auto& name : *names) optionsByName_.try_emplace(name, option);
    }
}

const OptionData& CommandLineParser::FindOption(const std::string& name) const
{
    const auto found = optionsByName_.find(name);
    if (found == optionsByName_.end()) {
        throw CommandLineParserException{"unknown option '" + Utility::EscapedText(name) + "'"};
    }
    return found->second;
}

Results CommandLineParser::Parse(const std::vector<std::string>& arguments) const
{
    if (arguments.empty()) {
        throw CommandLineParserException{"empty argument list (should have at least the program name)"};
    }
    Results results{JoinedWithBlanks(arguments)};
    for (const auto& option : interface_.Options()) {
        if (!option.defaultValue) continue;
        std::vector<std::string> names = option.names;
        names.insert(names.end(), option.hiddenNames.begin(), option.hiddenNames.end());
        results.AddDefault(names, *option.defaultValue);
    }

    std::deque<std::string> queue(arguments.begin() + 1, arguments.end());

    // The value of a value-taking option named as the whole of its element (or as the lone
    // letter at the end of a cluster): the next element.
    const auto takeNextValue = [&](const std::string& name, const OptionData& option) {
        if (queue.empty()) {
            throw CommandLineParserException{"value is missing for option '" + name + "'"};
        }
        CheckSeparateValue(queue.front(), name, option.type);
        results.Add(name, OptionValueFromString(option.type, queue.front(), name), ResultSource::COMMAND_LINE);
        queue.pop_front();
    };

    while (!queue.empty()) {
        const std::string element = std::move(queue.front());
        queue.pop_front();

        if (element == "--") {
            for (auto& rest : queue) results.AddPositionalArgument(std::move(rest));
            break;
        }
        if (element.size() < 2 || element.front() != '-') {
            results.AddPositionalArgument(element);
            continue;
        }
        if (element[1] == '-') {
            const std::string rest = element.substr(2);
            const auto equals = rest.find('=');
            if (equals != std::string::npos) {
                const std::string name = rest.substr(0, equals);
                const auto& option = FindOption(name);
                results.Add(name, OptionValueFromString(option.type, rest.substr(equals + 1), name),
                            ResultSource::COMMAND_LINE);
            } else {
                const auto& option = FindOption(rest);
                if (option.type == OptionValueType::BOOL) {
                    results.Add(rest, true, ResultSource::COMMAND_LINE);
                } else {
                    takeNextValue(rest, option);
                }
            }
            continue;
        }
        for (size_t i = 1; i < element.size(); ++i) {
            // Short names are ASCII: a byte past it starts a character of several bytes, which a
            // message quotes whole, with what follows, never cut in the middle.
            const bool ascii = static_cast<unsigned char>(element[i]) < 0x80;
            const std::string name = ascii ? std::string(1, element[i]) : element.substr(i);
            const auto& option = FindOption(name);
            if (option.type == OptionValueType::BOOL) {
                results.Add(name, true, ResultSource::COMMAND_LINE);
                continue;
            }
            if (i + 1 < element.size()) {
                const size_t start = element[i + 1] == '=' ? i + 2 : i + 1;
                results.Add(name, OptionValueFromString(option.type, element.substr(start), name),
                            ResultSource::COMMAND_LINE);
            } else {
                takeNextValue(name, option);
            }
            break;
        }
    }
    return results;
}

}  // namespace Veskor::CLI_v2::internal
