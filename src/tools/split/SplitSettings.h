#pragma once

#include <string>

#include "finder/FinderSettings.h"
#include "src/tools/SharedToolSettings.h"

namespace Veskor::CLI_v2 {
class Results;
}

namespace Veskor::Deconcat {

// The settings of one split run, read from its command line. A plain value.
struct SplitSettings : SharedToolSettings
{
    // The finder's name, as given: MakeFinder ignores its letter case.
    std::string algorithm;
    FinderSettings finder;
    double minReadQuality = 0;

    // Reads every field from a parsed split command line. Throws the command line's
    // conversion errors for a value of the wrong kind, and its lookup error for a missing option.
    explicit SplitSettings(const CLI_v2::Results& results);
};

}  // namespace Veskor::Deconcat
