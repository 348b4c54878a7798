/*
 * Tests the two codecs that fit a 16-bit frame count into one byte. The default FrameEncoder, and
 * any name not of the form CodecV2/e/m, uses the fixed V1 table and rounds to the nearest entry. A
 * CodecV2 name builds a V2FrameEncoder: a code with high bits exp and low m bits mantissa decodes
 * to base·(2^exp−1) + mantissa·2^exp, with base 2^m, and encoding truncates downward. Encode and
 * Decode map whole vectors, with overloads that replace a caller's buffer, and decoding throws for
 * codes past MaxCode or above 65535 frames.
 */
#include "core/data/FrameCodec.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using Veskor::Data::FrameEncoder;
using Veskor::Data::Frames;
using Veskor::Data::V1DecodeTable;
using Veskor::Data::V1FrameEncoder;
using Veskor::Data::V2FrameEncoder;

namespace {

// Wraps a single frame in a vector, because the encoder only maps whole vectors.
uint8_t EncodeOne(const FrameEncoder& encoder, uint16_t frame) { return encoder.Encode(Frames{frame}).at(0); }

uint16_t DecodeOne(const FrameEncoder& encoder, uint8_t code)
{
    return encoder.Decode(std::vector<uint8_t>{code}).at(0);
}

// Holds 65536 entries, every uint16_t value, with frames[f] == f so a code's index is its frame
// count.
Frames AllFrames()
{
    Frames frames(65536);
    for (uint32_t f = 0; f < frames.size(); ++f) frames[f] = static_cast<uint16_t>(f);
    return frames;
}

}  // namespace

TEST(V1FrameCodec, TableValues)
{
    // A default-built encoder is version 1.
    const FrameEncoder v1;
    EXPECT_EQ(v1.Name(), "CodecV1");
    const std::vector<std::pair<uint16_t, uint8_t>> encodes{
        {0, 0}, {63, 63}, {64, 64}, {65, 65}, {191, 128}, {452, 193}, {952, 255}, {1000, 255}, {65535, 255}};
    for (const auto& [frame, code] : encodes) EXPECT_EQ(EncodeOne(v1, frame), code) << "frame " << frame;

    EXPECT_EQ(DecodeOne(v1, 255), 952);
    EXPECT_EQ(DecodeOne(v1, 64), 64);
    // Above 63 the steps widen: code 65 is 66, not 65.
    EXPECT_EQ(DecodeOne(v1, 65), 66);
    EXPECT_EQ(DecodeOne(v1, 128), 192);
    EXPECT_EQ(DecodeOne(v1, 192), 448);
}

TEST(V1FrameCodec, EncodesEveryFrameToTheNearestCodeTiesUpward)
{
    const FrameEncoder v1;
    const Frames frames = AllFrames();
    const std::vector<uint8_t> codes = v1.Encode(frames);
    ASSERT_EQ(codes.size(), frames.size());
    // Brute-forces the nearest table entry for each frame up to 952. With `<=` and ascending
    // codes, a tie goes to the later code, which is the larger value because the table increases.
    // For example, frame 65 lies 1 from both 64 and 66 and must take code 65.
    for (uint32_t f = 0; f <= 952; ++f) {
        int best = 0;
        for (int c = 1; c < 256; ++c) {
            const int distance = std::abs(static_cast<int>(V1DecodeTable[c]) - static_cast<int>(f));
            const int bestDistance = std::abs(static_cast<int>(V1DecodeTable[best]) - static_cast<int>(f));
            if (distance <= bestDistance) best = c;  // on a tie the larger value wins
        }
        ASSERT_EQ(codes[f], best) << "frame " << f;
    }
    // Past the table's last value every frame clamps to 255.
    for (uint32_t f = 953; f < frames.size(); ++f) ASSERT_EQ(codes[f], 255) << "frame " << f;
}

