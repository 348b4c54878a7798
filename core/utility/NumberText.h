#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Veskor::Utility {

// The one reader of every number an option takes, the tools' and the evaluation programs' alike.
// A word reads whole or not at all: blanks, a sign, decimal digits (a fraction only for a
// floating-point option, or with an exponent), then an exponent ("1e3") or a K, M or G multiplier
// (powers of ten: "2k" is 2000), then blanks; a floating-point option also reads hexadecimal
// notation ("0x1p-3"), as it always has. A number in exponent form is truncated toward zero for an
// integer option. Anything else after the number ("0,99", "4.5" for an integer, "2#", "0x10" for
// an integer, "2 3", "1ex") refuses the word: a prefix read as the number would run with a value the
// user did not give.
//
// Errors name `option` as given ("--min-rq", "-j") and the word, escaped:
//   std::invalid_argument "[vkcore] string utility ERROR: cannot convert string 'WORD' to number
//   for option OPTION" (": 'REST' follows the number" when a number starts the word; "cannot
//   convert empty string ..." for an empty word), std::out_of_range "..., value is out of range."
//   for a number the type cannot hold (or not finite), and "..., value must not be negative." for
//   a negative number where the option takes none ("-0" is 0). The evaluation programs refuse a
//   negative value with that message; tarno's parser asks NegativeOptionNumber first and refuses
//   one with its own.
int64_t SignedOptionNumber(std::string_view option, const std::string& word);
uint64_t UnsignedOptionNumber(std::string_view option, const std::string& word);
double FloatOptionNumber(std::string_view option, const std::string& word);

// Whether `word` holds a number, read as an integer option reads it, written with a minus sign
// ("-0" included). Throws the errors above for a word that holds no number.
bool NegativeOptionNumber(std::string_view option, const std::string& word);

// Throw the std::out_of_range errors above, for a caller whose type is narrower than 64 bits or
// whose option takes a range of its own: "..., value must be at least LEAST." ("must not be
// negative" for 0) and "..., value must be at most MOST.".
[[noreturn]] void ThrowOptionNumberOutOfRange(std::string_view option, const std::string& word);
[[noreturn]] void ThrowOptionNumberBelow(std::string_view option, const std::string& word, int64_t least);
[[noreturn]] void ThrowOptionNumberAbove(std::string_view option, const std::string& word, uint64_t most);

// `word` read as above into Int, any integer type, and held to [least, most]. A negative number
// below a least of 0 or more is refused as negative (as an unsigned Int refuses one).
template <typename Int>
Int IntegerOptionNumber(std::string_view option, const std::string& word,
                        Int least = std::numeric_limits<Int>::lowest(), Int most = std::numeric_limits<Int>::max())
{
    using Wide = std::conditional_t<std::numeric_limits<Int>::is_signed, int64_t, uint64_t>;
    Wide value{};
    if constexpr (std::numeric_limits<Int>::is_signed) {
        value = SignedOptionNumber(option, word);
    } else {
        value = UnsignedOptionNumber(option, word);
    }
    if (value < static_cast<Wide>(least)) {
        if (least == std::numeric_limits<Int>::lowest()) ThrowOptionNumberOutOfRange(option, word);
        // Every negative number is refused with the one message, whatever the option's least.
        bool negative = false;
        if constexpr (std::numeric_limits<Int>::is_signed) negative = value < 0 && least >= 0;
        ThrowOptionNumberBelow(option, word, negative ? 0 : static_cast<int64_t>(least));
    }
    if (value > static_cast<Wide>(most)) {
        if (most == std::numeric_limits<Int>::max()) ThrowOptionNumberOutOfRange(option, word);
        ThrowOptionNumberAbove(option, word, static_cast<uint64_t>(most));
    }
    return static_cast<Int>(value);
}

// `value` truncated toward zero as an Int, or nothing when Int cannot hold it (or it is NaN).
// For numbers in exponent form on the command line and floating-point defaults alike.
template <typename Int>
std::optional<Int> TruncatedToInteger(double value)
{
    const double truncated = std::trunc(value);
    // 2^63 and 2^64 are exact in double; the range is half-open at the top.
    const double upper = std::ldexp(1.0, std::numeric_limits<Int>::digits);
    const double lower = std::numeric_limits<Int>::is_signed ? -upper : 0.0;
    if (!(truncated >= lower && truncated < upper)) return std::nullopt;
    return static_cast<Int>(truncated);
}

}  // namespace Veskor::Utility
