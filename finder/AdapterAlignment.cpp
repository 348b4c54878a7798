/*
 * Scores the whole adapter against its best-matching stretch of the read by dynamic programming
 * over read positions, keeping only two rows of scores in the caller's scratch vector.
 */
#include "finder/AdapterAlignment.h"

#include <algorithm>
#include <limits>

namespace Veskor::Deconcat {

AdapterAlignmentResult AlignAdapterToRead(std::string_view adapter, std::string_view read,
                                          const AlignmentScores& scores, std::vector<int32_t>& rows)
{
    const size_t L = adapter.size();
    const size_t m = read.size();
    if (m == 0) return {0, -1};

    // Two rows of L + 1 scores: the previous read position and the current one.
    rows.assign(2 * (L + 1), 0);
    int32_t* previous = rows.data();
    int32_t* current = rows.data() + L + 1;

    // A position past either end differs from every base.
    const auto adapterRepeats = [&](size_t j) { return j + 1 < L && adapter[j] == adapter[j + 1]; };
    int32_t best = std::numeric_limits<int32_t>::min();
    int32_t bestPosition = -1;
    for (size_t i = 0; i < m; ++i) {
        const bool readRepeats = i + 1 < m && read[i] == read[i + 1];
        const int32_t insertion = readRepeats ? scores.homopolymerInsertion : scores.insertion;
        // A zero in column 0 lets the adapter start at any read position at no cost.
        current[0] = 0;
        for (size_t j = 0; j < L; ++j) {
            const int32_t deletion = current[j] + (adapterRepeats(j) ? scores.homopolymerDeletion : scores.deletion);
            const int32_t diagonal = previous[j] + (read[i] == adapter[j] ? scores.match : scores.mismatch);
            current[j + 1] = std::max({deletion, diagonal, previous[j + 1] + insertion});
        }
        // Strict comparison keeps the earliest end among equal best scores. Example: adapter ACG
        // in read ACGACG scores 12 at positions 2 and 5, and 2 is returned.
        if (current[L] > best) {
            best = current[L];
            bestPosition = static_cast<int32_t>(i);
        }
        // The row just filled becomes previous for the next read position.
        std::swap(previous, current);
    }
    return {best, bestPosition};
}

}  // namespace Veskor::Deconcat