TEST(V1FrameCodec, EveryCodeRoundTrips)
{
    const FrameEncoder v1;
    std::vector<uint8_t> codes(256);
    for (int c = 0; c < 256; ++c) codes[c] = static_cast<uint8_t>(c);
    const Frames decoded = v1.Decode(codes);
    // Encoding each decoded value must give back its own code, so no table entry is closer to
    // another code.
    EXPECT_EQ(v1.Encode(decoded), codes);
    // Strictly increasing: no two codes share a frame count.
    for (int c = 1; c < 256; ++c) EXPECT_LT(decoded[c - 1], decoded[c]);
}

TEST(V2FrameCodec, ThreeExponentFiveMantissaBits)
{
    const FrameEncoder v2{"CodecV2/3/5"};
    EXPECT_EQ(v2.Name(), "CodecV2/3/5");
    // With 5 mantissa bits, codes 0 to 31 are exponent 0 and stand for themselves.
    EXPECT_EQ(EncodeOne(v2, 31), 31);
    EXPECT_EQ(EncodeOne(v2, 32), 32);
    EXPECT_EQ(DecodeOne(v2, 32), 32);
    // Code 32 is 32 and code 33 is 32 + 2 = 34, so frame 33 falls back to 32.
    EXPECT_EQ(EncodeOne(v2, 33), 32);  // truncated within a range of step 2
    EXPECT_EQ(EncodeOne(v2, 34), 33);
    EXPECT_EQ(EncodeOne(v2, 65535), 255);
    // 32·(2^7−1) + 31·2^7 = 4064 + 3968 = 8032.
    EXPECT_EQ(DecodeOne(v2, 255), 8032);

    const V2FrameEncoder codec = V2FrameEncoder::FromName("CodecV2/3/5");
    EXPECT_EQ(codec.Base(), 32);
    EXPECT_EQ(codec.MaxCode(), 255);
}

TEST(V2FrameCodec, TwoSixDecodesLikeVersionOne)
{
    const FrameEncoder v2{"CodecV2/2/6"};
    // Base 64 with 2 exponent bits reproduces every V1 table value, up to 64·7 + 63·8 = 952 at
    // code 255.
    for (int c = 0; c < 256; ++c) EXPECT_EQ(DecodeOne(v2, static_cast<uint8_t>(c)), V1DecodeTable[c]) << "code " << c;
    // Inside a range version 2 truncates where version 1 rounds.
    EXPECT_EQ(EncodeOne(v2, 65), 64);
    // Version 1 rounds the tie at 65 up to code 65, where version 2 truncated to 64.
    EXPECT_EQ(EncodeOne(FrameEncoder{}, 65), 65);
}

// For every parameter pair: the codes that fit in 16 bits when decoded are the ones from 0 up,
// each decodes and encodes back to itself, and every frame count encodes to the code of the
// largest decoded value not above it, never to a code that cannot be decoded.
TEST(V2FrameCodec, RoundTripsOverEveryFrameAndCode)
{
    const Frames frames = AllFrames();
    for (int e = 0; e <= 8; ++e) {
        for (int m = 0; m <= 8; ++m) {
            // Covers all 81 pairs, from 0/0, whose only code is 0, up to 8/8.
            const V2FrameEncoder codec{e, m};
            const FrameEncoder encoder{codec};
            ASSERT_EQ(encoder.Name(), "CodecV2/" + std::to_string(e) + "/" + std::to_string(m));
            const int maxCode = codec.MaxCode();

            std::vector<uint8_t> codes;
            for (int c = 0; c <= maxCode; ++c) {
                try {
                    // Probing code by code finds where decoding first fails; codes below that
                    // point are kept as the decodable ones.
                    DecodeOne(encoder, static_cast<uint8_t>(c));
                } catch (const std::runtime_error&) {
                    // Everything above the first code past 16 bits is past them as well.
                    for (int above = c; above <= maxCode; ++above)
                        ASSERT_THROW(DecodeOne(encoder, static_cast<uint8_t>(above)), std::runtime_error)
                            << encoder.Name() << " code " << above;
                    break;
                }
                codes.push_back(static_cast<uint8_t>(c));
            }
            // Code 0 decodes to 0 under every pair, so the list is never empty.
            ASSERT_FALSE(codes.empty()) << encoder.Name();
            const Frames decoded = encoder.Decode(codes);
            ASSERT_EQ(encoder.Encode(decoded), codes) << encoder.Name();
            // The largest decodable code; no frame may encode past it.
            const int lastCode = codes.back();

            const std::vector<uint8_t> encoded = encoder.Encode(frames);
            for (uint32_t f = 0; f < frames.size(); ++f) {
                const int code = encoded[f];
                // Each frame maps to the floor entry: decoded[code] ≤ f < decoded[code+1]. For
                // 3/5, frame 33 gives code 32 because 32 ≤ 33 < 34.
                ASSERT_LE(code, lastCode) << encoder.Name() << " frame " << f;
                ASSERT_LE(decoded[code], f) << encoder.Name() << " frame " << f;
                if (code < lastCode) {
                    ASSERT_GT(decoded[code + 1], f) << encoder.Name() << " frame " << f;
                }
            }
        }
    }
}

