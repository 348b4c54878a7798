#pragma once

#include <string>
#include <vector>

#include "eval/options/OptionWords.h"
#include "finder/FinderSettings.h"
#include "finder/MakeFinder.h"

namespace Veskor::Deconcat::Eval {

struct SegmentReadsOptions
{
    // The finder and its options, named as tarno split names them.
    std::string algorithm{kDefaultFinderName};
    FinderSettings settings;
    int threads = 1;
    std::string adaptersFile;
    std::string readsFile;
    bool help = false;
};

// Throws EvalOptions::UsageError with a readable message for a wrong call.
SegmentReadsOptions ParseSegmentReadsOptions(const std::vector<std::string>& args);

std::string SegmentReadsUsage();

}  // namespace Veskor::Deconcat::Eval
