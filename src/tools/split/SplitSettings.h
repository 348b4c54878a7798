#pragma once

#include <string>

#include "finder/FinderSettings.h"
#include "finder/MakeFinder.h"
#include "src/tools/SharedToolSettings.h"

namespace Veskor::CLI_v2 {
class Results;
}

namespace Veskor::Deconcat {

// The settings of one split run, read from its command line. A plain value; its defaults are the
// options' defaults (their texts are made from them).
struct SplitSettings : SharedToolSettings
{
    // The finder's name, as given: MakeFinder ignores its letter case.
    std::string algorithm{kDefaultFinderName};
    FinderSettings finder;
    // Reads of this read quality ("rq") or less are dropped.
    double minReadQuality = 0.99;

    // Every option's default: what a run without the option takes.
    SplitSettings() = default;

    // Reads every field from a parsed split command line. Throws the command line's
    // conversion errors for a value of the wrong kind, and its lookup error for a missing option.
    explicit SplitSettings(const CLI_v2::Results& results);

    bool operator==(const SplitSettings&) const = default;
};

}  // namespace Veskor::Deconcat