// 4 or more exponent bits make a valid codec: it encodes every frame count, and only decoding a
// code that stands for more than 65535 frames fails, by name.
TEST(V2FrameCodec, WideExponentsEncodeEverythingAndRefuseOnlyCodesPast16Bits)
{
    struct Case
    {
        std::string name;
        // Frame 65535 is clamped to the largest code that still decodes within 16 bits.
        uint8_t codeOf65535;
        uint16_t decodedOf65535;
        // The code just above codeOf65535, and the first one whose value passes 65535.
        uint8_t firstUndecodable;
    };
    const Case cases[] = {
        {"CodecV2/4/4", 192, 65520, 193},  // 16·(2¹²−1); code 193 would be 65520 + 2¹²
        {"CodecV2/8/0", 16, 65535, 17},    // 2¹⁶−1; code 17 would be 2¹⁷−1
        {"CodecV2/5/3", 104, 65528, 105},  // 8·(2¹³−1)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameEncoder codec{c.name};
        EXPECT_EQ(codec.Name(), c.name);
        EXPECT_EQ(EncodeOne(codec, 65535), c.codeOf65535);
        EXPECT_EQ(DecodeOne(codec, c.codeOf65535), c.decodedOf65535);
        // Starts non-empty to show that a failed decode leaves the buffer cleared, not half
        // filled.
        Frames reused{7, 7};
        try {
            codec.Decode(std::vector<uint8_t>{0, c.firstUndecodable}, reused);
            ADD_FAILURE() << "code " << int{c.firstUndecodable} << " decoded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string{e.what()}, "[vkcore] invalid frame encoding ERROR: code " +
                                                 std::to_string(c.firstUndecodable) + " of " + c.name +
                                                 " stands for more than 65535 frames");
        }
        EXPECT_TRUE(reused.empty());
        // Code 255 lies above firstUndecodable in every case, so it fails too.
        EXPECT_THROW(DecodeOne(codec, 255), std::runtime_error);
    }
}

TEST(V2FrameCodec, DecodingACodeAboveTheLargestFails)
{
    // 2 + 3 bits give codes 0 to 31; a byte can still carry 32 and up.
    const FrameEncoder v2{"CodecV2/2/3"};  // maxCode 31
    EXPECT_EQ(DecodeOne(v2, 31), 112);     // 8·(2³−1) + 7·2³
    try {
        // The range error names the first bad code even after good ones in the same vector.
        v2.Decode(std::vector<uint8_t>{1, 2, 32});
        FAIL() << "code 32 accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[vkcore] invalid frame encoding ERROR: 32 is out of range [0,31]");
    }
    // An out-of-range code also leaves the reused buffer empty.
    Frames reused{7, 7};
    EXPECT_THROW(v2.Decode(std::vector<uint8_t>{40}, reused), std::runtime_error);
    EXPECT_TRUE(reused.empty());
}

TEST(V2FrameCodec, NameIsNormalised)
{
    // Leading zeros, spaces, a plus sign and trailing text are all accepted, and the name is
    // rebuilt from the parsed numbers.
    EXPECT_EQ(FrameEncoder{"CodecV2/03/5"}.Name(), "CodecV2/3/5");
    EXPECT_EQ(FrameEncoder{"CodecV2/ +2/6"}.Name(), "CodecV2/2/6");
    EXPECT_EQ(FrameEncoder{"CodecV2/2/6junk"}.Name(), "CodecV2/2/6");
}

