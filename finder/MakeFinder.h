#pragma once

#include <memory>
#include <string_view>

#include "finder/AbstractDeconcatAlgorithm.h"
#include "finder/FinderSettings.h"

namespace Veskor::Deconcat {

// The finder a run uses when none is named.
inline constexpr std::string_view kDefaultFinderName = "kmer";

// The finder named "chunk", "align" or "kmer", in any letter case. Throws std::runtime_error
// "Unknown algorithm <name>" for any other name.
std::unique_ptr<AbstractDeconcatAlgorithm> MakeFinder(std::string_view name, const FinderSettings& settings);

}  // namespace Veskor::Deconcat
