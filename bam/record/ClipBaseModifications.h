#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Veskor::BAM::internal {

// Counts the bases of one read that base-modification lists stand for. Keeps a view of the bases.
class ModifiedBaseCounter
{
public:
    ModifiedBaseCounter() = default;
    explicit ModifiedBaseCounter(std::string_view bases, bool checkpoints = false) { Reset(bases, checkpoints); }

    // Points the counter at `bases` (either case), which must outlive it; reuses its storage.
    // With checkpoints (a pass over the bases, worth it for many counts) a count looks at no more
    // than 63 bases on each side of its range; without, it looks at every base of its range.
    void Reset(std::string_view bases, bool checkpoints);

    // How many bases of [begin, end) a list's base letter stands for: N every base, U both U and
    // T, any other letter itself. Positions past the bases count nothing.
    std::size_t Count(char base, std::size_t begin, std::size_t end) const;

private:
    std::size_t Prefix(std::size_t letter, std::size_t position) const;

    std::string_view bases_;
    // Counts of A, C, G, T and U before every 64th base; empty without checkpoints.
    std::vector<std::array<uint32_t, 5>> checkpoints_;
};

// Cuts the base-modification tags of a read to its native bases [clipFront, clipFront +
// clipLength): every modification list of `mm` keeps its header and the skip counts of the
// modified bases inside the range, `ml` keeps their probabilities. `bases` are the read's native
// bases, at least up to the end of the range. Results replace mmOut and mlOut. Throws
// std::runtime_error for MM text outside the MM grammar and for ML holding fewer values than MM
// lists.
void ClipBaseModifications(std::string_view bases, std::string_view mm, std::span<const uint8_t> ml,
                           std::size_t clipFront, std::size_t clipLength, std::string& mmOut,
                           std::vector<uint8_t>& mlOut);

// As above with the read's bases counted by a counter kept over several cuts.
void ClipBaseModifications(const ModifiedBaseCounter& bases, std::string_view mm, std::span<const uint8_t> ml,
                           std::size_t clipFront, std::size_t clipLength, std::string& mmOut,
                           std::vector<uint8_t>& mlOut);

}  // namespace Veskor::BAM::internal
