/*
 * Cuts a read into an ordered list of segment pieces from its adapter locations, sorted first so
 * that neighbours pair up: an end piece before the first location, then each location's adapter
 * piece followed by the insert up to the next location, then an end piece after the last. An
 * insert is passed when its two adapters' indices differ by one. Each passed insert and the passed
 * insert before it share one range of piece indices as their flanks, and a final pass gives the
 * last passed insert its right flanks. These ranges index into `pieces`, so the order of pushes
 * must not change.
 */
#include "finder/BuildSegments.h"

#include <algorithm>
#include <cstdlib>

namespace Veskor::Deconcat {
namespace {

// "RANDOM" next to the first or last adapter of the list, "FAILED" next to any other.
SegmentLabel EndLabel(int32_t adapterIndex, int32_t adapterCount)
{
    return adapterIndex == 0 || adapterIndex == adapterCount - 1 ? SegmentLabel::RANDOM : SegmentLabel::FAILED;
}

// A start equal to readLength counts as inside, so an empty piece at the very end is kept.
bool StartsInRead(int64_t start, int64_t readLength) { return start >= 0 && start <= readLength; }

bool Consecutive(int32_t left, int32_t right)
{
    // An index of -1 never pairs. Indices 2 and 3 pair in either order, and widening to 64 bits
    // keeps the difference from overflowing.
    return left != -1 && right != -1 && std::llabs(int64_t{left} - right) == 1;
}

void AddAdapterPiece(const AdapterLocation& location, int64_t readLength, std::vector<Segment>& pieces)
{
    const ReadInterval& interval = location.interval;
    // An inverted interval, or one starting outside the read, gives no adapter piece.
    if (!StartsInRead(interval.lower(), readLength) || interval.upper() < interval.lower()) return;
    pieces.push_back(Segment::AdapterPiece(location.adapterIndex, interval));
}

// Appends the insert between two neighbouring locations and links its flanks when it passed.
void AddInsert(const AdapterLocation& left, const AdapterLocation& right, int64_t readLength,
               std::vector<Segment>& pieces)
{
    const int32_t start = left.interval.upper();
    const int32_t end = right.interval.lower();
    if (end < start) {
        // Overlapping adapters: there is no insert, and cutting here would duplicate bases.
        pieces.emplace_back(SegmentLabel::FAILED, RightOpen(end, end), left.adapterIndex, left.interval,
                            right.adapterIndex, right.interval);
        return;
    }
    if (!StartsInRead(start, readLength)) return;
    const bool passed = Consecutive(left.adapterIndex, right.adapterIndex);
    pieces.emplace_back(passed ? SegmentLabel::PASSED : SegmentLabel::FAILED, RightOpen(start, end), left.adapterIndex,
                        left.interval, right.adapterIndex, right.interval);
    if (!passed) return;
    // The insert just pushed.
    const auto at = static_cast<uint32_t>(pieces.size() - 1);
    // The flanks reach back to the previous passed insert, or to the read's start.
    uint32_t from = at;
    while (from > 0 && !pieces[from - 1].Passed()) --from;
    // Example: with a passed insert at 2, a piece at 3 that is not passed and this insert at 4,
    // `from` stops at 3, and both inserts get {3, 4}.
    const PieceRange flanks{from, at};
    if (from > 0) pieces[from - 1].rightFlanks = flanks;
    pieces[at].leftFlanks = flanks;
}

}  // namespace

void BuildSegments(std::vector<AdapterLocation>& locations, int64_t readLength, int32_t adapterCount,
                   std::vector<Segment>& pieces)
{
    pieces.clear();
    if (locations.empty()) return;
    // The neighbour pairing below relies on this order. It also reorders the caller's vector.
    std::sort(locations.begin(), locations.end());

    const AdapterLocation& first = locations.front();
    // A first location starting at 0 leaves no leading piece.
    if (first.interval.lower() > 0)
        pieces.emplace_back(EndLabel(first.adapterIndex, adapterCount), RightOpen(0, first.interval.lower()));

    for (size_t i = 0; i < locations.size(); ++i) {
        AddAdapterPiece(locations[i], readLength, pieces);
        if (i + 1 < locations.size()) AddInsert(locations[i], locations[i + 1], readLength, pieces);
    }

    const AdapterLocation& last = locations.back();
    if (last.interval.upper() < readLength) {
        pieces.emplace_back(EndLabel(last.adapterIndex, adapterCount),
                            RightOpen(last.interval.upper(), static_cast<int32_t>(readLength)));
    }

    // Walks back to the last passed piece only and gives it right flanks from the next piece to
    // the end of the list. Earlier passed inserts already got theirs in AddInsert, and with no
    // passed insert nothing gets flanks.
    for (auto piece = pieces.size(); piece-- > 0;) {
        if (!pieces[piece].Passed()) continue;
        pieces[piece].rightFlanks = PieceRange{static_cast<uint32_t>(piece + 1), static_cast<uint32_t>(pieces.size())};
        break;
    }
}

// Takes the locations by value, so the sort leaves the caller's copy untouched.
std::vector<Segment> BuildSegments(std::vector<AdapterLocation> locations, int64_t readLength, int32_t adapterCount)
{
    std::vector<Segment> pieces;
    BuildSegments(locations, readLength, adapterCount, pieces);
    return pieces;
}

}  // namespace Veskor::Deconcat
