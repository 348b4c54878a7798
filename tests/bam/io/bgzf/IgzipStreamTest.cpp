#include "bam/io/IgzipStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Veskor::BAM {
namespace {

// As many streams as a run with many threads and outputs holds at once, and again once some
// have gone: each lands in a window of the one slot, none falls back to an allocation.
TEST(IgzipStreamTest, EveryStreamIsPlacedWhereIgzipTakesTheOneSlot)
{
    std::vector<std::unique_ptr<IgzipStream>> streams;
    for (int round = 0; round < 2; ++round) {
        while (streams.size() < 64) streams.push_back(std::make_unique<IgzipStream>());
        for (const auto& stream : streams) {
            ASSERT_TRUE(stream->Placed());
            EXPECT_EQ(IgzipStream::FirstStepSlot(&stream->Get()), IgzipStream::kFirstStepSlot);
        }
        streams.erase(streams.begin(), streams.begin() + 48);
    }
}

}  // namespace
}  // namespace Veskor::BAM
