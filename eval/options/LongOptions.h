#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "core/utility/StringUtils.h"

// The evaluation programs read "--name value" and "--name=value" words themselves: they stay
// independent of the command-line framework of the tools they measure.
namespace Veskor::EvalOptions {

// One "--name" or "--name=value" word.
struct LongOption
{
    std::string name;
    std::optional<std::string> value;  // what follows the first '='
};

// Splits `word`, which starts with "--", at its first '='.
inline LongOption SplitLongOption(const std::string& word)
{
    LongOption option{word.substr(2), std::nullopt};
    if (const auto eq = option.name.find('='); eq != std::string::npos) {
        option.value = option.name.substr(eq + 1);
        option.name.resize(eq);
    }
    return option;
}

// The value given after '=', else the word after args[index], past which `index` then moves.
// Throws std::invalid_argument when there is none.
inline std::string ValueOf(const LongOption& option, const std::vector<std::string>& args, std::size_t& index)
{
    if (option.value) return *option.value;
    if (index + 1 >= args.size())
        throw std::invalid_argument("option --" + Utility::EscapedText(option.name) + " needs a value");
    return args[++index];
}

// `text`, whole, as an Int. Throws std::invalid_argument naming option `name` for anything else,
// a number out of Int's range included.
template <typename Int>
Int IntegerValue(const std::string& name, const std::string& text)
{
    Int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        throw std::invalid_argument("option --" + Utility::EscapedText(name) + " needs " +
                                    (std::is_signed_v<Int> ? "an integer" : "an unsigned integer") + ", got '" +
                                    Utility::EscapedText(text) + "'");
    }
    return value;
}

}  // namespace Veskor::EvalOptions
