/*
 * Builds an adapter list's k-mer lookup once and answers questions about it afterwards. The
 * constructor records each adapter's sequence, index and upper-case copies, then picks k from the
 * shortest adapter. Every k-mer within one substitution of an adapter k-mer, in both orientations,
 * goes into the dictionary. The bit filters that let Scan and Lookup skip the dictionary are built
 * last. A failing k or k-mer step leaves only the error text and an empty dictionary.
 */
#include "finder/KmerAdapterIndex.h"

#include <algorithm>
#include <stdexcept>

#include "finder/UpperCase.h"
#include "kmer/KmerNeighbors.h"
#include "kmer/SequenceToKmers.h"

namespace Veskor::Deconcat {

KmerAdapterIndex::KmerAdapterIndex(const std::vector<Adapter>& adapters)
{
    for (const auto& adapter : adapters) {
        sequences_.push_back(adapter.sequence);
        indices_.push_back(adapter.index);
        forward_.push_back(UpperCase(adapter.sequence));
        reverse_.push_back(UpperCase(adapter.reverseComplement));
        largestIndex_ = std::max(largestIndex_, adapter.index);
    }
    if (adapters.empty()) return;

    // k is one below the shortest adapter, at most 32.
    size_t shortest = adapters.front().sequence.size();
    for (const auto& adapter : adapters) shortest = std::min(shortest, adapter.sequence.size());
    // Shortest adapter of 20 bases gives k = 19; of 50 bases, capped at 33, gives k = 32.
    const auto k = static_cast<int32_t>(std::min<size_t>(shortest, 33)) - 1;
    try {
        settings_ = KmerSettings(k);
        for (const auto& adapter : adapters) {
            for (const Kmer& kmer : SequenceToKmers(settings_, adapter.sequence)) {
                for (const Kmer& w : KmerNeighbors(kmer)) {
                    // emplace keeps an existing key, so a k-mer shared by several adapters maps to
                    // the first of them in list order.
                    dictionary_.emplace(w.value, adapter.index);
                    dictionary_.emplace(ReverseComplement(w).value, adapter.index);
                }
            }
        }
    } catch (const std::exception& e) {
        buildError_ = e.what();
        // A partly filled dictionary is dropped; filter_ keeps its one all-zero word, so Lookup
        // returns -1 for everything.
        dictionary_.clear();
    }
    if (!buildError_) BuildFilters(adapters);
}

// The table grows from 64 bits until it holds bitsPerValue bits per value or reaches 2^maxBits;
// for 1000 values at 32 bits each it reaches 2^15 bits.
KmerAdapterIndex::BitFilter::BitFilter(const std::vector<uint64_t>& values, size_t bitsPerValue, uint32_t maxBits)
{
    uint32_t bits = 6;
    while (bits < maxBits && (uint64_t{1} << bits) < bitsPerValue * values.size()) ++bits;
    // Keeping the top `bits` bits of the multiplicative hash gives a position below 2^bits; its
    // high part picks the word and its low six bits pick the bit.
    shift_ = 64 - bits;
    bits_.assign(size_t{1} << (bits - 6), 0);
    for (const uint64_t v : values) {
        const uint64_t h = (v * 0x9E3779B97F4A7C15ULL) >> shift_;
        bits_[h >> 6] |= uint64_t{1} << (h & 63);
    }
}

void KmerAdapterIndex::BuildFilters(const std::vector<Adapter>& adapters)
{
    // About 32 bits per key keeps false positives near 3 percent.
    std::vector<uint64_t> keys;
    keys.reserve(dictionary_.size());
    for (const auto& entry : dictionary_) keys.push_back(entry.first);
    // Capped at 2^30 bits, that is 128 MiB.
    filter_ = BitFilter(keys, 32, 30);

    // Beyond the first-level cache (32 kB) the halves' table goes first; its words are few.
    constexpr size_t kCachedBits = size_t{1} << 18;
    // A main filter of at most 2^18 bits already fits the cache, and k below 16 gives halves too
    // short to be selective.
    if (32 * keys.size() <= kCachedBits || settings_.k < 16) return;
    const KmerSettings halfSettings(static_cast<int32_t>(HalfLength()));
    std::vector<uint64_t> words;
    for (const auto& adapter : adapters) {
        for (const Kmer& w : SequenceToKmers(halfSettings, adapter.sequence)) {
            words.push_back(w.value);
            words.push_back(ReverseComplement(w).value);
        }
    }
    std::sort(words.begin(), words.end());
    // Duplicates are removed so they do not enlarge the table; its cap of 2^17 bits is 16 kB.
    words.erase(std::unique(words.begin(), words.end()), words.end());
    halves_ = BitFilter(words, 64, 17);
}

bool KmerAdapterIndex::Matches(const std::vector<Adapter>& adapters) const
{
    if (adapters.size() != sequences_.size()) return false;
    for (size_t i = 0; i < adapters.size(); ++i)
        if (adapters[i].index != indices_[i] || adapters[i].sequence != sequences_[i]) return false;
    return true;
}

}  // namespace Veskor::Deconcat
