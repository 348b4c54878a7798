#pragma once

#include <cstdint>

namespace Veskor::Deconcat {

// What the adapter finders read, with the defaults of split's options of the same names: the
// option texts are made from these values. Only the "kmer" finder reads any of them.
struct FinderSettings
{
    bool polyADetection = false;
    int32_t maxPolyADistance = 80;
    int32_t minPolyALength = 10;
    int32_t maxEditDistance = 2;
    bool keepSingleAlignment = false;
    // When true, the chaining post filter runs.
    bool disablePostFilter = true;

    bool operator==(const FinderSettings&) const = default;
};

}  // namespace Veskor::Deconcat
