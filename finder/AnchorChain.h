#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace Veskor::Deconcat {

// A point (x, y); both coordinates are -1 or more.
using Anchor = std::pair<int32_t, int32_t>;

// Indices into `anchors` of a longest chain in which x and y both increase strictly, in
// chain order. Among equally long chains the one ending at the first anchor inserted (by x,
// y, index) wins, extended back through the largest-index best predecessor. Empty for none.
std::vector<int32_t> LongestAnchorChain(const std::vector<Anchor>& anchors);

}  // namespace Veskor::Deconcat
