#include "finder/KmerDeconcatAlgorithm.h"

#include <algorithm>

#include "core/logging/Logger.h"
#include "finder/AnchorChain.h"
#include "finder/EditDistanceSearch.h"
#include "finder/PolyADetection.h"

namespace Veskor::Deconcat {
namespace {

constexpr int32_t kNoAdapter = -1;

void LogKmerSearchFailure(const char* message)
{
    auto& logger = Logging::Logger::CurrentInstance();
    if (logger.Accepts(Logging::LogLevel::DEBUG))
        Logging::LogEntry("FindAdapters", Logging::LogLevel::DEBUG, logger) << message;
}

// What a read without any location gets.
AdapterLocation NoAdapterLocation() { return {kNoAdapter, RightOpen(0, 0)}; }

// The k-mer hits, merged on the fly: a hit extends the current run when it belongs to the same
// adapter and starts inside it. Without hits, or when the search cannot run (logged), the one
// location of no adapter.
std::vector<AdapterLocation> KmerLocations(std::string_view bases, const KmerAdapterIndex& index)
{
    std::vector<AdapterLocation> locations;
    AdapterLocation run = NoAdapterLocation();
    try {
        if (index.BuildError()) throw std::invalid_argument(*index.BuildError());
        const int32_t k = index.Settings().k;
        index.Scan(bases, [&](size_t start, int32_t adapter) {
            const auto s = static_cast<int32_t>(start);
            const int32_t e = s + k;
            if (run.adapterIndex == kNoAdapter) {
                run = {adapter, RightOpen(s, e)};
            } else if (run.adapterIndex == adapter && s < run.interval.upper()) {
                run.interval = RightOpen(run.interval.lower(), e);
            } else {
                locations.push_back(run);
                run = {adapter, RightOpen(s, e)};
            }
        });
    } catch (const std::exception& e) {
        LogKmerSearchFailure(e.what());
    }
    locations.push_back(run);
    return locations;
}

// Appends the edit-distance placements of every adapter without a location: all of them, or
// with "keep-single-alignment" the first of the smallest distance, forward placements first.
void AddEditDistanceLocations(std::string_view bases, const std::vector<Adapter>& adapters,
                              const KmerAdapterIndex& index, const FinderSettings& settings,
                              std::vector<AdapterLocation>& locations)
{
    std::vector<int32_t> found;
    for (const auto& l : locations) found.push_back(l.adapterIndex);
    std::sort(found.begin(), found.end());
    std::vector<size_t> missing;
    std::vector<std::string_view> queries;
    for (size_t i = 0; i < adapters.size(); ++i) {
        if (std::binary_search(found.begin(), found.end(), adapters[i].index)) continue;
        missing.push_back(i);
        queries.push_back(index.Forward(i));
        queries.push_back(index.Reverse(i));
    }
    const auto placements = FindBestPlacements(queries, bases, settings.maxEditDistance);
    std::vector<Placement> candidates;
    for (size_t m = 0; m < missing.size(); ++m) {
        const int32_t adapterIndex = adapters[missing[m]].index;
        candidates = placements[2 * m];
        candidates.insert(candidates.end(), placements[2 * m + 1].begin(), placements[2 * m + 1].end());
        if (!settings.keepSingleAlignment) {
            for (const auto& c : candidates) locations.push_back({adapterIndex, c.interval});
        } else if (!candidates.empty()) {
            const auto best =
                std::min_element(candidates.begin(), candidates.end(),
                                 [](const Placement& a, const Placement& b) { return a.distance < b.distance; });
            locations.push_back({adapterIndex, best->interval});
        }
    }
}

// By adapter, then start, then end: a total order (locations equal in all three are equal), so
// the chain keeps the same one of several placements that share adapter and start on every
// standard library: the longest inside the chain (the predecessor with the largest position
// wins), the shortest at its end.
void SortByAdapterAndInterval(std::vector<AdapterLocation>& locations)
{
    std::sort(locations.begin(), locations.end(), [](const AdapterLocation& a, const AdapterLocation& b) {
        if (a.adapterIndex != b.adapterIndex) return a.adapterIndex < b.adapterIndex;
        if (a.interval.lower() != b.interval.lower()) return a.interval.lower() < b.interval.lower();
        return a.interval.upper() < b.interval.upper();
    });
}

// The longest run of the sorted locations in adapter order along a read of `readLength` bases,
// forwards or backwards (forwards on a tie), in chain order.
std::vector<AdapterLocation> LongestOrderedRun(const std::vector<AdapterLocation>& locations, int32_t readLength)
{
    std::vector<Anchor> forward;
    std::vector<Anchor> reverse;
    forward.reserve(locations.size());
    reverse.reserve(locations.size());
    for (const auto& l : locations) {
        forward.emplace_back(l.adapterIndex, l.interval.lower());
        reverse.emplace_back(l.adapterIndex, readLength - l.interval.lower() - 1);
    }
    const std::vector<int32_t> forwardChain = LongestAnchorChain(forward);
    const std::vector<int32_t> reverseChain = LongestAnchorChain(reverse);
    const auto& chain = forwardChain.size() >= reverseChain.size() ? forwardChain : reverseChain;
    std::vector<AdapterLocation> chained;
    chained.reserve(chain.size());
    for (const int32_t i : chain) chained.push_back(locations[static_cast<size_t>(i)]);
    return chained;
}

}  // namespace

KmerDeconcatAlgorithm::KmerDeconcatAlgorithm(const FinderSettings& settings) : AbstractDeconcatAlgorithm(settings) {}

KmerDeconcatAlgorithm::KmerDeconcatAlgorithm(const FinderSettings& settings, const std::vector<Adapter>& adapters)
    : AbstractDeconcatAlgorithm(settings)
    , index_(std::make_unique<const KmerAdapterIndex>(adapters))
{}

std::vector<AdapterLocation> KmerDeconcatAlgorithm::FindAdapters(std::string_view bases,
                                                                 const std::vector<Adapter>& adapters) const
{
    std::call_once(built_, [&] {
        if (!index_) index_ = std::make_unique<const KmerAdapterIndex>(adapters);
    });
    if (index_->Matches(adapters)) return Find(bases, adapters, *index_);
    // Another list than the one the dictionary was built for: a dictionary of its own.
    const KmerAdapterIndex local(adapters);
    return Find(bases, adapters, local);
}

std::vector<AdapterLocation> KmerDeconcatAlgorithm::Find(std::string_view bases, const std::vector<Adapter>& adapters,
                                                         const KmerAdapterIndex& index) const
{
    const FinderSettings& settings = Settings();
    // Without adapters there is nothing to search for; the read counts as one without hits.
    if (adapters.empty()) return {NoAdapterLocation()};

    std::vector<AdapterLocation> locations = KmerLocations(bases, index);
    AddEditDistanceLocations(bases, adapters, index, settings, locations);

    // "No adapter" stands only for a read where nothing at all was found.
    if (locations.size() > 1 && locations.front().adapterIndex == kNoAdapter &&
        locations.front().interval == NoAdapterLocation().interval)
        locations.erase(locations.begin());

    if (settings.polyADetection)
        locations =
            FilterByPolyA(locations, bases, index.LargestIndex(), settings.maxPolyADistance, settings.minPolyALength);

    SortByAdapterAndInterval(locations);

    // Post filter (on when "disable-post-filter" is set).
    if (settings.disablePostFilter && !locations.empty())
        locations = LongestOrderedRun(locations, static_cast<int32_t>(bases.size()));
    return locations;
}

}  // namespace Veskor::Deconcat
