/*
 * Turns option words into numbers, whole or not at all. SplitNumberWord scans a word once and
 * returns the number's text, sign and form, or throws. ReadInteger reads that text with
 * std::from_chars, or through strtod and TruncatedToInteger when it has an exponent, then scales
 * it by the multiplier with an overflow check. FloatOptionNumber tries hexadecimal first, then
 * reads the same split through strtod. Every refusal builds its message through NumberError.
 */
#include "core/utility/NumberText.h"

#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::Utility {
namespace {

// The blanks std::isspace knows in the C locale, which the readers before this one skipped.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The empty word gets its own sentence, closed with "."; every other message leaves its end open
// for the callers that append a reason.
std::string NumberError(std::string_view option, const std::string& word)
{
    if (word.empty()) {
        return ErrorText{CoreErrors::StringUtility,
                         "cannot convert empty string to number for option " + EscapedText(option) + "."};
    }
    return ErrorText{CoreErrors::StringUtility,
                     "cannot convert string '" + EscapedText(word) + "' to number for option " + EscapedText(option)};
}

// The word has more than blanks after its number, which ends at `end`.
[[noreturn]] void ThrowTextAfterNumber(std::string_view option, const std::string& word, std::size_t end)
{
    // `end` is where the number's text stops. So for "4.5" read as an integer, where end is at the
    // dot, the message says "'.5' follows the number".
    throw std::invalid_argument{NumberError(option, word) + ": '" + EscapedText(word.substr(end)) +
                                "' follows the number"};
}

// The parts of a word that holds one number.
struct NumberWord
{
    std::string number;  // sign, digits, fraction and exponent, without a '+' sign or blanks
    bool negative = false;
    bool fraction = false;
    bool exponent = false;
    // Stays 1 when no K, M or G letter follows, so neither the integer product nor the float
    // product needs a special case.
    int64_t multiplier = 1;
};

int64_t MultiplierOf(char letter)
{
    switch (letter) {
        case 'K':
        case 'k': return 1000;
        case 'M':
        case 'm': return 1000000;
        case 'G':
        case 'g': return 1000000000;
        default: return 0;
    }
}

// Returns `at` itself when no digit stands there, which is how the callers count zero digits.
std::size_t DigitsFrom(const std::string& word, std::size_t at)
{
    while (at < word.size() && IsDigit(word[at])) ++at;
    return at;
}

NumberWord SplitNumberWord(std::string_view option, const std::string& word, bool integer)
{
    NumberWord parts;
    std::size_t at = 0;
    while (at < word.size() && IsBlank(word[at])) ++at;
    // `start` keeps the sign, so "-5" yields the text "-5". A '+' is dropped below because
    // std::from_chars refuses one.
    const std::size_t start = at;
    if (at < word.size() && (word[at] == '+' || word[at] == '-')) {
        parts.negative = word[at] == '-';
        ++at;
    }
    const std::size_t digits = at;
    at = DigitsFrom(word, at);
    const std::size_t integerDigits = at - digits;
    const std::size_t dot = at;
    std::size_t fractionDigits = 0;
    if (at < word.size() && word[at] == '.') {
        const std::size_t fractionEnd = DigitsFrom(word, at + 1);
        fractionDigits = fractionEnd - at - 1;
        parts.fraction = true;
        at = fractionEnd;
    }
    // A word with no digit before or after a dot ("", ".", "-", "k5") is refused without the
    // "follows" detail.
    if (integerDigits == 0 && fractionDigits == 0) throw std::invalid_argument{NumberError(option, word)};
    std::size_t end = at;
    if (at < word.size() && (word[at] == 'e' || word[at] == 'E')) {
        std::size_t power = at + 1;
        if (power < word.size() && (word[power] == '+' || word[power] == '-')) ++power;
        const std::size_t powerEnd = DigitsFrom(word, power);
        // An 'e' without digits after it is no exponent: for "1ex", end stays after the 1,
        // MultiplierOf('e') gives 0, and "'ex' follows the number" is thrown.
        if (powerEnd > power) {
            parts.exponent = true;
            end = powerEnd;
        }
    }
    // An integer takes a fraction only in exponent form, where the value is truncated as a whole.
    if (integer && parts.fraction && !parts.exponent) {
        // ".5" read as an integer would leave no number before the dot.
        if (integerDigits == 0) throw std::invalid_argument{NumberError(option, word)};
        end = dot;
    }
    parts.number = word.substr(start, end - start);
    if (parts.number.starts_with('+')) parts.number.erase(0, 1);
    std::size_t rest = end;
    // A multiplier may follow only where nothing was cut off and no exponent was read. "1.5k" as a
    // float gives 1.5 times 1000, while "4.5k" as an integer and "1e3k" are refused.
    if (!parts.exponent && rest == at && rest < word.size()) {
        if (const int64_t multiplier = MultiplierOf(word[rest])) {
            parts.multiplier = multiplier;
            ++rest;
        }
    }
    std::size_t tail = rest;
    while (tail < word.size() && IsBlank(word[tail])) ++tail;
    if (tail != word.size()) {
        ThrowTextAfterNumber(option, word, end);
    }
    return parts;
}

double ReadDouble(std::string_view option, const std::string& word, const std::string& number)
{
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // Checked whole above; a locale whose decimal point is no '.' would stop short.
    if (end != number.c_str() + number.size()) throw std::invalid_argument{NumberError(option, word)};
    // "1e999" overflows strtod to infinity and is refused as out of range.
    if (!std::isfinite(value)) ThrowOptionNumberOutOfRange(option, word);
    return value;
}

template <typename Int>
Int ReadInteger(std::string_view option, const std::string& word)
{
    const NumberWord parts = SplitNumberWord(option, word, true);
    if (parts.exponent) {
        const double number = ReadDouble(option, word, parts.number);
        // Truncation comes first, so "-0.5e0" reads as 0 for an unsigned option while "-1e3" is
        // refused as negative.
        if (!std::numeric_limits<Int>::is_signed && std::trunc(number) < 0) ThrowOptionNumberBelow(option, word, 0);
        const auto value = TruncatedToInteger<Int>(number);
        if (!value) ThrowOptionNumberOutOfRange(option, word);
        return *value;
    }
    Int value{};
    const char* first = parts.number.data();
    const char* last = first + parts.number.size();
    // An unsigned type reads the digits alone: "-0" is 0, any other negative number refused.
    const bool unsignedNegative = !std::numeric_limits<Int>::is_signed && parts.negative;
    if (unsignedNegative) ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    // A negative word too long for from_chars is also refused as negative, not as out of range.
    if (unsignedNegative && (value != 0 || error != std::errc{})) ThrowOptionNumberBelow(option, word, 0);
    if (error != std::errc{} || end != last) ThrowOptionNumberOutOfRange(option, word);
    Int product{};
    // "2k" reads 2, and 2 times 1000 gives 2000; a product beyond Int is refused as out of range.
    if (__builtin_mul_overflow(value, static_cast<Int>(parts.multiplier), &product))
        ThrowOptionNumberOutOfRange(option, word);
    return product;
}

}  // namespace

