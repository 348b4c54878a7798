#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Veskor::BAM {

// Photon values as stored in "pa", "ps", "pm", "pi": each value times 10 in single precision,
// truncated toward zero; values outside 0 to 6553.5 wrap.
std::vector<uint16_t> EncodePhotons(std::span<const float> photons);

// The photon values of stored tag values: each divided by 10 in single precision.
std::vector<float> DecodePhotons(std::span<const uint16_t> stored);

}  // namespace Veskor::BAM
