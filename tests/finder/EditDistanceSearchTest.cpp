/*
 * Checks the edit-distance search against edlib run over the entire read in infix mode, which
 * serves as the reference. Random reads get mutated copies of a query planted in either
 * orientation. Each query's placements, as (distance, start, end) tuples, must equal edlib's
 * exactly. Both batched searches are compared query by query, and so is AddBestPlacements on a
 * single query. Hand-built cases cover the piece-splitting rule and empty inputs, and a small
 * seeded generator makes every run reproducible.
 */
#include <gtest/gtest.h>

#include <edlib.h>

#include "finder/ComplementBase.h"
#include "finder/EditDistanceSearch.h"
#include "tests/finder/TestHelpers.h"

using namespace Veskor::Deconcat;
using namespace Veskor::Deconcat::Test;

namespace {

// edlib over the whole read: what the k-mer finder's fallback must give.
std::vector<std::tuple<int32_t, int32_t, int32_t>> WholeRead(const std::string& query, const std::string& read,
                                                             int32_t maxDistance)
{
    std::vector<std::tuple<int32_t, int32_t, int32_t>> out;
    // An empty query or read gives no placements, as the searched functions do for these inputs.
    if (query.empty() || read.empty()) return out;
    // A limit of -1 lets edlib report the best distance of any size, and the bound is applied
    // afterwards. EDLIB_MODE_HW lets the query match anywhere inside the read without paying for
    // the read's unmatched ends.
    EdlibAlignResult r =
        edlibAlign(query.data(), static_cast<int>(query.size()), read.data(), static_cast<int>(read.size()),
                   edlibNewAlignConfig(-1, EDLIB_MODE_HW, EDLIB_TASK_PATH, nullptr, 0));
    if (r.status == EDLIB_STATUS_OK && r.editDistance >= 0 && r.editDistance <= maxDistance)
        for (int j = 0; j < r.numLocations; ++j)
            out.emplace_back(r.editDistance, r.startLocations[j], r.endLocations[j] + 1);
    // The result holds arrays that must be freed even when nothing was kept.
    edlibFreeAlignResult(r);
    return out;
}

std::vector<std::tuple<int32_t, int32_t, int32_t>> Tuples(const std::vector<Placement>& placements)
{
    std::vector<std::tuple<int32_t, int32_t, int32_t>> out;
    // Placements hold a half-open interval, whose lower and upper bounds become start and end.
    for (const auto& p : placements) out.emplace_back(p.distance, p.interval.lower(), p.interval.upper());
    return out;
}

class Lcg
{
public:
    explicit Lcg(uint64_t seed) : state_(seed) {}
    uint32_t Next(uint32_t range)
    {
        // Advances a 64-bit linear congruential state. The higher bits, taken by the shift of 33,
        // vary more than the low ones.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // range must be positive, since zero would divide by zero.
        return static_cast<uint32_t>((state_ >> 33) % range);
    }

private:
    uint64_t state_;
};

// `copy` with `edits` random substitutions, insertions or deletions.
std::string Mutate(std::string copy, int edits, Lcg& random)
{
    // Stops early if deletions empty the string, because the position draw needs a nonzero size.
    // Insertions go before position at, so a base is never appended at the very end.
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

TEST(EditDistanceSearch, WholeReadSearchSameAsEdlib)
{
    Lcg random(99);
    int compared = 0;
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
        // Nine rounds in ten draw 4 to 23 bases; every tenth round draws 4 to 83.
        const size_t length = 4 + random.Next(round % 10 == 0 ? 80 : 20);  // mostly adapter sized, some above 64
        const std::string query = RandomBases(length, 1000 + static_cast<uint64_t>(round));
        // One read in three is 0 to 39 bases, often shorter than the query; the rest are 300 to
        // 1799.
        std::string read = RandomBases(random.Next(3) == 0 ? random.Next(40) : 300 + random.Next(1500),
                                       5000 + static_cast<uint64_t>(round));
        // Zero to three copies anywhere, near the ends included, either orientation, 0-4 edits.
        const uint32_t copies = random.Next(4);
        for (uint32_t c = 0; c < copies && !read.empty(); ++c) {
            const std::string copy =
                Mutate(random.Next(2) ? query : ReverseComplement(query), static_cast<int>(random.Next(5)), random);
            // A quarter of the copies go to position 0, so matches touching the read's start are
            // covered.
            const size_t at = random.Next(4) == 0 ? 0 : random.Next(static_cast<uint32_t>(read.size()));
            read.insert(at, copy);
        }
        // Now and then bytes that are no base at all.
        for (uint32_t n = random.Next(3) == 0 ? 5 : 0; n > 0 && !read.empty(); --n)
            read[random.Next(static_cast<uint32_t>(read.size()))] = "N=x"[random.Next(3)];
        // A batch with the query's reverse complement and an unrelated query, in one pass.
        const std::vector<std::string> batch = {query, ReverseComplement(query),
                                                RandomBases(18, static_cast<uint64_t>(round))};
        const std::vector<std::string_view> views(batch.begin(), batch.end());
        // Zero allows exact matches only, while 5 allows more edits than most planted copies
        // carry.
        for (const int32_t maxDistance : {2, 0, 5}) {
            const auto together = FindBestPlacementsInWholeRead(views, read, maxDistance);
            for (size_t q = 0; q < batch.size(); ++q) {
                const auto expected = WholeRead(batch[q], read, maxDistance);
                // ASSERT stops at the first mismatch, so the failing round and query are reported
                // once.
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

TEST(EditDistanceSearch, SearchAroundPieceCopiesSameAsEdlib)
{
    Lcg random(2024);
    int compared = 0;
    int found = 0;
    int atTheLimit = 0;
    for (int round = 0; round < 3000; ++round) {
        // Distance 2 is three of the seven entries, so it is drawn most often.
        const int32_t maxDistance = std::vector<int32_t>{0, 1, 2, 2, 2, 3, 5}[random.Next(7)];
        // Lengths around the shortest searchable piece, up to pieces longer than one seed word.
        const auto shortest = static_cast<uint32_t>(4 * (maxDistance + 1));
        // Every eighth round uses 65 to 144 bases. The others start two below shortest, so d = 2
        // gives shortest 12 and lengths 10 to 39.
        const size_t length = round % 8 == 0 ? 65 + random.Next(80) : shortest - 2 + random.Next(30);
        const std::string query = RandomBases(length, 7000 + static_cast<uint64_t>(round));
        std::string read = RandomBases(random.Next(5) == 0 ? random.Next(60) : 200 + random.Next(2000),
                                       9000 + static_cast<uint64_t>(round));
        // Copies with up to d + 1 edits, some at the read's ends, some next to each other.
        const uint32_t copies = random.Next(5);
        for (uint32_t c = 0; c < copies; ++c) {
            // Edits run from 0 to d + 1, so some copies may lie beyond the allowed distance.
            const int edits = static_cast<int>(random.Next(static_cast<uint32_t>(maxDistance) + 2));
            atTheLimit += edits == maxDistance;
            const std::string copy = Mutate(random.Next(2) ? query : ReverseComplement(query), edits, random);
            // where 0 appends at the end, 1 puts the copy at the start, and 2 or 3 choose a random
            // position; an empty read keeps the end.
            size_t at = read.size();
            if (const uint32_t where = random.Next(4); where == 1)
                at = 0;
            else if (where > 1 && !read.empty())
                at = random.Next(static_cast<uint32_t>(read.size()));
            read.insert(at, copy);
            // One time in four, a mutated forward copy goes in front of the one just placed, so
            // two copies sit side by side.
            if (random.Next(4) == 0) read.insert(at, Mutate(query, edits, random));
        }
        // Lower-case bases and bytes that are no base never equal an adapter base.
        for (uint32_t n = random.Next(3) == 0 ? 6 : 0; n > 0 && !read.empty(); --n) {
            char& c = read[random.Next(static_cast<uint32_t>(read.size()))];
            // The literal's third byte is a NUL. Otherwise the byte is shifted by 'a' - 'A', which
            // turns an upper-case base into lower case.
            c = random.Next(2) ? "N=\0"[random.Next(3)] : static_cast<char>(c - 'A' + 'a');
        }
        // An adapter holding an N is searched over the whole read.
        std::string withN = query;
        // A query holding an N takes the whole-read path, as the comment above says, yet it must
        // still agree with edlib.
        withN[withN.size() / 2] = 'N';
        const std::vector<std::string> batch = {query, ReverseComplement(query), withN,
                                                RandomBases(length, static_cast<uint64_t>(round))};
        const std::vector<std::string_view> views(batch.begin(), batch.end());
        const auto seeded = FindBestPlacements(views, read, maxDistance);
        for (size_t q = 0; q < batch.size(); ++q) {
            const auto expected = WholeRead(batch[q], read, maxDistance);
            ASSERT_EQ(Tuples(seeded[q]), expected)
                << "round " << round << " d " << maxDistance << " query " << batch[q] << " read " << read;
            std::vector<Placement> alone;
            // The same query searched on its own appends to an empty vector and must give the same
            // tuples as the batch.
            AddBestPlacements(batch[q], read, maxDistance, alone);
            ASSERT_EQ(Tuples(alone), expected) << "round " << round << " query " << batch[q];
            ++compared;
            found += !expected.empty();
        }
    }
    EXPECT_GT(found, 3000);
    EXPECT_GT(compared - found, 3000);
    // Copies with exactly d edits must be common enough to test the boundary.
    EXPECT_GT(atTheLimit, 1000);
}

TEST(EditDistanceSearch, AnyOnePieceLeftUnchangedIsEnough)
{
    // d = 2 splits 20 bases into [0, 6), [6, 13), [13, 20): edits in two pieces leave the
    // third as the only exact copy, and gaps shift where the placement starts and ends.
    const std::string query = "GATCGGAAGAGCACACGTCT";
    const std::string left = RandomBases(300, 61);
    const std::string right = RandomBases(300, 62);
    struct Case
    {
        const char* what;
        std::string copy;
    };
    // Substitutions use positions in the unedited query. Insertions and deletions are applied from
    // the last to the first, so earlier positions stay valid.
    const auto edit = [&](std::initializer_list<std::pair<size_t, char>> changes,
                          std::initializer_list<size_t> deletions,
                          std::initializer_list<std::pair<size_t, char>> insertions) {
        std::string copy = query;
        for (const auto& [at, base] : changes) copy[at] = base;
        for (auto it = std::rbegin(insertions); it != std::rend(insertions); ++it)
            copy.insert(it->first, 1, it->second);
        for (auto it = std::rbegin(deletions); it != std::rend(deletions); ++it) copy.erase(*it, 1);
        return copy;
    };
    const std::vector<Case> cases = {
        {"first piece exact", edit({{8, 'T'}, {16, 'A'}}, {}, {})},
        {"middle piece exact", edit({{2, 'A'}, {17, 'A'}}, {}, {})},
        {"last piece exact", edit({{0, 'C'}, {12, 'T'}}, {}, {})},
        {"last piece exact after two deletions", edit({}, {1, 7}, {})},
        {"first piece exact before two insertions", edit({}, {}, {{9, 'T'}, {15, 'G'}})},
        {"insertions on piece boundaries", edit({}, {}, {{6, 'T'}, {13, 'T'}})},
        {"edits at both ends", edit({{0, 'T'}, {19, 'A'}}, {}, {})},
        {"three edits: nothing", edit({{2, 'A'}, {9, 'T'}, {17, 'A'}}, {}, {})},
    };
    for (const auto& c : cases) {
        // Each copy is tried in the middle of the read, at its start and at its end.
        for (const std::string& read : {left + c.copy + right, c.copy + right, left + c.copy}) {
            const auto expected = WholeRead(query, read, 2);
            // Checks the cases themselves: only the three-edit copy exceeds d = 2, and edlib must
            // find every other one.
            EXPECT_EQ(expected.empty(), std::string(c.what) == "three edits: nothing") << c.what;
            EXPECT_EQ(Tuples(FindBestPlacements({query}, read, 2).front()), expected) << c.what;
        }
    }
}

TEST(EditDistanceSearch, EmptyQueryOrReadGivesNothing)
{
    std::vector<Placement> placements;
    AddBestPlacements("", "ACGT", 2, placements);
    AddBestPlacements("ACGT", "", 2, placements);
    // A negative maximum distance accepts nothing, even an exact match.
    AddBestPlacements("ACGT", "ACGT", -1, placements);
    EXPECT_TRUE(placements.empty());
    // The whole-read search still returns one list per query, here empty.
    EXPECT_TRUE(FindBestPlacementsInWholeRead({"ACGT"}, "", 2).front().empty());
}
