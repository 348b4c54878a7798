#include "src/tools/split/EditDistanceSearch.h"

#include <algorithm>
#include <array>
#include <limits>

#include <edlib.h>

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
    {
    }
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
    AddEdlibPlacements(query, read.substr(static_cast<size_t>(start), static_cast<size_t>(best.last + 1 - start)), start,
                       maxDistance, placements);
}

// ---- Search around exact pieces ----------------------------------------------------------

// Two-bit codes of the four upper-case bases, 4 for every other byte: bytes are compared as
// they are, so "a" in a read never equals "A" in a query.
constexpr std::array<uint8_t, 256> kBaseCodes = [] {
    std::array<uint8_t, 256> codes{};
    codes.fill(4);
    codes['A'] = 0;
    codes['C'] = 1;
    codes['G'] = 2;
    codes['T'] = 3;
    return codes;
}();

// Shorter pieces occur by chance every few hundred bases and save little over a whole scan.
constexpr int64_t kShortestPiece = 4;
// A seed is a piece, or its first 32 bases when longer: one 64-bit word.
constexpr size_t kLongestSeed = 32;

uint64_t Mask(size_t length) { return length >= 32 ? ~uint64_t{0} : (uint64_t{1} << (2 * length)) - 1; }

// An exact stretch of a query that every placement through it must hold unchanged.
struct Seed
{
    uint64_t code = 0;  // two bits per base, last base lowest
    uint64_t mask = 0;
    uint32_t query = 0;
    uint32_t offset = 0;  // where the seed starts in the query
    uint32_t length = 0;
};

// Read positions to scan for one query, inclusive; none yet while from is negative.
struct Stretch
{
    uint32_t query = 0;
    int64_t from = -1;
    int64_t to = -2;
};

bool Seedable(std::string_view query, int64_t pieces)
{
    if (static_cast<int64_t>(query.size()) / pieces < kShortestPiece) return false;
    return std::all_of(query.begin(), query.end(), [](char c) { return kBaseCodes[static_cast<unsigned char>(c)] < 4; });
}

// Finds exact copies of seeds in a read. Seeds are bucketed by a hash of their last `key`
// bases (key is the shortest seed length); a bit per bucket marks the non-empty ones.
class SeedIndex
{
public:
    explicit SeedIndex(const std::vector<Seed>& seeds)
    {
        key_ = kLongestSeed;
        for (const auto& s : seeds) key_ = std::min<size_t>(key_, s.length);
        keyMask_ = Mask(key_);
        // About one bucket in 32 or fewer holds a seed.
        while (bits_ < 14 && (size_t{1} << bits_) < 32 * seeds.size()) ++bits_;
        offsets_.assign((size_t{1} << bits_) + 1, 0);
        occupied_.assign(std::max<size_t>(1, (size_t{1} << bits_) / 64), 0);
        for (const auto& s : seeds) {
            const size_t b = Bucket(s.code);
            ++offsets_[b + 1];
            occupied_[b >> 6] |= uint64_t{1} << (b & 63);
        }
        for (size_t b = 1; b < offsets_.size(); ++b) offsets_[b] += offsets_[b - 1];
        seeds_.resize(seeds.size());
        std::vector<uint32_t> next(offsets_.begin(), offsets_.end() - 1);
        for (const auto& s : seeds) seeds_[next[Bucket(s.code)]++] = s;
    }

    // Calls found(seed, read position of the seed's first base) for every exact copy, in the
    // order of the copies' last bases.
    template <typename Found>
    void Scan(std::string_view read, Found&& found) const
    {
        // In blocks: first the positions whose last bases fall in an occupied bucket, noted
        // without a branch, then those checked seed by seed. A byte that is no base counts as
        // A here: a seed copy holds none, so that only adds candidates the check drops.
        constexpr size_t kBlock = 1024;
        std::array<uint64_t, kBlock> values;
        std::array<uint32_t, kBlock> positions;
        const uint64_t keyMask = keyMask_;
        const uint32_t shift = 64 - bits_;
        const uint64_t* occupied = occupied_.data();
        uint64_t value = 0;
        for (size_t blockStart = 0; blockStart < read.size(); blockStart += kBlock) {
            const size_t blockEnd = std::min(read.size(), blockStart + kBlock);
            size_t count = 0;
            for (size_t i = blockStart; i < blockEnd; ++i) {
                value = (value << 2) | (kBaseCodes[static_cast<unsigned char>(read[i])] & 3);
                const size_t bucket = ((value & keyMask) * kMultiplier) >> shift;
                values[count] = value;
                positions[count] = static_cast<uint32_t>(i);
                count += (occupied[bucket >> 6] >> (bucket & 63)) & 1;
            }
            for (size_t c = 0; c < count; ++c) Check(read, values[c], positions[c], found);
        }
    }

private:
    static constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;

    size_t Bucket(uint64_t value) const { return ((value & keyMask_) * kMultiplier) >> (64 - bits_); }

