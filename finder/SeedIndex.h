#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Veskor::Deconcat {

// Two-bit codes of the four upper-case bases, 4 for every other byte: bytes are compared as
// they are, so "a" in a read never equals "A" in a query.
inline constexpr std::array<uint8_t, 256> kBaseCodes = [] {
    std::array<uint8_t, 256> codes{};
    codes.fill(4);
    codes['A'] = 0;
    codes['C'] = 1;
    codes['G'] = 2;
    codes['T'] = 3;
    return codes;
}();

// The low two bits per base of `length` bases (all 64 bits from 32 on).
constexpr uint64_t BaseMask(std::size_t length)
{
    return length >= 32 ? ~uint64_t{0} : (uint64_t{1} << (2 * length)) - 1;
}

// An exact stretch of a query that every placement through it must hold unchanged.
struct Seed
{
    uint64_t code = 0;     // two bits per base, last base lowest
    uint64_t keyMask = 0;  // of its last bases up to SeedIndex::kKeyBases
    uint32_t query = 0;
    uint32_t offset = 0;  // where the seed starts in the query
    uint32_t length = 0;
    const char* bases = nullptr;  // the seed's bases in the query
};

// One exact copy of a seed in a read.
struct SeedCopy
{
    const Seed* seed = nullptr;
    std::size_t at = 0;  // read position of the seed's first base
};

// Whether a query cut into `pieces` pieces gives seeds: pieces long enough to be selective, and
// nothing but A, C, G and T.
bool Seedable(std::string_view query, int64_t pieces);

// Appends the seeds of query number `queryIndex`: its `pieces` disjoint pieces (their first
// kLongestSeed bases when longer), which must be Seedable.
void AddSeeds(std::string_view query, uint32_t queryIndex, int64_t pieces, std::vector<Seed>& seeds);

// Finds exact copies of seeds in a read. A bit per word of the last kKeyBases bases marks
// the words that end a seed copy (all extensions of a shorter seed), so nearly every
// position that passes ends a copy; the seeds are listed by their last kShortestPiece bases.
class SeedIndex
{
public:
    // Pieces of 3 bases or fewer occur by chance every few dozen bases: searching around them
    // would cost more than scanning the whole read.
    static constexpr int64_t kShortestPiece = 4;
    // A seed is a piece, or its first 32 bases when longer: one 64-bit word.
    static constexpr std::size_t kLongestSeed = 32;
    // Seed copies are found through a table of the words of this many bases (2 kB).
    static constexpr std::size_t kKeyBases = 7;

    explicit SeedIndex(const std::vector<Seed>& seeds);

    // Appends every exact copy in `read` to `copies`, in the order of the copies' last bases,
    // and fills `packed` for PackedBases. The copies point at the index's own seeds.
    void FindCopies(std::string_view read, std::vector<uint64_t>& packed, std::vector<SeedCopy>& copies) const;

private:
    static constexpr std::size_t kBuckets = std::size_t{1} << (2 * kShortestPiece);

    static std::size_t Bucket(uint64_t value) { return static_cast<std::size_t>(value & BaseMask(kShortestPiece)); }

    std::array<uint32_t, kBuckets + 1> offsets_;
    std::array<uint64_t, (std::size_t{1} << (2 * kKeyBases)) / 64> ends_;
    std::vector<Seed> seeds_;
};

// A read two bits per base, 32 bases a word, first base highest, after one word of padding;
// bytes that are no base read as some base, positions before or after the read as A.
// The bases `length` (at most 32) up to read position `last` (at least 0), last base lowest.
inline uint64_t PackedBases(const std::vector<uint64_t>& packed, int64_t last, std::size_t length)
{
    const auto g = static_cast<std::size_t>(last + 32);
    const std::size_t word = g >> 5;
    const std::size_t used = (g & 31) + 1;  // bases of the window in `word`
    uint64_t bases = packed[word] >> (2 * (32 - used));
    if (used < 32) bases |= packed[word - 1] << (2 * used);
    return bases & BaseMask(length);
}

}  // namespace Veskor::Deconcat
