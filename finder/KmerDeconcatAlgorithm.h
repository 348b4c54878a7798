#pragma once

#include <memory>
#include <mutex>

#include "finder/AbstractDeconcatAlgorithm.h"
#include "finder/KmerAdapterIndex.h"

namespace Veskor::Deconcat {

// The "kmer" finder (the default): k-mer hits within one substitution, an edit-distance
// search for adapters without a hit, an optional poly-A check and the chaining post filter.
class KmerDeconcatAlgorithm final : public AbstractDeconcatAlgorithm
{
public:
    // Builds the k-mer dictionary of the adapter list of the first call, once; later calls
    // with that same list reuse it.
    explicit KmerDeconcatAlgorithm(const FinderSettings& settings);
    // Builds the k-mer dictionary of `adapters` now; calls with that same list reuse it.
    KmerDeconcatAlgorithm(const FinderSettings& settings, const std::vector<Adapter>& adapters);

    // Adapter locations of `bases`; {-1, [0, 0)} when nothing was found. A k-mer search that
    // cannot run (read shorter than k, adapter of 0 or 1 base) is logged at DEBUG and the
    // edit-distance search goes on alone. Throws only for exhausted memory.
    std::vector<AdapterLocation> FindAdapters(std::string_view bases,
                                              const std::vector<Adapter>& adapters) const override;

private:
    std::vector<AdapterLocation> Find(std::string_view bases, const std::vector<Adapter>& adapters,
                                      const KmerAdapterIndex& index) const;

    // Set at construction or by the first call, under `built_`; read-only afterwards, so
    // worker threads share it without a lock.
    mutable std::once_flag built_;
    mutable std::unique_ptr<const KmerAdapterIndex> index_;
};

}  // namespace Veskor::Deconcat
