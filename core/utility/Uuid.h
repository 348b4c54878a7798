#pragma once

#include <string>

namespace Veskor::Utility {

// A new random version-4 UUID as 36 characters of lower-case hex in 8-4-4-4-12 groups.
// Safe to call from any thread; throws only if the system random device fails.
std::string GenerateUuid();

}  // namespace Veskor::Utility
