#include "finder/BuildSegments.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace Veskor::Deconcat {
namespace {

// `count` bases from `start`, cut at the read's end; a start outside the read throws.
std::string Slice(std::string_view bases, int64_t start, int64_t count)
{
    if (start < 0 || start > static_cast<int64_t>(bases.size()))
        throw std::out_of_range("piece starts outside the read");
    return std::string(bases.substr(static_cast<size_t>(start), static_cast<size_t>(std::max<int64_t>(count, 0))));
}

int64_t Length(const ReadInterval& interval)
{
    return std::max<int64_t>(int64_t{interval.upper()} - interval.lower(), 0);
}

// "RANDOM" next to the first or last adapter of the list, "FAILED" next to any other.
std::string EndLabel(int32_t adapterIndex, int32_t adapterCount)
{
    return adapterIndex == 0 || adapterIndex == adapterCount - 1 ? "RANDOM" : "FAILED";
}

Segment AdapterPiece(const AdapterLocation& location, std::string_view bases)
{
    return Segment(std::to_string(location.adapterIndex),
                   Slice(bases, location.interval.lower(), Length(location.interval)), location.interval, false);
}

bool Consecutive(int32_t left, int32_t right)
{
    return left != -1 && right != -1 && std::llabs(int64_t{left} - right) == 1;
}

// Appends the insert between two neighbouring locations and links its flanks when it passed.
void AddInsert(const AdapterLocation& left, const AdapterLocation& right, std::string_view bases,
               std::vector<Segment>& result)
{
    const int32_t start = left.interval.upper();
    const int32_t end = right.interval.lower();
    if (end < start) {
        // Overlapping adapters: there is no insert, and cutting here would duplicate bases.
        result.emplace_back("FAILED", std::string(), RightOpen(end, end), false, left.adapterIndex, left.interval,
                            right.adapterIndex, right.interval);
        return;
    }
    const bool passed = Consecutive(left.adapterIndex, right.adapterIndex);
    Segment insert(passed ? "PASSED" : "FAILED", Slice(bases, start, int64_t{end} - start), RightOpen(start, end),
                   passed, left.adapterIndex, left.interval, right.adapterIndex, right.interval);
    if (!passed) {
        result.push_back(std::move(insert));
        return;
    }
    const auto previous = std::find_if(result.rbegin(), result.rend(), [](const Segment& s) { return s.passed; });
    const auto from = previous == result.rend() ? result.begin() : previous.base();
    std::vector<Segment> flanks(from, result.end());
    if (previous != result.rend()) previous->rightFlanks = flanks;
    insert.leftFlanks = std::move(flanks);
    result.push_back(std::move(insert));
}

}  // namespace

std::vector<Segment> BuildSegments(std::vector<AdapterLocation> locations, std::string_view bases,
                                   const SplitStatistics& statistics)
{
    std::vector<Segment> result;
    if (locations.empty()) return result;
    std::sort(locations.begin(), locations.end());
    const auto n = static_cast<int64_t>(bases.size());
    const int32_t count = statistics.numAdapters;

    const AdapterLocation& first = locations.front();
    if (first.interval.lower() > 0) {
        const int32_t start = first.interval.lower();
        result.emplace_back(EndLabel(first.adapterIndex, count),
                            std::string(bases.substr(0, static_cast<size_t>(std::min<int64_t>(start, n)))),
                            RightOpen(0, start), false);
    }

    // A piece that cannot be made (outside the read) is left out; the rest of the read goes on.
    for (size_t i = 0; i < locations.size(); ++i) {
        try {
            result.push_back(AdapterPiece(locations[i], bases));
        } catch (const std::exception&) {
        }
        if (i + 1 == locations.size()) break;
        try {
            AddInsert(locations[i], locations[i + 1], bases, result);
        } catch (const std::exception&) {
        }
    }

    const AdapterLocation& last = locations.back();
    if (last.interval.upper() < n) {
        const int32_t end = last.interval.upper();
        result.emplace_back(EndLabel(last.adapterIndex, count),
                            std::string(bases.substr(static_cast<size_t>(std::max(end, 0)))),
                            RightOpen(end, static_cast<int32_t>(n)), false);
    }

    const auto lastPassed = std::find_if(result.rbegin(), result.rend(), [](const Segment& s) { return s.passed; });
    if (lastPassed != result.rend()) lastPassed->rightFlanks.assign(lastPassed.base(), result.end());
    return result;
}

}  // namespace Veskor::Deconcat
