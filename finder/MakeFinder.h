#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "finder/AbstractDeconcatAlgorithm.h"
#include "finder/FinderSettings.h"

namespace Veskor::Deconcat {

// The finder a run uses when none is named.
inline constexpr std::string_view kDefaultFinderName = "kmer";

// The k-mer finder's index holds every k-mer within one substitution of an adapter's, on both
// strands (194 keys per adapter base at k = 32); it is built once and shared by every worker.
// Measured at its peak, rehashing included: about 24 KiB per adapter base (25,800 bases: 0.60 GB;
// 105,818 bases: 2.37 GB). Room for 655 adapters of 50 bases, an index under 768 MiB.
inline constexpr std::size_t kKmerIndexBytesPerAdapterBase = 24 * 1024;
inline constexpr std::size_t kMaxKmerAdapterBases = 32 * 1024;
inline constexpr std::size_t kKmerIndexMemoryBound = kMaxKmerAdapterBases * kKmerIndexBytesPerAdapterBase;

// The most adapter bases, in all, that the finder named `name` takes: kMaxKmerAdapterBases for
// "kmer" (any letter case); none for the others, whose memory does not grow with the adapters.
std::optional<std::size_t> MaxAdapterBases(std::string_view name);

// The finder named "chunk", "align" or "kmer", in any letter case. Throws std::runtime_error
// "Unknown algorithm <name>" for any other name.
std::unique_ptr<AbstractDeconcatAlgorithm> MakeFinder(std::string_view name, const FinderSettings& settings);

}  // namespace Veskor::Deconcat