TEST(V2FrameCodec, MalformedNamesAreRejected)
{
    // Each reason is appended to a common prefix carrying the name as given; an overflowing number
    // is reported as text, not as a value.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"CodecV2", "expected CodecV2/<exponent bits>/<mantissa bits>"},
        {"CodecV2/3", "expected CodecV2/<exponent bits>/<mantissa bits>"},
        {"CodecV2/3/", "expected CodecV2/<exponent bits>/<mantissa bits>"},
        {"CodecV2//5", "exponent bit count '' is not a number"},
        {"CodecV2/x/5", "exponent bit count 'x' is not a number"},
        {"CodecV2/3/y", "mantissa bit count 'y' is not a number"},
        {"CodecV2/-1/5", "exponent bit count -1 is out of range [0,8]"},
        {"CodecV2/3/-2", "mantissa bit count -2 is out of range [0,8]"},
        {"CodecV2/3/40", "mantissa bit count 40 is out of range [0,8]"},
        {"CodecV2/99999999999/5", "exponent bit count '99999999999' is out of range"},
    };
    for (const auto& [name, reason] : cases) {
        try {
            FrameEncoder encoder{name};
            ADD_FAILURE() << name << " accepted as " << encoder.Name();
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string{e.what()},
                      "[vkcore] invalid frame encoding ERROR: malformed codec name '" + name + "': " + reason);
        }
    }
    // The numeric constructor applies the same [0,8] bound as name parsing.
    EXPECT_THROW(V2FrameEncoder(9, 0), std::invalid_argument);
}

TEST(FrameEncoder, NamesOtherThanVersionTwoGiveVersionOne)
{
    // Every name that is not a CodecV2 one falls back silently instead of throwing.
    for (const std::string name : {"CodecV1", "Frames", "", "CodecV9"})
        EXPECT_EQ(FrameEncoder{name}.Name(), "CodecV1") << name;
}

TEST(FrameEncoder, CopiesOwnTheirCodec)
{
    auto original = std::make_unique<FrameEncoder>("CodecV2/3/5");
    const FrameEncoder copy{*original};
    FrameEncoder assigned;
    assigned = *original;
    // With the original destroyed, the copy and the assigned encoder must still work on their own
    // codec.
    original.reset();
    EXPECT_EQ(copy.Name(), "CodecV2/3/5");
    EXPECT_EQ(DecodeOne(copy, 255), 8032);
    EXPECT_EQ(assigned.Name(), "CodecV2/3/5");

    FrameEncoder moved{std::move(assigned)};
    EXPECT_EQ(DecodeOne(moved, 255), 8032);
    // A moved-from encoder, as left in a moved-from read group, can still be copied and used.
    const FrameEncoder copyOfMovedFrom{assigned};  // NOLINT(bugprone-use-after-move)
    // A moved-from encoder reads as version 1, so copying it gives a V1 encoder.
    EXPECT_EQ(copyOfMovedFrom.Name(), "CodecV1");
    // 952 is the V1 value of code 255, not the 8032 of CodecV2/3/5.
    EXPECT_EQ(DecodeOne(assigned, 255), 952);
    moved = FrameEncoder{};
    EXPECT_EQ(moved.Name(), "CodecV1");
}

TEST(FrameEncoder, BufferOverloadsReplaceTheirOutput)
{
    const FrameEncoder v1;
    std::vector<uint8_t> codes{9, 9, 9, 9};
    // The four old entries are dropped, not appended to.
    v1.Encode(Frames{1, 2}, codes);
    EXPECT_EQ(codes, (std::vector<uint8_t>{1, 2}));
    Frames frames{5};
    v1.Decode(std::vector<uint8_t>{64, 65, 66}, frames);
    // V1 codes 64, 65 and 66 decode to 64 + 2·i.
    EXPECT_EQ(frames, (Frames{64, 66, 68}));
    // An empty input gives an empty output, with no error.
    EXPECT_TRUE(v1.Encode(Frames{}).empty());
}
