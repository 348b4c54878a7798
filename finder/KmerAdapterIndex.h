#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

#include "finder/Adapter.h"
#include "kmer/KmerScan.h"
#include "kmer/KmerSettings.h"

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
        if (!filter_.Holds(value)) return -1;
        const auto it = dictionary_.find(value);
        return it == dictionary_.end() ? -1 : it->second;
    }

    // Calls hit(start, adapter index) for every k-mer of `read` in the dictionary, in read
    // order. Throws std::runtime_error when the read is shorter than k; valid only without a
    // build error.
    template <typename Hit>
    void Scan(std::string_view read, Hit&& hit) const
    {
        // Nearly every read k-mer is absent: a bit table rejects those before the dictionary
        // is touched. A large table leaves the first-level cache, so for large dictionaries a
        // smaller one of the k-mers' halves comes first (a k-mer one substitution away from an
        // adapter k-mer keeps one half unchanged, and that half is a word of the adapter).
        const auto visit = [&](size_t start, uint64_t value) {
            const int32_t adapter = Lookup(value);
            if (adapter != -1) hit(start, adapter);
        };
        if (halves_.Empty()) {
            ScanKmersPassing(
                settings_, read, [this](uint64_t value) { return filter_.Bit(value); }, visit);
        } else {
            ScanKmersWithHalvesPassing(
                settings_, HalfLength(), read, [this](uint64_t word) { return halves_.Bit(word); }, visit);
        }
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

    // One bit per hash of a set of 64-bit values: no false negatives.
    class BitFilter
    {
    public:
        BitFilter() = default;
        // `bitsPerValue` bits per value, rounded up to a power of two, at most 2^maxBits.
        BitFilter(const std::vector<uint64_t>& values, size_t bitsPerValue, uint32_t maxBits);

        bool Empty() const noexcept { return bits_.empty(); }
        uint64_t Bit(uint64_t value) const noexcept
        {
            const uint64_t h = (value * 0x9E3779B97F4A7C15ULL) >> shift_;
            return (bits_[h >> 6] >> (h & 63)) & 1;
        }
        bool Holds(uint64_t value) const noexcept { return Bit(value) != 0; }

    private:
        std::vector<uint64_t> bits_;
        uint32_t shift_ = 58;
    };

    void BuildFilters(const std::vector<Adapter>& adapters);
    // The length of the words in `halves_`.
    uint32_t HalfLength() const noexcept { return settings_.k / 2; }

    KmerSettings settings_{1};
    std::optional<std::string> buildError_;
    tsl::robin_map<uint64_t, int32_t, MixHash> dictionary_;
    BitFilter filter_ = BitFilter({}, 64, 6);
    BitFilter halves_;                    // the adapters' words of HalfLength() bases, when used
    std::vector<std::string> sequences_;  // as given, to recognise the list again
    std::vector<int32_t> indices_;
    std::vector<std::string> forward_;
    std::vector<std::string> reverse_;
    int32_t largestIndex_ = 0;
};

}  // namespace Veskor::Deconcat
