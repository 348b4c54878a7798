#pragma once

#include <memory>

#include "src/tools/split/AbstractDeconcatAlgorithm.h"
#include "src/tools/split/KmerAdapterIndex.h"

namespace Veskor::Deconcat {

// The "kmer" finder (the default): k-mer hits within one substitution, an edit-distance
// search for adapters without a hit, an optional poly-A check and the chaining post filter.
class KmerDeconcatAlgorithm final : public AbstractDeconcatAlgorithm
{
public:
    // Builds the k-mer dictionary on every call.
    explicit KmerDeconcatAlgorithm(const SplitSettings& settings);
    // Builds the k-mer dictionary of `adapters` once; calls with that same list reuse it.
    KmerDeconcatAlgorithm(const SplitSettings& settings, const std::vector<Adapter>& adapters);

    // Adapter locations of `bases`; {-1, [0, 0)} when nothing was found. A k-mer search that
    // cannot run (read shorter than k, adapter of 0 or 1 base) is logged at DEBUG and the
    // edit-distance search goes on alone. Throws only for exhausted memory.
    std::vector<AdapterLocation> FindAdapters(std::string_view bases,
                                              const std::vector<Adapter>& adapters) const override;

private:
    std::vector<AdapterLocation> Find(std::string_view bases, const std::vector<Adapter>& adapters,
                                      const KmerAdapterIndex& index) const;

    std::unique_ptr<const KmerAdapterIndex> prebuilt_;
};

}  // namespace Veskor::Deconcat
