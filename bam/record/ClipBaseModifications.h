#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Veskor::BAM::internal {

// Counts the bases of one read that base-modification lists stand for. Keeps a view of the bases,
// which must outlive it.
class ModifiedBaseCounter
{
public:
    explicit ModifiedBaseCounter(std::string_view bases = {}) : bases_{bases} {}

    // How many bases of [begin, end) a list's base letter stands for: N every base, U both U and
    // T, any other letter itself, in either case. Positions past the bases count nothing.
    std::size_t Count(char base, std::size_t begin, std::size_t end) const;

private:
    std::string_view bases_;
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

// One modification list of an MM text, located once, with a cursor for cuts in query order.
struct ModificationList
{
    char base = 0;
    std::size_t codes = 0;        // probabilities per modified base
    std::size_t headerBegin = 0;  // the list's text before its skip counts
    std::size_t headerEnd = 0;
    std::size_t entriesEnd = 0;  // its closing ";" or the end of the text
    std::size_t mlBegin = 0;     // ML index of its first probability
    // The first modification not known to lie in front of the last cut (its ","), the rank before
    // it, its ML index, that cut's front and the count of the list's bases in front of it.
    std::size_t next = 0;
    uint64_t rankBefore = 0;
    std::size_t nextMl = 0;
    std::size_t cursorFront = 0;
    uint64_t cursorPrefix = 0;
};

// Locates the lists of an MM text whose ML holds mlSize values, each with its cursor placed for a
// first cut at `clipFront`; results replace `lists`. Throws as ClipBaseModifications for text
// outside the grammar and for too few ML values.
void ParseModificationLists(std::string_view mm, std::size_t mlSize, const ModifiedBaseCounter& bases,
                            std::size_t clipFront, std::vector<ModificationList>& lists);

// ClipBaseModifications over parsed lists. Each list keeps a cursor, so cuts whose fronts do not
// decrease read every modification of a read about once.
void CutModificationLists(std::vector<ModificationList>& lists, std::string_view mm, std::span<const uint8_t> ml,
                          const ModifiedBaseCounter& bases, std::size_t clipFront, std::size_t clipLength,
                          std::string& mmOut, std::vector<uint8_t>& mlOut);

}  // namespace Veskor::BAM::internal