    // The seeds of the bucket of `value`, the bases ending at read position `last`.
    template <typename Found>
    void Check(std::string_view read, uint64_t value, size_t last, Found& found) const
    {
        const size_t bucket = Bucket(value);
        for (uint32_t k = offsets_[bucket]; k < offsets_[bucket + 1]; ++k) {
            const Seed& s = seeds_[k];
            if (last + 1 < s.length || (value & s.mask) != s.code) continue;
            const size_t at = last + 1 - s.length;
            // Bytes that are no base were read as A.
            const std::string_view copy = read.substr(at, s.length);
            if (std::all_of(copy.begin(), copy.end(), [](char c) { return kBaseCodes[static_cast<unsigned char>(c)] < 4; }))
                found(s, at);
        }
    }

    size_t key_ = 0;
    uint64_t keyMask_ = 0;
    uint32_t bits_ = 6;
    std::vector<uint32_t> offsets_;
    std::vector<uint64_t> occupied_;
    std::vector<Seed> seeds_;
};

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
        int64_t common = std::numeric_limits<int64_t>::max();
        for (size_t l = 0; l < kLanes; ++l) {
            const Stretch& s = stretches[next + l];
            columns[l] = BitColumn(queries[s.query].size());
            common = std::min(common, s.to + 1 - s.from);
        }
        for (int64_t j = 0; j < common; ++j)
            for (size_t l = 0; l < kLanes; ++l) step(columns[l], stretches[next + l], j);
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
        const std::string_view q = queries[i];
        if (q.empty()) continue;
        if (!Seedable(q, pieces)) {
            whole.push_back(q);
            wholeIndex.push_back(i);
            continue;
        }
        const auto m = static_cast<int64_t>(q.size());
        for (int64_t p = 0; p < pieces; ++p) {
            const auto start = static_cast<size_t>(p * m / pieces);
            const size_t length = std::min(static_cast<size_t>((p + 1) * m / pieces) - start, kLongestSeed);
            Seed seed;
            for (size_t b = start; b < start + length; ++b)
                seed.code = (seed.code << 2) | kBaseCodes[static_cast<unsigned char>(q[b])];
            seed.mask = Mask(length);
            seed.query = static_cast<uint32_t>(i);
            seed.offset = static_cast<uint32_t>(start);
            seed.length = static_cast<uint32_t>(length);
            seeds.push_back(seed);
        }
    }
    if (!whole.empty()) {
        auto found = FindBestPlacementsInWholeRead(whole, read, maxDistance);
        for (size_t w = 0; w < whole.size(); ++w) placements[wholeIndex[w]] = std::move(found[w]);
    }
    if (seeds.empty()) return placements;

    // Every placement through a seed copy starts at most d bases before where the query's
    // first base would lie and ends at most d bases after where its last base would lie.
    // Copies arrive nearly in read order, so overlapping stretches of a query are joined and
    // each is scanned once it can grow no more. Stretches scanned apart, overlapping or not,
    // give the best columns of the whole read whenever the best distance is at most d.
    const auto n = static_cast<int64_t>(read.size());
    const int64_t d = maxDistance;
    std::vector<Stretch> pending(queries.size());
    std::vector<Stretch> shortStretches;
    std::vector<BestColumns> best(queries.size());
    const auto finish = [&](const Stretch& s) {
        if (queries[s.query].size() > 64)
            ScanLongStretch(queries[s.query], read, s, maxDistance, best[s.query]);
        else
            shortStretches.push_back(s);
    };
    SeedIndex(seeds).Scan(read, [&](const Seed& s, size_t at) {
        const int64_t first = static_cast<int64_t>(at) - s.offset;
        const auto m = static_cast<int64_t>(queries[s.query].size());
        const int64_t from = std::max<int64_t>(0, first - d);
        const int64_t to = std::min(n - 1, first + m - 1 + d);
        Stretch& p = pending[s.query];
        if (from <= p.to + 1 && to + 1 >= p.from) {
            p.from = std::min(p.from, from);
            p.to = std::max(p.to, to);
            return;
        }
        if (p.from >= 0) finish(p);
        p = {s.query, from, to};
    });
    for (const auto& p : pending)
        if (p.from >= 0) finish(p);

    std::vector<std::array<uint64_t, 5>> match(queries.size(), std::array<uint64_t, 5>{});
    for (const auto& s : seeds) {
        if (s.offset != 0 || queries[s.query].size() > 64) continue;  // once per query
        const std::string_view q = queries[s.query];
        for (size_t i = 0; i < q.size(); ++i)
            match[s.query][kBaseCodes[static_cast<unsigned char>(q[i])]] |= uint64_t{1} << i;
    }
    ScanShortStretches(shortStretches, match, queries, read, maxDistance, best);
    for (size_t q = 0; q < queries.size(); ++q)
        if (pending[q].from >= 0) AddWindowPlacements(queries[q], read, best[q], maxDistance, placements[q]);
    return placements;
}

void AddBestPlacements(std::string_view query, std::string_view read, int32_t maxDistance,
                       std::vector<Placement>& placements)
{
    auto found = FindBestPlacements({query}, read, maxDistance);
    placements.insert(placements.end(), found.front().begin(), found.front().end());
}

}  // namespace Veskor::Deconcat
