#include "finder/EditDistanceSearch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include <edlib.h>

#include "finder/SeedIndex.h"

namespace Veskor::Deconcat {
namespace {

// Owns one edlib result (infix mode).
class EdlibResult
{
public:
    EdlibResult(std::string_view query, std::string_view target, int maxDistance, EdlibAlignTask task)
        : result_(edlibAlign(query.data(), static_cast<int>(query.size()), target.data(),
                             static_cast<int>(target.size()),
                             edlibNewAlignConfig(maxDistance, EDLIB_MODE_HW, task, nullptr, 0)))
    {}
    ~EdlibResult() { edlibFreeAlignResult(result_); }
    EdlibResult(const EdlibResult&) = delete;
    EdlibResult& operator=(const EdlibResult&) = delete;

    const EdlibAlignResult& operator*() const { return result_; }

private:
    EdlibAlignResult result_;
};

void AddEdlibPlacements(std::string_view query, std::string_view target, int64_t offset, int32_t maxDistance,
                        std::vector<Placement>& placements)
{
    const EdlibResult result(query, target, -1, EDLIB_TASK_PATH);
    const EdlibAlignResult& r = *result;
    if (r.status != EDLIB_STATUS_OK || r.editDistance < 0 || r.editDistance > maxDistance) return;
    if (r.numLocations <= 0 || r.startLocations == nullptr || r.endLocations == nullptr) return;
    for (int j = 0; j < r.numLocations; ++j) {
        placements.push_back({r.editDistance, RightOpen(static_cast<int32_t>(offset + r.startLocations[j]),
                                                        static_cast<int32_t>(offset + r.endLocations[j] + 1))});
    }
}

// The smallest infix edit distance of a query over the read positions where an alignment may
// end, with the first and last position reaching it.
struct BestColumns
{
    int32_t distance = std::numeric_limits<int32_t>::max();
    int64_t first = -1;
    int64_t last = -1;

    void Note(int32_t d, int64_t column)
    {
        if (d > distance) return;
        if (d < distance) {
            *this = {d, column, column};
            return;
        }
        first = std::min(first, column);
        last = std::max(last, column);
    }
};

// Myers' bit-vector column of a query of 1 to 64 bytes, `high` marking its last row.
struct BitColumn
{
    uint64_t pv = ~uint64_t{0};
    uint64_t mv = 0;
    uint64_t high = 0;
    int32_t score = 0;

    BitColumn() = default;
    explicit BitColumn(size_t length) : high(uint64_t{1} << (length - 1)), score(static_cast<int32_t>(length)) {}

