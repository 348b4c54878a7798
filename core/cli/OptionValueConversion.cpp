/*
 * Extracts native C++ values from an OptionValue variant for tool runners. Bool, double and string
 * accept only their own alternative. The integer getters accept any integer alternative of
 * matching signedness and range-check it into 32 bits. A wrong kind throws runtime_error through
 * ThrowCannotConvertTo, and a value out of range throws its own message.
 */
#include "core/cli/OptionValueConversion.h"

#include <limits>
#include <stdexcept>
#include <type_traits>

#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::CLI_v2 {

namespace internal {

namespace {
[[noreturn]] void ThrowCannotConvertTo(const std::string& what)
{
    throw std::runtime_error{Utility::ErrorText{CoreErrors::CommandLineOption, "cannot convert value to " + what}};
}
}  // namespace

void ThrowCannotConvertToBool() { ThrowCannotConvertTo("bool"); }
void ThrowCannotConvertToInteger() { ThrowCannotConvertTo("integer"); }
void ThrowCannotConvertToUnsigned() { ThrowCannotConvertTo("unsigned integer"); }
void ThrowCannotConvertToDouble() { ThrowCannotConvertTo("double"); }
void ThrowCannotConvertToString() { ThrowCannotConvertTo("string"); }

}  // namespace internal

namespace {

// An integer alternative of the given signedness, range-checked into Target.
template <typename Target, bool Signed>
Target IntegerOf(const OptionValue& value, void (*throwWrongKind)())
{
    return std::visit(
        [&](const auto& v) -> Target {
            using T = std::decay_t<decltype(v)>;
            // bool is integral in C++, so it is excluded explicitly. An int64_t of 5 passes
            // OptionValueToInt; a uint64_t of 5 goes to throwWrongKind.
            if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T> == Signed) {
                // Because signedness matches, these comparisons never mix signed and unsigned. For
                // example, an int64_t of 3000000000 exceeds the int32_t maximum and throws.
                if (v < std::numeric_limits<Target>::min() || v > std::numeric_limits<Target>::max()) {
                    throw std::runtime_error{Utility::ErrorText{
                        CoreErrors::CommandLineOption, "value " + std::to_string(v) + " is out of range for a 32-bit " +
                                                           (Signed ? "integer" : "unsigned integer")}};
                }
                return static_cast<Target>(v);
            } else {
                throwWrongKind();
                // The callers pass only [[noreturn]] throwers; this line just gives the branch a
                // return value.
                return Target{};
            }
        },
        value);
}

}  // namespace

bool OptionValueToBool(const OptionValue& value)
{
    if (const auto* b = std::get_if<bool>(&value)) return *b;
    // ThrowCannotConvertToBool is [[noreturn]], so no return statement follows.
    internal::ThrowCannotConvertToBool();
}

int32_t OptionValueToInt(const OptionValue& value)
{
    return IntegerOf<int32_t, true>(value, internal::ThrowCannotConvertToInteger);
}

uint32_t OptionValueToUnsigned(const OptionValue& value)
{
    return IntegerOf<uint32_t, false>(value, internal::ThrowCannotConvertToUnsigned);
}

double OptionValueToDouble(const OptionValue& value)
{
    if (const auto* d = std::get_if<double>(&value)) return *d;
    internal::ThrowCannotConvertToDouble();
}

std::string OptionValueToString(const OptionValue& value)
{
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    internal::ThrowCannotConvertToString();
}

}  // namespace Veskor::CLI_v2
