#pragma once

#include <cstdint>
#include <vector>

namespace Veskor::Data {

// Frame counts of one kinetics tag ("ip", "pw", "pd", "px"), one per base or pulse.
using Frames = std::vector<uint16_t>;

}  // namespace Veskor::Data