    // One read position, whose matches in the query are the bits of `eq`.
    void Advance(uint64_t eq)
    {
        const uint64_t xv = eq | mv;
        const uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
        uint64_t ph = mv | ~(xh | pv);
        uint64_t mh = pv & xh;
        score += static_cast<int32_t>((ph & high) != 0) - static_cast<int32_t>((mh & high) != 0);
        // No carry into the first row: an alignment may start anywhere in the read.
        ph <<= 1;
        mh <<= 1;
        pv = mh | ~(xv | ph);
        mv = ph & xv;
    }
};

// Bit-vector scan for queries of 1 to 64 bytes, all in one pass over the read. The queries'
// chains are independent, so the processor overlaps them.
std::vector<BestColumns> ScanBestColumns(const std::vector<std::string_view>& queries, std::string_view read)
{
    // Bytes become symbols; a byte that no query holds matches nothing.
    std::array<uint8_t, 256> symbol{};
    uint8_t symbols = 1;
    for (const auto& q : queries)
        for (const char c : q)
            if (symbol[static_cast<unsigned char>(c)] == 0) symbol[static_cast<unsigned char>(c)] = symbols++;

    const size_t count = queries.size();
    std::vector<uint64_t> match(count * symbols, 0);
    std::vector<BitColumn> columns;
    columns.reserve(count);
    std::vector<BestColumns> best(count);
    for (size_t q = 0; q < count; ++q) {
        for (size_t i = 0; i < queries[q].size(); ++i)
            match[q * symbols + symbol[static_cast<unsigned char>(queries[q][i])]] |= uint64_t{1} << i;
        columns.emplace_back(queries[q].size());
    }
    for (size_t j = 0; j < read.size(); ++j) {
        const uint8_t s = symbol[static_cast<unsigned char>(read[j])];
        for (size_t q = 0; q < count; ++q) {
            columns[q].Advance(match[q * symbols + s]);
            if (columns[q].score <= best[q].distance) best[q].Note(columns[q].score, static_cast<int64_t>(j));
        }
    }
    return best;
}

// When a query is present, edlib runs on the stretch holding every best end and enough
// bases before the first, which gives exactly what it gives on the whole read: an alignment
// of distance d spans at most |query| + d read bases, and no other end reaches the best distance.
void AddWindowPlacements(std::string_view query, std::string_view read, const BestColumns& best, int32_t maxDistance,
                         std::vector<Placement>& placements)
{
    if (best.distance > maxDistance) return;
    const int64_t start = std::max<int64_t>(0, best.first - static_cast<int64_t>(query.size()) - best.distance - 1);
    AddEdlibPlacements(query, read.substr(static_cast<size_t>(start), static_cast<size_t>(best.last + 1 - start)),
                       start, maxDistance, placements);
}

// ---- Search around exact pieces ----------------------------------------------------------

// Read positions to scan for one query, inclusive; none yet while from is negative.
struct Stretch
{
    uint32_t query = 0;
    int64_t from = -1;
    int64_t to = -2;
};

// The fewest edits, up to budget + 1, that align the query bases from `start` on, forwards
// or backwards, from a seed copy on the diagonal 0: runs of equal bases are extended along each
// diagonal one more edit at a time. differ[shift] has a bit 2(m - 1 - p) for every base p that
// differs from its read base on the diagonal `shift`, for shifts -budget to budget.
template <bool Forward>
int64_t FewestEdits(const uint64_t* differ, int64_t m, int64_t start, int64_t budget)
{
    // The first base from p on (back from p) that differs on a diagonal; m (-1) for none.
    const auto run = [&](int64_t shift, int64_t p) -> int64_t {
        if constexpr (Forward) {
            if (p >= m) return m;
            const uint64_t rest = differ[shift] & BaseMask(static_cast<size_t>(m - p));
            return rest == 0 ? m : m - 1 - (63 - std::countl_zero(rest)) / 2;
        } else {
            if (p < 0) return -1;
            const uint64_t rest = differ[shift] >> (2 * (m - 1 - p));
            return rest == 0 ? -1 : p - std::countr_zero(rest) / 2;
        }
    };
    const auto done = [&](int64_t p) { return Forward ? p >= m : p < 0; };
    constexpr int64_t step = Forward ? 1 : -1;
    // Per diagonal, the next base not yet aligned with so many edits; index 16 is diagonal 0.
    // Diagonals not reached yet are out of play: behind every start.
    std::array<int64_t, 34> first;
    std::array<int64_t, 34> second;
    int64_t* reach = first.data() + 16;
    int64_t* next = second.data() + 16;
    for (int64_t shift = -budget - 1; shift <= budget + 1; ++shift) reach[shift] = next[shift] = Forward ? -2 : m + 1;
    reach[0] = run(0, start);
    if (done(reach[0])) return 0;
    for (int64_t e = 1; e <= budget; ++e) {
        for (int64_t shift = -e; shift <= e; ++shift) {
            // A substitution keeps the diagonal; a skipped query base moves it by -step, a
            // skipped read base by +step. The furthest start wins.
            const int64_t substituted = reach[shift] + step;
            const int64_t skippedQuery = reach[shift + step] + step;
            const int64_t skippedRead = reach[shift - step];
            const int64_t p = Forward ? std::max({substituted, skippedQuery, skippedRead})
                                      : std::min({substituted, skippedQuery, skippedRead});
            next[shift] = run(shift, p);
            if (done(next[shift])) return e;
        }
        std::swap(reach, next);
    }
    return budget + 1;
}

// Whether a placement with at most d edits could hold the seed copy at read position `at`,
// the query's bases [offset, offset + length), base for base. Along such a placement every
// query base lies within d positions of `first` (at - offset) plus its own offset, and the
// bases after the copy and those before it are aligned apart: the fewest edits of each,
// found by extending runs of equal bases along those 2d + 1 diagonals one edit at a time,
// add up to at most d. Bytes that are no base may count as equal, which only keeps more
// copies. For queries of `code` (two bits per base) of m bases, m + 2d at most 32.
bool MayHoldPlacement(const std::vector<uint64_t>& packed, uint64_t code, int64_t m, int64_t first, int64_t offset,
                      int64_t length, int64_t d)
{
    const uint64_t around = PackedBases(packed, first + m - 1 + d, static_cast<size_t>(m + 2 * d));
    const uint64_t bases = BaseMask(static_cast<size_t>(m)) & 0x5555555555555555ULL;
    // Per diagonal (index d + shift of the read against the query), a bit 2(m - 1 - p) for
    // every query base p that differs from its read base.
    std::array<uint64_t, 32> differ;
    uint64_t unmatched = bases;  // bases equal to none of their read bases: an edit each
    for (int64_t delta = -d; delta <= d; ++delta) {
        const uint64_t x = code ^ ((around >> (2 * (d - delta))) & BaseMask(static_cast<size_t>(m)));
        differ[static_cast<size_t>(d + delta)] = (x | (x >> 1)) & bases;
        unmatched &= differ[static_cast<size_t>(d + delta)];
    }
    for (int64_t e = 0; e < d && unmatched != 0; ++e) unmatched &= unmatched - 1;
    if (unmatched != 0) return false;

    const int64_t after = offset + length < m ? FewestEdits<true>(differ.data() + d, m, offset + length, d) : 0;
    if (after > d) return false;
    return offset == 0 || FewestEdits<false>(differ.data() + d, m, offset - 1, d - after) <= d - after;
}

// Scanning a stretch from its first position makes the columns where an alignment with at
// most the searched distance ends, and starts no earlier, exact; every other column comes
// out at or above its value over the whole read. Columns above the distance are not noted.

// A stretch of a query of more than 64 bases, with edlib.
void ScanLongStretch(std::string_view query, std::string_view read, const Stretch& stretch, int32_t maxDistance,
                     BestColumns& best)
{
    const auto length = static_cast<size_t>(stretch.to + 1 - stretch.from);
    const EdlibResult result(query, read.substr(static_cast<size_t>(stretch.from), length), maxDistance,
                             EDLIB_TASK_DISTANCE);
    const EdlibAlignResult& r = *result;
    if (r.status != EDLIB_STATUS_OK || r.editDistance < 0 || r.endLocations == nullptr) return;
    for (int j = 0; j < r.numLocations; ++j) best.Note(r.editDistance, stretch.from + r.endLocations[j]);
}

// Stretches of queries of 1 to 64 bases, four at a time: their bit-vector chains are
// independent, so the processor overlaps them. `match` holds per query the match bits of
// A, C, G, T and of every other byte (none).
void ScanShortStretches(const std::vector<Stretch>& stretches, const std::vector<std::array<uint64_t, 5>>& match,
                        const std::vector<std::string_view>& queries, std::string_view read, int32_t maxDistance,
                        std::vector<BestColumns>& best)
{
    constexpr size_t kLanes = 4;
    const auto step = [&](BitColumn& column, const Stretch& s, int64_t j) {
        column.Advance(match[s.query][kBaseCodes[static_cast<unsigned char>(read[static_cast<size_t>(s.from + j)])]]);
        if (column.score <= maxDistance) best[s.query].Note(column.score, s.from + j);
    };
    size_t next = 0;
    for (; next + kLanes <= stretches.size(); next += kLanes) {
        std::array<BitColumn, kLanes> columns;
        std::array<const uint64_t*, kLanes> matches;
        std::array<const char*, kLanes> bases;
        int64_t common = std::numeric_limits<int64_t>::max();
        for (size_t l = 0; l < kLanes; ++l) {
            const Stretch& s = stretches[next + l];
            columns[l] = BitColumn(queries[s.query].size());
            matches[l] = match[s.query].data();
            bases[l] = read.data() + s.from;
            common = std::min(common, s.to + 1 - s.from);
        }
        for (int64_t j = 0; j < common; ++j) {
            for (size_t l = 0; l < kLanes; ++l) {
                columns[l].Advance(matches[l][kBaseCodes[static_cast<unsigned char>(bases[l][j])]]);
                if (columns[l].score <= maxDistance) [[unlikely]]
                    best[stretches[next + l].query].Note(columns[l].score, stretches[next + l].from + j);
            }
        }
        for (size_t l = 0; l < kLanes; ++l) {
            const Stretch& s = stretches[next + l];
            for (int64_t j = common; j < s.to + 1 - s.from; ++j) step(columns[l], s, j);
        }
    }
    for (; next < stretches.size(); ++next) {
        const Stretch& s = stretches[next];
        BitColumn column(queries[s.query].size());
        for (int64_t j = 0; j < s.to + 1 - s.from; ++j) step(column, s, j);
    }
}

// The stretches of the read to scan, per query: around every seed copy that may hold a
// placement, joined while they overlap or touch, each listed once it can grow no more. Every
// placement through a seed copy starts at most d bases before where the query's first base would
// lie and ends at most d bases after where its last base would lie; copies arrive nearly in read
// order. Stretches scanned apart, overlapping or not, give the best columns of the whole read
// whenever the best distance is at most d.
std::vector<Stretch> StretchesAroundCopies(const std::vector<std::string_view>& queries, std::string_view read,
                                           const std::vector<Seed>& seeds, int64_t d)
{
    // Copies are collected first: the check below looks at bases beyond them.
    std::vector<SeedCopy> copies;
    std::vector<uint64_t> packed;
    const SeedIndex index(seeds);
    index.FindCopies(read, packed, copies);
    std::vector<uint64_t> codes(queries.size(), 0);  // of queries of at most 32 bases
    for (size_t q = 0; q < queries.size(); ++q)
        if (queries[q].size() <= 32)
            for (const char c : queries[q])
                codes[q] = (codes[q] << 2) | (kBaseCodes[static_cast<unsigned char>(c)] & 3);

    const auto n = static_cast<int64_t>(read.size());
    std::vector<Stretch> pending(queries.size());
    std::vector<Stretch> stretches;
    for (const auto& [seed, at] : copies) {
        const Seed& s = *seed;
        const int64_t first = static_cast<int64_t>(at) - s.offset;
        const auto m = static_cast<int64_t>(queries[s.query].size());
        if (m + 2 * d <= 32 && !MayHoldPlacement(packed, codes[s.query], m, first, s.offset, s.length, d)) continue;
        const int64_t from = std::max<int64_t>(0, first - d);
        const int64_t to = std::min(n - 1, first + m - 1 + d);
        Stretch& p = pending[s.query];
        if (from <= p.to + 1 && to + 1 >= p.from) {
            p.from = std::min(p.from, from);
            p.to = std::max(p.to, to);
            continue;
        }
        if (p.from >= 0) stretches.push_back(p);
        p = {s.query, from, to};
    }
    for (const auto& p : pending)
        if (p.from >= 0) stretches.push_back(p);
    return stretches;
}

// Per query of at most 64 bases, the match bits of A, C, G, T and of every other byte (none).
std::vector<std::array<uint64_t, 5>> ShortQueryMatches(const std::vector<std::string_view>& queries,
                                                       const std::vector<Seed>& seeds)
{
    std::vector<std::array<uint64_t, 5>> match(queries.size(), std::array<uint64_t, 5>{});
    for (const auto& s : seeds) {
        if (s.offset != 0 || queries[s.query].size() > 64) continue;  // once per query
        const std::string_view q = queries[s.query];
        for (size_t i = 0; i < q.size(); ++i)
            match[s.query][kBaseCodes[static_cast<unsigned char>(q[i])]] |= uint64_t{1} << i;
    }
    return match;
}

}  // namespace

std::vector<std::vector<Placement>> FindBestPlacementsInWholeRead(const std::vector<std::string_view>& queries,
                                                                  std::string_view read, int32_t maxDistance)
{
    std::vector<std::vector<Placement>> placements(queries.size());
    if (read.empty() || queries.empty()) return placements;
    std::vector<std::string_view> scanned;
    for (const auto& q : queries)
        if (!q.empty() && q.size() <= 64) scanned.push_back(q);
    const std::vector<BestColumns> best = ScanBestColumns(scanned, read);
    size_t next = 0;
    for (size_t i = 0; i < queries.size(); ++i) {
        const std::string_view q = queries[i];
        if (q.empty()) continue;
        if (q.size() > 64)
            AddEdlibPlacements(q, read, 0, maxDistance, placements[i]);
        else
            AddWindowPlacements(q, read, best[next++], maxDistance, placements[i]);
    }
    return placements;
}

std::vector<std::vector<Placement>> FindBestPlacements(const std::vector<std::string_view>& queries,
                                                       std::string_view read, int32_t maxDistance)
{
    std::vector<std::vector<Placement>> placements(queries.size());
    // No placement has a negative distance.
    if (read.empty() || queries.empty() || maxDistance < 0) return placements;

    // With at most d edits, one of d + 1 disjoint pieces of the query is left unchanged.
    const int64_t pieces = int64_t{maxDistance} + 1;
    std::vector<Seed> seeds;
    std::vector<std::string_view> whole;
    std::vector<size_t> wholeIndex;
    for (size_t i = 0; i < queries.size(); ++i) {
        if (queries[i].empty()) continue;
        if (Seedable(queries[i], pieces)) {
            AddSeeds(queries[i], static_cast<uint32_t>(i), pieces, seeds);
        } else {
            whole.push_back(queries[i]);
            wholeIndex.push_back(i);
        }
    }
    if (!whole.empty()) {
        auto found = FindBestPlacementsInWholeRead(whole, read, maxDistance);
        for (size_t w = 0; w < whole.size(); ++w) placements[wholeIndex[w]] = std::move(found[w]);
    }
    if (seeds.empty()) return placements;

    std::vector<BestColumns> best(queries.size());
    std::vector<Stretch> shortStretches;
    std::vector<bool> searched(queries.size(), false);
    for (const Stretch& s : StretchesAroundCopies(queries, read, seeds, maxDistance)) {
        searched[s.query] = true;
        if (queries[s.query].size() > 64)
            ScanLongStretch(queries[s.query], read, s, maxDistance, best[s.query]);
        else
            shortStretches.push_back(s);
    }
    ScanShortStretches(shortStretches, ShortQueryMatches(queries, seeds), queries, read, maxDistance, best);
    for (size_t q = 0; q < queries.size(); ++q)
        if (searched[q]) AddWindowPlacements(queries[q], read, best[q], maxDistance, placements[q]);
    return placements;
}

void AddBestPlacements(std::string_view query, std::string_view read, int32_t maxDistance,
                       std::vector<Placement>& placements)
{
    auto found = FindBestPlacements({query}, read, maxDistance);
    placements.insert(placements.end(), found.front().begin(), found.front().end());
}

}  // namespace Veskor::Deconcat
