#pragma once

#include "core/utility/ErrorText.h"

// The heads of the k-mer library's error messages, each written once.
namespace Veskor::KmerErrors {

inline constexpr Utility::ErrorHead Parsing{"vkmer", "parsing"};

}  // namespace Veskor::KmerErrors
