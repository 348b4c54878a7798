/*
 * Unit tests for the stitching helpers. KineticsJoin concatenates kinetics pieces and keeps 8-bit
 * codes while every piece supplies codes. Once a piece of 16-bit frame counts appears, it calls
 * each code piece's decoder. AppendVector moves into an empty destination and appends otherwise.
 * HighQualityRegions derives the high-quality stretch from the gaps between low-quality regions,
 * and ScrapRegionType maps scrap letters to region types.
 */
#include "bam/record/StitchAppendVector.h"

#include <type_traits>
#include "bam/record/StitchKinetics.h"
#include "bam/record/StitchRegions.h"
#include "core/data/FrameCodec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Veskor::BAM {
namespace {

using internal::KineticsJoin;

Data::Frames Decode(const Data::FrameEncoder& codec, const std::vector<uint8_t>& codes) { return codec.Decode(codes); }

TEST(KineticsJoin, KeepsCodesWhileEveryPieceStoredCodes)
{
    KineticsJoin join;
    // Reserve only sizes storage ahead; the result below is the same without it.
    join.Reserve(5);
    const std::vector<uint8_t> first{10, 200};
    const std::vector<uint8_t> second{64, 255, 0};
    int decoded = 0;
    // The callback decodes this piece to frames. It must not run while every piece is codes, so
    // decoded stays 0.
    join.AppendCodes(first, [&] {
        ++decoded;
        return Data::Frames{};
    });
    join.AppendCodes(second, [&] {
        ++decoded;
        return Data::Frames{};
    });
    // Take hands over the uint8 array and leaves the join empty.
    EXPECT_EQ(join.Take(), AuxTagValue(std::vector<uint8_t>{10, 200, 64, 255, 0}));
    EXPECT_EQ(decoded, 0);
    EXPECT_TRUE(join.Empty());
}

TEST(KineticsJoin, DecodesCodesOfEachPieceOnceFrameCountsAppear)
{
    KineticsJoin join;
    const Data::FrameEncoder v1;
    const Data::FrameEncoder v2{"CodecV2/3/5"};
    const std::vector<uint8_t> v1Codes{128, 255};
    const std::vector<uint8_t> v2Codes{33};
    const std::vector<uint16_t> frames{7, 1000};
    const std::vector<uint8_t> late{64};
    // Each callback captures its own codes and codec, so the V1 and V2 pieces decode by their own
    // rules once the join switches to frames.
    join.AppendCodes(v1Codes, [&] { return Decode(v1, v1Codes); });
    join.AppendCodes(v2Codes, [&] { return Decode(v2, v2Codes); });
    // This frame piece forces the switch, and the code piece appended after it is decoded as well.
    join.AppendFrames(frames);
    join.AppendCodes(late, [&] { return Decode(v1, late); });
    // V1: 128 is 192 frames, 255 is 952; V2 3/5: code 33 is 32 + 1 * 2 = 34; V1 64 is 64.
    EXPECT_EQ(join.Take(), AuxTagValue(std::vector<uint16_t>{192, 952, 34, 7, 1000, 64}));
}

TEST(KineticsJoin, NothingAppendedIsEmpty)
{
    KineticsJoin join;
    EXPECT_TRUE(join.Empty());
    // Appending an empty frame piece still makes Take return an empty uint16 array rather than a
    // uint8 one.
    join.AppendFrames(std::vector<uint16_t>{});
    EXPECT_EQ(join.Take(), AuxTagValue(std::vector<uint16_t>{}));
}

TEST(AppendVector, TakesStorageWhenEmptyAndAppendsOtherwise)
{
    std::vector<uint32_t> source{1, 2};
    std::vector<uint32_t> destination;
    // The destination is empty, so it takes the source's storage. The second call appends, and
    // both calls leave the source empty.
    internal::AppendVector(destination, std::move(source));
    EXPECT_THAT(destination, ::testing::ElementsAre(1u, 2u));
    EXPECT_TRUE(source.empty());
    source = {3};
    internal::AppendVector(destination, std::move(source));
    EXPECT_THAT(destination, ::testing::ElementsAre(1u, 2u, 3u));
    EXPECT_TRUE(source.empty());
    // The source must be an rvalue: a call with the arguments swapped does not compile.
    static_assert(!std::is_invocable_v<decltype(&internal::AppendVector<uint32_t>), std::vector<uint32_t>&,
                                       std::vector<uint32_t>&>);
}

// Only type and bounds vary; the other fields are the same in every region, so equality compares
// just those.
ZmwRegion Lq(int32_t begin, int32_t end) { return {ZmwRegionType::LQREGION, begin, end, 0, -1, -1, 0}; }
ZmwRegion Hq(int32_t begin, int32_t end) { return {ZmwRegionType::HQREGION, begin, end, 0, -1, -1, 0}; }

TEST(HighQualityRegions, AreTheStretchesBetweenLowQualityRegions)
{
    // With no low-quality region, the whole read from 0 to 100 is high quality.
    EXPECT_EQ(HighQualityRegions({}, 100), std::vector<ZmwRegion>{Hq(0, 100)});
    EXPECT_EQ(HighQualityRegions({Lq(0, 40)}, 100), std::vector<ZmwRegion>{Hq(40, 100)});
    EXPECT_EQ(HighQualityRegions({Lq(60, 100)}, 100), std::vector<ZmwRegion>{Hq(0, 60)});
    EXPECT_EQ(HighQualityRegions({Lq(0, 10), Lq(50, 100)}, 100), std::vector<ZmwRegion>{Hq(10, 50)});
    // The high-quality region ends where the second low-quality region starts, so the 60 to 100
    // stretch after it is not returned.
    EXPECT_EQ(HighQualityRegions({Lq(0, 10), Lq(50, 60)}, 100), std::vector<ZmwRegion>{Hq(10, 50)});
    // A lone low-quality region in the middle leaves stretches on both sides, and that case is
    // rejected with this message.
    EXPECT_THAT([] { HighQualityRegions({Lq(20, 40)}, 100); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    ::testing::StrEq("[vkbam] ZMW record stitching ERROR: unknown HQREGION")));
}

TEST(ScrapRegionType, MapsTheTableAndNothingElse)
{
    EXPECT_EQ(ScrapRegionType('A'), ZmwRegionType::ADAPTER);
    EXPECT_EQ(ScrapRegionType('B'), ZmwRegionType::BARCODE);
    EXPECT_EQ(ScrapRegionType('H'), ZmwRegionType::HQREGION);
    EXPECT_EQ(ScrapRegionType('F'), ZmwRegionType::FILTERED);
    EXPECT_EQ(ScrapRegionType('L'), ZmwRegionType::LQREGION);
    // Any letter outside the table maps to UNKNOWN.
    EXPECT_EQ(ScrapRegionType('Z'), ZmwRegionType::UNKNOWN);
}

}  // namespace
}  // namespace Veskor::BAM
