// Reads cut into pieces, shuffled and stitched again give the read back.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/record/BamRecord.h"
#include "bam/record/ClippedCopy.h"
#include "bam/record/VirtualZmwBamRecord.h"
#include "tests/bam/record/SimulatedRecords.h"

namespace Veskor::BAM {
namespace {

// One simulator option set. PrintTo makes gtest print its name instead of raw bytes.
struct SimulatedFile
{
    std::string name;
    std::string options;

    friend void PrintTo(const SimulatedFile& file, std::ostream* out) { *out << file.name; }
};

// Keeps only upper-case pulse calls; the pc check compares just these, so lower-case calls may
// differ between the stitched and original records.
std::string BaseCalls(const std::string& pulseCalls)
{
    std::string calls;
    std::copy_if(pulseCalls.begin(), pulseCalls.end(), std::back_inserter(calls),
                 [](char c) { return c >= 'A' && c <= 'Z'; });
    return calls;
}

class StitchRoundTrip : public ::testing::TestWithParam<SimulatedFile>
{};

TEST_P(StitchRoundTrip, PiecesStitchBackToTheRead)
{
    const test::SimulatedRecords input = test::Simulate(GetParam().options);
    ASSERT_FALSE(input.records.empty());
    std::mt19937 random{42};
    const std::vector<std::string> perBaseTags{"dq", "iq", "mq", "sq", "dt", "st", "ip", "pw"};
    int stitched = 0;

    for (const BamRecord& read : input.records) {
        for (const bool flip : {false, true}) {
            // A copy per strand. Flipping the reverse flag makes the same bases read the other way
            // round.
            BamRecord original = read;
            // The same record on the other strand: its stored bases are the other way round.
            if (flip) original.Raw().HtslibRecord()->core.flag ^= BAM_FREVERSE;
            const int32_t length = original.Raw().SequenceLength();
            for (const int k : {2, 5, 16}) {
                std::vector<int32_t> cuts{0, length};
                // Adds k-1 random cuts in 1 to length-1 to 0 and length. For length 100 and k 2,
                // cuts {0, 37, 100} give two pieces. Equal cuts give empty pieces, and the modulo
                // needs a length of at least 2.
                for (int i = 1; i < k; ++i) cuts.push_back(1 + static_cast<int32_t>(random() % (length - 1)));
                std::sort(cuts.begin(), cuts.end());
                std::vector<BamRecord> pieces;
                for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
                    pieces.push_back(ClippedCopy(original, cuts[i], cuts[i + 1]));
                // Shuffled, so the stitcher must put the pieces back in order itself.
                std::shuffle(pieces.begin(), pieces.end(), random);

                const VirtualZmwBamRecord joined{std::move(pieces), input.header};
                SCOPED_TRACE(read.Raw().Name() + (flip ? " flipped" : "") + " k=" + std::to_string(k));
                EXPECT_EQ(joined.FetchBases(), original.FetchBases());
                EXPECT_EQ(joined.FetchQualities(), original.FetchQualities());
                for (const auto& tag : perBaseTags) {
                    if (original.Raw().HasTag(tag)) {
                        EXPECT_EQ(joined.Raw().TagValue(tag), original.Raw().TagValue(tag)) << tag;
                    }
                }
                // The stitched record spans the whole read, so qs is 0 and qe is the length.
                EXPECT_EQ(joined.Raw().TagValue("qs"), AuxTagValue(int32_t{0}));
                EXPECT_EQ(joined.Raw().TagValue("qe"), AuxTagValue(length));
                EXPECT_EQ(joined.Raw().TagValue("zm"), AuxTagValue(original.HoleNumber()));
                // pc is only compared when the original carries it; option sets without pulse tags
                // skip it.
                if (original.Raw().HasTag("pc")) {
                    EXPECT_EQ(BaseCalls(joined.FetchBases(RecordTagId::pc)),
                              BaseCalls(original.FetchBases(RecordTagId::pc)));
                }
                ++stitched;
            }
        }
    }
    // Each record is stitched for two strands times three values of k, so six times.
    EXPECT_EQ(stitched, static_cast<int>(input.records.size()) * 6);
}

// Four option sets cover V1-coded and Frames kinetics, with and without pulse tags, base
// modifications and qualities; the callback names each test after its set.
INSTANTIATE_TEST_SUITE_P(
    Simulated, StitchRoundTrip,
    ::testing::Values(
        SimulatedFile{"CodecV1Everything", "--per-base-tags --kinetics --base-modifications --pulse-tags"},
        SimulatedFile{"FramesEverything",
                      "--per-base-tags --kinetics --kinetics-codec Frames --base-modifications --pulse-tags"},
        SimulatedFile{"CodecV1PerBaseOnly", "--per-base-tags --kinetics"},
        SimulatedFile{"FramesWithoutQualities", "--per-base-tags --kinetics --kinetics-codec Frames --no-qualities"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace Veskor::BAM