void ThrowOptionNumberOutOfRange(std::string_view option, const std::string& word)
{
    throw std::out_of_range{NumberError(option, word) + ", value is out of range."};
}

void ThrowOptionNumberBelow(std::string_view option, const std::string& word, int64_t least)
{
    throw std::out_of_range{
        NumberError(option, word) +
        (least == 0 ? ", value must not be negative." : ", value must be at least " + std::to_string(least) + ".")};
}

void ThrowOptionNumberAbove(std::string_view option, const std::string& word, uint64_t most)
{
    throw std::out_of_range{NumberError(option, word) + ", value must be at most " + std::to_string(most) + "."};
}

int64_t SignedOptionNumber(std::string_view option, const std::string& word)
{
    return ReadInteger<int64_t>(option, word);
}

uint64_t UnsignedOptionNumber(std::string_view option, const std::string& word)
{
    return ReadInteger<uint64_t>(option, word);
}

bool NegativeOptionNumber(std::string_view option, const std::string& word)
{
    // Looks at the split only, so the sign is known even for a number no integer type can hold.
    return SplitNumberWord(option, word, true).negative;
}

namespace {

// A floating-point option has always read hexadecimal notation whole ("0x1p-3"): it still does,
// without a multiplier, and with nothing but blanks after it.
std::optional<double> HexadecimalFloat(std::string_view option, const std::string& word)
{
    std::size_t at = 0;
    while (at < word.size() && IsBlank(word[at])) ++at;
    std::size_t digits = at;
    if (digits < word.size() && (word[digits] == '+' || word[digits] == '-')) ++digits;
    // Anything but "0x" or "0X" after the blanks and a sign leaves the word to the decimal reader.
    if (word.compare(digits, 2, "0x") != 0 && word.compare(digits, 2, "0X") != 0) return std::nullopt;
    char* stop = nullptr;
    // strtod reads the sign itself. For "0x" alone it stops at the 'x', which is then refused as
    // text after the number.
    const double value = std::strtod(word.c_str() + at, &stop);
    const auto end = static_cast<std::size_t>(stop - word.c_str());
    std::size_t tail = end;
    while (tail < word.size() && IsBlank(word[tail])) ++tail;
    if (tail != word.size()) {
        ThrowTextAfterNumber(option, word, end);
    }
    if (!std::isfinite(value)) ThrowOptionNumberOutOfRange(option, word);
    return value;
}

}  // namespace

double FloatOptionNumber(std::string_view option, const std::string& word)
{
    if (const auto hexadecimal = HexadecimalFloat(option, word)) return *hexadecimal;
    // Split with fractions allowed. The multiplier is applied afterwards in double, so a long
    // plain number times G can become infinite and is refused at the end.
    const NumberWord parts = SplitNumberWord(option, word, false);
    const double value = ReadDouble(option, word, parts.number) * static_cast<double>(parts.multiplier);
    if (!std::isfinite(value)) ThrowOptionNumberOutOfRange(option, word);
    return value;
}

}  // namespace Veskor::Utility
