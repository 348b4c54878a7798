#include "finder/AlignDeconcatAlgorithm.h"

#include <algorithm>

#include "finder/AdapterAlignment.h"
#include "finder/ComplementBase.h"
#include "finder/UpperCase.h"

namespace Veskor::Deconcat {
namespace {

// Percentage of the perfect score 4L, truncated toward zero.
int32_t Percent(int32_t score, size_t length)
{
    return static_cast<int32_t>(static_cast<double>(score) * 100.0 / (4.0 * static_cast<double>(length)));
}

}  // namespace

std::vector<AdapterLocation> AlignDeconcatAlgorithm::FindAdapters(std::string_view bases,
                                                                  const std::vector<Adapter>& adapters) const
{
    constexpr int32_t kMinimumPercent = 80;
    const AlignmentScores scores;
    std::vector<int32_t> rows;
    std::vector<AdapterLocation> locations;
    const auto n = bases.size();
    for (const auto& adapter : adapters) {
        // Lower-case adapters are searched as upper case; the reverse complement already is.
        const std::string forward = UpperCase(adapter.sequence);
        const std::string_view reverse = adapter.reverseComplement;
        const size_t L = forward.size();
        if (L == 0) {
            locations.push_back({adapter.index, RightOpen(0, 0)});
            continue;
        }
        if (n >= L) {
            size_t p = bases.find(forward);
            if (p == std::string_view::npos) p = bases.find(reverse);
            if (p != std::string_view::npos) {
                locations.push_back({adapter.index, RightOpen(static_cast<int32_t>(p), static_cast<int32_t>(p + L))});
                continue;
            }
        }
        if (n == 0) continue;  // nothing to align against

        const auto [sf, tf] = AlignAdapterToRead(forward, bases, scores, rows);
        const auto [sr, tr] = AlignAdapterToRead(reverse, bases, scores, rows);
        if (Percent(sf, L) < kMinimumPercent && Percent(sr, L) < kMinimumPercent) continue;

        // Realign the other orientation against the reverse complement of a window of about
        // twice the adapter ending at t, so that the alignment end marks the adapter's first base.
        const bool forwardWins = sf > sr;
        const int32_t t = forwardWins ? tf : tr;
        const size_t windowStart =
            static_cast<size_t>(std::max<int64_t>(int64_t{t} + 1 - 2 * static_cast<int64_t>(L), 0));
        const std::string window =
            ReverseComplement(bases.substr(windowStart, static_cast<size_t>(t) + 1 - windowStart));
        const auto realigned =
            AlignAdapterToRead(forwardWins ? reverse : std::string_view(forward), window, scores, rows);
        locations.push_back({adapter.index, RightOpen(t - realigned.readPosition, t + 1)});
    }
    return locations;
}

}  // namespace Veskor::Deconcat
