#include "bam/record/Photons.h"

#include <cmath>

namespace Veskor::BAM {

std::vector<uint16_t> EncodePhotons(std::span<const float> photons)
{
    std::vector<uint16_t> stored;
    stored.reserve(photons.size());
    for (const float photon : photons) {
        const float scaled = photon * 10.0f;
        // Wrap through a wide integer: a direct float-to-uint16 cast of an out-of-range value is undefined.
        const auto truncated = std::isfinite(scaled) && std::fabs(scaled) < 9.0e18f ? static_cast<int64_t>(scaled) : 0;
        stored.push_back(static_cast<uint16_t>(truncated));
    }
    return stored;
}

std::vector<float> DecodePhotons(std::span<const uint16_t> stored)
{
    std::vector<float> photons;
    photons.reserve(stored.size());
    for (const uint16_t value : stored) photons.push_back(static_cast<float>(value) / 10.0f);
    return photons;
}

}  // namespace Veskor::BAM
