#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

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
//   for a number the type cannot hold (or not finite).
int64_t SignedOptionNumber(std::string_view option, const std::string& word);
uint64_t UnsignedOptionNumber(std::string_view option, const std::string& word);
double FloatOptionNumber(std::string_view option, const std::string& word);

// Throws the std::out_of_range above, for a caller whose type is narrower than 64 bits.
[[noreturn]] void ThrowOptionNumberOutOfRange(std::string_view option, const std::string& word);

// `word` read as above into Int, any integer type.
template <typename Int>
Int IntegerOptionNumber(std::string_view option, const std::string& word)
{
    if constexpr (std::numeric_limits<Int>::is_signed) {
        const int64_t value = SignedOptionNumber(option, word);
        if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max())
            ThrowOptionNumberOutOfRange(option, word);
        return static_cast<Int>(value);
    } else {
        const uint64_t value = UnsignedOptionNumber(option, word);
        if (value > std::numeric_limits<Int>::max()) ThrowOptionNumberOutOfRange(option, word);
        return static_cast<Int>(value);
    }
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
