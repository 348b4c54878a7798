#include "finder/SeedIndex.h"

#include <algorithm>

namespace Veskor::Deconcat {

bool Seedable(std::string_view query, int64_t pieces)
{
    if (static_cast<int64_t>(query.size()) / pieces < SeedIndex::kShortestPiece) return false;
    return std::all_of(query.begin(), query.end(),
                       [](char c) { return kBaseCodes[static_cast<unsigned char>(c)] < 4; });
}

void AddSeeds(std::string_view query, uint32_t queryIndex, int64_t pieces, std::vector<Seed>& seeds)
{
    const auto m = static_cast<int64_t>(query.size());
    for (int64_t p = 0; p < pieces; ++p) {
        const auto start = static_cast<size_t>(p * m / pieces);
        const size_t length = std::min(static_cast<size_t>((p + 1) * m / pieces) - start, SeedIndex::kLongestSeed);
        Seed seed;
        for (size_t b = start; b < start + length; ++b)
            seed.code = (seed.code << 2) | kBaseCodes[static_cast<unsigned char>(query[b])];
        seed.keyMask = BaseMask(std::min(length, SeedIndex::kKeyBases));
        seed.query = queryIndex;
        seed.offset = static_cast<uint32_t>(start);
        seed.length = static_cast<uint32_t>(length);
        seed.bases = query.data() + start;
        seeds.push_back(seed);
    }
}

SeedIndex::SeedIndex(const std::vector<Seed>& seeds)
{
    offsets_.fill(0);
    ends_.fill(0);
    for (const auto& s : seeds) {
        ++offsets_[Bucket(s.code) + 1];
        // The words of kKeyBases bases that end in this seed's last bases.
        const size_t known = std::min<size_t>(s.length, kKeyBases);
        const uint64_t last = s.code & BaseMask(known);
        for (uint64_t before = 0; before < (uint64_t{1} << (2 * (kKeyBases - known))); ++before) {
            const uint64_t word = (before << (2 * known)) | last;
            ends_[word >> 6] |= uint64_t{1} << (word & 63);
        }
    }
    for (size_t b = 1; b < offsets_.size(); ++b) offsets_[b] += offsets_[b - 1];
    seeds_.resize(seeds.size());
    std::array<uint32_t, kBuckets> next;
    std::copy(offsets_.begin(), offsets_.end() - 1, next.begin());
    for (const auto& s : seeds) seeds_[next[Bucket(s.code)]++] = s;
}

void SeedIndex::FindCopies(std::string_view read, std::vector<uint64_t>& packed, std::vector<SeedCopy>& copies) const
{
    // In blocks of whole packed words, in passes the compiler can run on many bytes at
    // once: two-bit codes, then the word of kKeyBases bases ending at every position; then
    // the positions whose word ends a seed, noted without a branch; then those checked seed
    // by seed, byte by byte. Codes come from arithmetic on the byte, right for A, C, G and
    // T; any other byte becomes some base, which only adds positions the check drops.
    constexpr size_t kBlock = 1024;
    constexpr size_t kBefore = 8;  // codes kept from the block before, kKeyBases - 1 needed
    static_assert(kBlock % 32 == 0 && kBefore + 1 >= kKeyBases);
    std::array<uint8_t, kBefore + kBlock> codes{};  // before the read: A
    std::array<uint16_t, kBlock> keys;
    std::array<uint32_t, kBlock> passed;
    const uint64_t* ends = ends_.data();
    const auto* bytes = reinterpret_cast<const unsigned char*>(read.data());
    packed.assign(read.size() / 32 + 4, 0);
    for (size_t blockStart = 0; blockStart < read.size(); blockStart += kBlock) {
        const size_t length = std::min(kBlock, read.size() - blockStart);
        const size_t words = (length + 31) / 32;  // after the read: A
        uint8_t* code = codes.data() + kBefore;
        for (size_t i = 0; i < length; ++i) {
            const uint8_t b = bytes[blockStart + i];
            code[i] = static_cast<uint8_t>(((b >> 1) ^ (b >> 2)) & 3);
        }
        std::fill(code + length, code + 32 * words, uint8_t{0});
        for (size_t i = 0; i < 32 * words; ++i) {
            const uint8_t* at = code + i;  // at[-6] reaches into the codes kept from before
            keys[i] = static_cast<uint16_t>(at[0] | at[-1] << 2 | at[-2] << 4 | at[-3] << 6 | at[-4] << 8 |
                                            at[-5] << 10 | at[-6] << 12);
        }
        size_t count = 0;
        for (size_t i = 0; i < length; ++i) {
            passed[count] = static_cast<uint32_t>(i);
            count += (ends[keys[i] >> 6] >> (keys[i] & 63)) & 1;
        }
        // Thirty-two bases from the words of seven ending at bases 31, 24, 17, 10 and 3.
        for (size_t w = 0; w < words; ++w) {
            const uint16_t* k = keys.data() + 32 * w;
            packed[1 + blockStart / 32 + w] = uint64_t{k[31]} | uint64_t{k[24]} << 14 | uint64_t{k[17]} << 28 |
                                              uint64_t{k[10]} << 42 | uint64_t{k[3] & 0xffu} << 56;
        }
        std::copy(code + length - kBefore, code + length, codes.begin());
        for (size_t c = 0; c < count; ++c) {
            const uint64_t key = keys[passed[c]];
            const size_t last = blockStart + passed[c];
            const size_t bucket = Bucket(key);
            for (uint32_t k = offsets_[bucket]; k < offsets_[bucket + 1]; ++k) {
                const Seed& s = seeds_[k];
                if (last + 1 < s.length || (key & s.keyMask) != (s.code & s.keyMask)) continue;
                const size_t at = last + 1 - s.length;
                const char* copy = read.data() + at;
                size_t b = 0;
                while (b < s.length && copy[b] == s.bases[b]) ++b;
                if (b == s.length) copies.push_back({&s, at});
            }
        }
    }
}

}  // namespace Veskor::Deconcat
