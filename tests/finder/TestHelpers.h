#pragma once

#include <string>
#include <vector>

#include "finder/Adapter.h"
#include "finder/AdapterLocation.h"
#include "finder/FinderSettings.h"

namespace Veskor::Deconcat::Test {

// `read` with `piece` written over it from `at` on.
inline std::string WithAt(std::string read, size_t at, const std::string& piece)
{
    read.replace(at, piece.size(), piece);
    return read;
}

// Adapters named a0, a1, ... with their list positions as indices.
inline std::vector<Adapter> MakeAdapters(const std::vector<std::string>& sequences)
{
    std::vector<Adapter> adapters;
    for (size_t i = 0; i < sequences.size(); ++i) {
        std::string name = "a";
        name += std::to_string(i);
        adapters.emplace_back(name, sequences[i], static_cast<int32_t>(i));
    }
    return adapters;
}

// A location as {index, start, end} for compact expectations.
struct Loc
{
    int32_t index;
    int32_t start;
    int32_t end;
    friend bool operator==(const Loc&, const Loc&) = default;
};

inline std::vector<Loc> Locs(const std::vector<AdapterLocation>& locations)
{
    std::vector<Loc> out;
    for (const auto& l : locations) out.push_back({l.adapterIndex, l.interval.lower(), l.interval.upper()});
    return out;
}

inline std::ostream& operator<<(std::ostream& os, const Loc& l)
{
    return os << "{" << l.index << ", [" << l.start << ", " << l.end << ")}";
}

// Deterministic pseudo-random bases (a small LCG, so fixtures never change).
inline std::string RandomBases(size_t count, uint64_t seed)
{
    std::string bases(count, 'A');
    for (auto& b : bases) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        b = "ACGT"[(seed >> 33) & 3];
    }
    return bases;
}

}  // namespace Veskor::Deconcat::Test
