#include "src/tools/split/EditDistanceSearch.h"

#include <algorithm>
#include <array>
#include <limits>

#include <edlib.h>

namespace Veskor::Deconcat {
namespace {

// Owns one edlib result.
class EdlibResult
{
public:
    EdlibResult(std::string_view query, std::string_view target)
        : result_(edlibAlign(query.data(), static_cast<int>(query.size()), target.data(),
                             static_cast<int>(target.size()),
                             edlibNewAlignConfig(-1, EDLIB_MODE_HW, EDLIB_TASK_PATH, nullptr, 0)))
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
    const EdlibResult result(query, target);
    const EdlibAlignResult& r = *result;
    if (r.status != EDLIB_STATUS_OK || r.editDistance < 0 || r.editDistance > maxDistance) return;
    if (r.numLocations <= 0 || r.startLocations == nullptr || r.endLocations == nullptr) return;
    for (int j = 0; j < r.numLocations; ++j) {
        placements.push_back({r.editDistance, RightOpen(static_cast<int32_t>(offset + r.startLocations[j]),
                                                        static_cast<int32_t>(offset + r.endLocations[j] + 1))});
    }
}

struct BestColumns
{
    int32_t distance = std::numeric_limits<int32_t>::max();
    int64_t first = -1;  // first and last read position where an alignment of that distance ends
    int64_t last = -1;
};

// Myers' bit-vector scan for queries of 1 to 64 bytes, all in one pass over the read: per
// query the smallest infix edit distance over all end positions, with the first and last
// position reaching it. The queries' chains are independent, so the processor overlaps them.
std::vector<BestColumns> ScanBestColumns(const std::vector<std::string_view>& queries, std::string_view read)
{
    // Bytes become symbols; a byte that no query holds matches nothing.
    std::array<uint8_t, 256> symbol{};
    uint8_t symbols = 1;
    for (const auto& q : queries)
        for (const char c : q)
            if (symbol[static_cast<unsigned char>(c)] == 0) symbol[static_cast<unsigned char>(c)] = symbols++;

    struct State
    {
        uint64_t pv;
        uint64_t mv;
        uint64_t high;
        int32_t score;
    };
    const size_t count = queries.size();
    std::vector<uint64_t> match(count * symbols, 0);
    std::vector<State> states(count);
    std::vector<BestColumns> best(count);
    for (size_t q = 0; q < count; ++q) {
        for (size_t i = 0; i < queries[q].size(); ++i)
            match[q * symbols + symbol[static_cast<unsigned char>(queries[q][i])]] |= uint64_t{1} << i;
        states[q] = {~uint64_t{0}, 0, uint64_t{1} << (queries[q].size() - 1), static_cast<int32_t>(queries[q].size())};
    }
    for (size_t j = 0; j < read.size(); ++j) {
        const uint8_t s = symbol[static_cast<unsigned char>(read[j])];
        for (size_t q = 0; q < count; ++q) {
            State& st = states[q];
            const uint64_t eq = match[q * symbols + s];
            const uint64_t xv = eq | st.mv;
            const uint64_t xh = (((eq & st.pv) + st.pv) ^ st.pv) | eq;
            uint64_t ph = st.mv | ~(xh | st.pv);
            uint64_t mh = st.pv & xh;
            st.score += static_cast<int32_t>((ph & st.high) != 0) - static_cast<int32_t>((mh & st.high) != 0);
            // No carry into the first row: an alignment may start anywhere in the read.
            ph <<= 1;
            mh <<= 1;
            st.pv = mh | ~(xv | ph);
            st.mv = ph & xv;
            BestColumns& b = best[q];
            if (st.score <= b.distance) {
                if (st.score < b.distance) b = {st.score, static_cast<int64_t>(j), static_cast<int64_t>(j)};
                b.last = static_cast<int64_t>(j);
            }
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

}  // namespace

void AddBestPlacements(std::string_view query, std::string_view read, int32_t maxDistance,
                       std::vector<Placement>& placements)
{
    if (query.empty() || read.empty()) return;
    if (query.size() > 64) {
        AddEdlibPlacements(query, read, 0, maxDistance, placements);
        return;
    }
    // Most searched adapters are absent: one fast pass proves that.
    AddWindowPlacements(query, read, ScanBestColumns({query}, read).front(), maxDistance, placements);
}

std::vector<std::vector<Placement>> FindBestPlacements(const std::vector<std::string_view>& queries,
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

}  // namespace Veskor::Deconcat
