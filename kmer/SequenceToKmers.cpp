/*
 * Cuts a DNA text into packed k-mers in text order: ScanKmers reports each window's value and a
 * Kmer of length k is appended for it.
 */
#include "kmer/SequenceToKmers.h"

#include "core/utility/ErrorText.h"
#include "kmer/KmerErrors.h"
#include "kmer/KmerScan.h"

namespace Veskor {

std::vector<Kmer> SequenceToKmers(const KmerSettings& settings, std::string_view text)
{
    // This check also keeps the reserve below from wrapping: 10 bases at k = 4 reserve 10 - 4 + 1
    // = 7 windows.
    if (text.size() < settings.k)
        throw std::runtime_error(Utility::ErrorText{KmerErrors::Parsing, "DNA sequence shorter than kmer size."});
    std::vector<Kmer> kmers;
    kmers.reserve(text.size() - settings.k + 1);
    ScanKmers(settings, text, [&](size_t, uint64_t value) { kmers.push_back(Kmer{value, settings.k}); });
    return kmers;
}

}  // namespace Veskor
