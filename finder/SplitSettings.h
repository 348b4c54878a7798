#pragma once

#include <cstdint>
#include <string>

#include "finder/SharedToolSettings.h"

namespace Veskor::CLI_v2 {
class Results;
}

namespace Veskor::Deconcat {

// The settings of one split run. A plain value: every adapter finder holds its own copy.
struct SplitSettings : SharedToolSettings
{
    std::string algorithm = "kmer";
    bool polyADetection = false;
    int32_t maxPolyADistance = 80;
    int32_t minPolyALength = 10;
    int32_t maxEditDistance = 2;
    bool keepSingleAlignment = false;
    bool disablePostFilter = true;
    double minReadQuality = 0.99;

    SplitSettings() = default;

    // Reads every field from a parsed split command line. Throws the command line's
    // conversion errors for a value of the wrong kind, and its lookup error for a missing option.
    explicit SplitSettings(const CLI_v2::Results& results);
};

}  // namespace Veskor::Deconcat
