/*
 * Checks the split tool's edit-distance placement search against edlib run over the whole read,
 * which is what the k-mer finder's fallback must reproduce. A small seeded generator builds
 * queries and reads with mutated copies of the query or its reverse complement inserted. Every run
 * is therefore the same, and a failure can be replayed from its round number. Each read is
 * searched one query at a time with AddBestPlacements and as a batch with FindBestPlacements. Both
 * results must equal edlib's list of distance, start and end.
 */
#include <gtest/gtest.h>

#include <edlib.h>

#include "src/tools/split/ComplementBase.h"
#include "src/tools/split/EditDistanceSearch.h"
#include "tests/tools/split/TestHelpers.h"

using namespace Veskor::Deconcat;
using namespace Veskor::Deconcat::Test;

namespace {

// edlib over the whole read, as the k-mer finder's fallback is specified.
std::vector<std::tuple<int32_t, int32_t, int32_t>> WholeRead(const std::string& query, const std::string& read,
                                                             int32_t maxDistance)
{
    std::vector<std::tuple<int32_t, int32_t, int32_t>> out;
    // An empty query or read gives no placements, and edlib is not called.
    if (query.empty() || read.empty()) return out;
    // Infix mode lets the query align anywhere in the read with no penalty for the read's unused
    // ends. A limit of -1 sets no distance bound, so the maxDistance check below does the
    // filtering.
    EdlibAlignResult r = edlibAlign(query.data(), static_cast<int>(query.size()), read.data(), static_cast<int>(read.size()),
                                    edlibNewAlignConfig(-1, EDLIB_MODE_HW, EDLIB_TASK_PATH, nullptr, 0));
    if (r.status == EDLIB_STATUS_OK && r.editDistance >= 0 && r.editDistance <= maxDistance)
        for (int j = 0; j < r.numLocations; ++j) out.emplace_back(r.editDistance, r.startLocations[j], r.endLocations[j] + 1);
    edlibFreeAlignResult(r);
    return out;
}

std::vector<std::tuple<int32_t, int32_t, int32_t>> Tuples(const std::vector<Placement>& placements)
{
    std::vector<std::tuple<int32_t, int32_t, int32_t>> out;
    // Uses the same triple order as WholeRead, so the two vectors compare directly.
    for (const auto& p : placements) out.emplace_back(p.distance, p.interval.lower(), p.interval.upper());
    return out;
}

class Lcg
{
public:
    explicit Lcg(uint64_t seed) : state_(seed) {}
    // `range` must be above zero. Callers stop before asking for a position within an empty
    // string.
    uint32_t Next(uint32_t range)
    {
        // One 64-bit linear congruential step. The result takes the state's upper bits, which in
        // such a generator repeat less often than the low ones.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>((state_ >> 33) % range);
    }

private:
    uint64_t state_;
};

// `copy` with `edits` random substitutions, insertions or deletions.
std::string Mutate(std::string copy, int edits, Lcg& random)
{
    // Stops early if deletions empty the string, since no position can be picked in an empty one.
    for (int e = 0; e < edits && !copy.empty(); ++e) {
        const size_t at = random.Next(static_cast<uint32_t>(copy.size()));
        switch (random.Next(3)) {
            case 0: copy[at] = "ACGT"[random.Next(4)]; break;
            case 1: copy.insert(at, 1, "ACGT"[random.Next(4)]); break;
            default: copy.erase(at, 1);
        }
    }
    return copy;
}

}  // namespace

TEST(EditDistanceSearch, SameAsEdlibOverTheWholeRead)
{
    Lcg random(99);
    int compared = 0;
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
        // The length is 4 to 23, or 4 to 83 on every tenth round.
        const size_t length = 4 + random.Next(round % 10 == 0 ? 80 : 20);  // mostly adapter sized, some above 64
        const std::string query = RandomBases(length, 1000 + static_cast<uint64_t>(round));
        // One read in three is short, 0 to 39 bases, so empty reads and reads shorter than the
        // query occur. The rest are 300 to 1799 bases. The read's seed range differs from the
        // query's.
        std::string read = RandomBases(random.Next(3) == 0 ? random.Next(40) : 300 + random.Next(1500), 5000 + static_cast<uint64_t>(round));
        // Zero to three copies anywhere, near the ends included, either orientation, 0-4 edits.
        const uint32_t copies = random.Next(4);
        for (uint32_t c = 0; c < copies && !read.empty(); ++c) {
            const std::string copy = Mutate(random.Next(2) ? query : ReverseComplement(query), static_cast<int>(random.Next(5)), random);
            // One copy in four goes at position 0, so placements at the very start of the read are
            // exercised.
            const size_t at = random.Next(4) == 0 ? 0 : random.Next(static_cast<uint32_t>(read.size()));
            read.insert(at, copy);
        }
        // Now and then bytes that are no base at all.
        for (uint32_t n = random.Next(3) == 0 ? 5 : 0; n > 0 && !read.empty(); --n)
            read[random.Next(static_cast<uint32_t>(read.size()))] = "N=x"[random.Next(3)];
        // One query alone, and a batch with its reverse complement and an unrelated query.
        const std::vector<std::string> batch = {query, ReverseComplement(query), RandomBases(18, static_cast<uint64_t>(round))};
        // The views point into `batch`, which outlives them within this round.
        const std::vector<std::string_view> views(batch.begin(), batch.end());
        // A distance of zero allows only exact copies, while five also lets in loose matches.
        for (const int32_t maxDistance : {2, 0, 5}) {
            const auto together = FindBestPlacements(views, read, maxDistance);
            for (size_t q = 0; q < batch.size(); ++q) {
                const auto expected = WholeRead(batch[q], read, maxDistance);
                std::vector<Placement> alone;
                AddBestPlacements(batch[q], read, maxDistance, alone);
                // ASSERT stops at the first mismatch. The round and query identify the case, which
                // the fixed seeds reproduce.
                ASSERT_EQ(Tuples(alone), expected) << "round " << round << " query " << batch[q];
                ASSERT_EQ(Tuples(together[q]), expected) << "round " << round << " query " << batch[q];
                ++compared;
                found += !expected.empty();
            }
        }
    }
    // Both outcomes must have been exercised many times.
    EXPECT_GT(found, 2000);
    EXPECT_GT(compared - found, 2000);
}

TEST(EditDistanceSearch, EmptyQueryOrReadGivesNothing)
{
    std::vector<Placement> placements;
    AddBestPlacements("", "ACGT", 2, placements);
    // Either empty input leaves the vector untouched, even with a nonzero distance allowed.
    AddBestPlacements("ACGT", "", 2, placements);
    EXPECT_TRUE(placements.empty());
}
