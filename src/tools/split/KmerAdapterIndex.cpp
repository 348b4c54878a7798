/*
 * Builds an adapter lookup. The constructor keeps each adapter's sequence, index and upper-case
 * copies, and derives k from the shortest adapter. It then maps every one-substitution neighbour
 * of each adapter k-mer, and its reverse complement, to the adapter index, and sizes a bit filter
 * over the dictionary keys. Matches compares a list against the stored sequences and indices in
 * order.
 */
#include "src/tools/split/KmerAdapterIndex.h"

#include <algorithm>
#include <stdexcept>

#include "kmer/KmerNeighbors.h"
#include "kmer/SequenceToKmers.h"
#include "src/tools/split/UpperCase.h"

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
    // An empty list keeps the default one-word zero filter, so Lookup returns -1 for every value.
    if (adapters.empty()) return;

    // k is one below the shortest adapter, at most 32.
    size_t shortest = adapters.front().sequence.size();
    for (const auto& adapter : adapters) shortest = std::min(shortest, adapter.sequence.size());
    // Example: a shortest adapter of 20 bases gives k = 19; one of 40 is capped at 33, giving k =
    // 32.
    const auto k = static_cast<int32_t>(std::min<size_t>(shortest, 33)) - 1;
    try {
        settings_ = KmerSettings(k);
        for (const auto& adapter : adapters) {
            for (const Kmer& kmer : SequenceToKmers(settings_, adapter.sequence)) {
                for (const Kmer& w : KmerNeighbors(kmer)) {
                    // emplace leaves an existing key alone, so a k-mer shared by adapters keeps
                    // the first adapter listed.
                    dictionary_.emplace(w.value, adapter.index);
                    dictionary_.emplace(ReverseComplement(w).value, adapter.index);
                }
            }
        }
    } catch (const std::exception& e) {
        buildError_ = e.what();
        // A partly filled dictionary is dropped; the filter then built over it is empty and
        // rejects every lookup.
        dictionary_.clear();
    }
    BuildFilter();
}

void KmerAdapterIndex::BuildFilter()
{
    // About 32 bits per key keeps false positives near 3 percent.
    uint32_t bits = 6;
    while (bits < 30 && (uint64_t{1} << bits) < 32 * dictionary_.size()) ++bits;
    filterShift_ = 64 - bits;
    filter_.assign(size_t{1} << (bits - 6), 0);
    for (const auto& entry : dictionary_) {
        const uint64_t bit = MixHash{}(entry.first) >> filterShift_;
        filter_[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
}

bool KmerAdapterIndex::Matches(const std::vector<Adapter>& adapters) const
{
    if (adapters.size() != sequences_.size()) return false;
    for (size_t i = 0; i < adapters.size(); ++i)
        if (adapters[i].index != indices_[i] || adapters[i].sequence != sequences_[i]) return false;
    return true;
}

}  // namespace Veskor::Deconcat
