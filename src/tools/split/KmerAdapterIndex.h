#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tsl/robin_map.h>

#include "kmer/KmerSettings.h"
#include "src/tools/split/Adapter.h"

namespace Veskor::Deconcat {

// The k-mer dictionary of an adapter list: every k-mer within one substitution of an adapter
// k-mer, in both orientations, mapped to the first adapter that has it; plus the upper-case
// copies the edit-distance search aligns. Immutable once built, so threads may share it.
class KmerAdapterIndex
{
public:
    // Never throws for a bad adapter list: an unusable k (an adapter of 0 or 1 base) leaves
    // the dictionary empty and keeps the error text for BuildError.
    explicit KmerAdapterIndex(const std::vector<Adapter>& adapters);

    // Whether this index was built from exactly these sequences and indices.
    bool Matches(const std::vector<Adapter>& adapters) const;

    // The k-mer length error met while building, if any.
    const std::optional<std::string>& BuildError() const noexcept { return buildError_; }
    // Valid only without a build error.
    const KmerSettings& Settings() const noexcept { return settings_; }

    // The adapter index of k-mer `value`, or -1.
    int32_t Lookup(uint64_t value) const
    {
        // Nearly every read k-mer is absent: a bit table small enough for the first-level
        // cache rejects those before the dictionary is touched.
        const uint64_t bit = MixHash{}(value) >> filterShift_;
        if ((filter_[bit >> 6] & (uint64_t{1} << (bit & 63))) == 0) return -1;
        const auto it = dictionary_.find(value);
        return it == dictionary_.end() ? -1 : it->second;
    }

    // Upper-case forward sequence and reverse complement of the i-th adapter of the list.
    const std::string& Forward(size_t i) const { return forward_[i]; }
    const std::string& Reverse(size_t i) const { return reverse_[i]; }
    // The largest adapter index, 0 when all are smaller.
    int32_t LargestIndex() const noexcept { return largestIndex_; }

private:
    struct MixHash
    {
        size_t operator()(uint64_t v) const noexcept
        {
            v ^= v >> 33;
            v *= 0xff51afd7ed558ccdULL;
            v ^= v >> 33;
            return static_cast<size_t>(v);
        }
    };

    void BuildFilter();

    KmerSettings settings_{1};
    std::optional<std::string> buildError_;
    tsl::robin_map<uint64_t, int32_t, MixHash> dictionary_;
    std::vector<uint64_t> filter_ = std::vector<uint64_t>(1, 0);  // one bit per hash prefix
    uint32_t filterShift_ = 58;
    std::vector<std::string> sequences_;  // as given, to recognise the list again
    std::vector<int32_t> indices_;
    std::vector<std::string> forward_;
    std::vector<std::string> reverse_;
    int32_t largestIndex_ = 0;
};

}  // namespace Veskor::Deconcat
