#pragma once

#include <cstdint>
#include <string>

#include "core/cli/OptionValue.h"
#include "core/cli/Results.h"

namespace Veskor::CLI_v2 {

// Native values of an option. Each accepts only its own kind of alternative (bool; signed
// integers; unsigned integers; double; string) and throws std::runtime_error otherwise, or when
// an integer does not fit 32 bits.
bool OptionValueToBool(const OptionValue& value);
int32_t OptionValueToInt(const OptionValue& value);
uint32_t OptionValueToUnsigned(const OptionValue& value);
double OptionValueToDouble(const OptionValue& value);
std::string OptionValueToString(const OptionValue& value);

inline bool OptionValueToBool(const Result& r) { return OptionValueToBool(r.value); }
inline int32_t OptionValueToInt(const Result& r) { return OptionValueToInt(r.value); }
inline uint32_t OptionValueToUnsigned(const Result& r) { return OptionValueToUnsigned(r.value); }
inline double OptionValueToDouble(const Result& r) { return OptionValueToDouble(r.value); }
inline std::string OptionValueToString(const Result& r) { return OptionValueToString(r.value); }

namespace internal {

// Each throws std::runtime_error "[vkcore] command line option ERROR: cannot convert value to ...".
[[noreturn]] void ThrowCannotConvertToBool();
[[noreturn]] void ThrowCannotConvertToInteger();
[[noreturn]] void ThrowCannotConvertToUnsigned();
[[noreturn]] void ThrowCannotConvertToDouble();
[[noreturn]] void ThrowCannotConvertToString();

}  // namespace internal

}  // namespace Veskor::CLI_v2
