/*
 * Checks the helpers that slice a record's arrays during a clip: 4-bit packed bases, quality bytes
 * and quality text, range clamping and mirroring, and PulseRange, which maps a range of bases onto
 * the span of their pulse calls. Each helper is compared against a simple local reference or fixed
 * expected values. The pulse tests also cover PulseRangePortable and a CallCursor carried from
 * piece to piece, which must find the same span as a fresh search.
 */
#include "bam/record/ClipSlices.h"

#include <gtest/gtest.h>

#include <random>

namespace Veskor::BAM::internal {
namespace {

// Packs two 4-bit codes per byte with the even index in the high nibble, as BAM stores bases. An
// odd count leaves the last low nibble zero.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& codes)
{
    std::vector<uint8_t> packed((codes.size() + 1) / 2, 0);
    for (std::size_t i = 0; i < codes.size(); ++i) packed[i / 2] |= static_cast<uint8_t>(codes[i] << (i % 2 ? 0 : 4));
    return packed;
}

TEST(SlicePackedBases, EveryStartAndLengthMatchesRepacking)
{
    std::mt19937 random{7};
    std::vector<uint8_t> codes(21);
    for (auto& c : codes) c = static_cast<uint8_t>(random() % 16);
    const auto packed = Pack(codes);
    for (std::size_t begin = 0; begin <= codes.size(); ++begin) {
        for (std::size_t count = 0; begin + count <= codes.size(); ++count) {
            // The output is filled with 0xAB, so a slice that leaves any byte or the spare low
            // nibble unwritten differs from the repacked reference. Every begin, odd ones
            // included, is tried with every count that fits.
            std::vector<uint8_t> out((count + 1) / 2, 0xAB);
            SlicePackedBases(packed.data(), begin, count, out.data());
            const std::vector<uint8_t> slice(codes.begin() + begin, codes.begin() + begin + count);
            ASSERT_EQ(out, Pack(slice)) << begin << " " << count;
        }
    }
}

TEST(SliceQualities, CapsAt93AndKeepsAbsentQualitiesAbsent)
{
    const std::vector<uint8_t> stored{10, 100, 93, 255, 0};
    std::vector<uint8_t> out(3);
    // Values above 93 become 93, including a 255 among real values: 100 and 255 both come out as
    // 93.
    SliceQualities(stored, 1, 3, out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{93, 93, 93}));

    // An array made entirely of 255 comes out unchanged.
    const std::vector<uint8_t> absent(5, 255);
    SliceQualities(absent, 1, 3, out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{255, 255, 255}));
}

TEST(SliceQualityText, TrimsBlanksCapsValuesAndStaysInsideTheText)
{
    struct Case
    {
        std::string text;
        std::size_t front;
        std::size_t length;
        std::string expected;
    };
    // Blanks around the text are dropped before front is counted, so front 1 in " !5I " is '5'.
    // Bytes above '~' or below '!' come out as '~'. A range past the end is cut to the text, and a
    // front past the end gives nothing.
    const std::vector<Case> cases{
        {" !5I ", 0, 3, "!5I"},
        {" !5I ", 1, 1, "5"},
        {"\x7f~A", 0, 3, "~~A"},
        {"\x1f"
         "A",
         0, 2, "~A"},
        {"ABCDE", 3, 10, "DE"},
        {"ABCDE", 7, 2, ""},
        {"", 0, 2, ""},
    };
    for (const auto& c : cases) {
        // out starts as "x" to show that the slice is appended, not assigned.
        std::string out = "x";
        SliceQualityText(c.text, c.front, c.length, out);
        EXPECT_EQ(out, "x" + c.expected) << c.text;
    }
}

TEST(ClampAndMirrorRange, KeepRangesInsideTheArray)
{
    // ClampRange(front, length, size) gives [min(front, size), min(front + length, size)]: 8 + 5
    // stops at 10, and 12 collapses to {10, 10}.
    EXPECT_EQ(ClampRange(2, 3, 10), (ClipRange{2, 5}));
    EXPECT_EQ(ClampRange(8, 5, 10), (ClipRange{8, 10}));
    EXPECT_EQ(ClampRange(12, 5, 10), (ClipRange{10, 10}));
    // "ri" of 10 frames, front 2, length 3: frames 5, 6 and 7.
    EXPECT_EQ(MirrorRange(2, 3, 10), (ClipRange{5, 8}));
    // Mirroring 8 + 5 over 10 gives an end of 10 - 8 = 2 and a start clamped to 0 instead of 10 -
    // 13.
    EXPECT_EQ(MirrorRange(8, 5, 10), (ClipRange{0, 2}));
}

// Reference search: one upper-case A-Z call per base. An empty or out-of-range piece gives an
// empty range. A piece running past the last call ends at the end of the text, taking the trailing
// lower-case pulses along.
ClipRange NaivePulseRange(const std::string& calls, std::size_t front, std::size_t length)
{
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i] >= 'A' && calls[i] <= 'Z') positions.push_back(i);
    if (length == 0 || front >= positions.size()) return {};
    const std::size_t last = front + length - 1;
    return {positions[front], last < positions.size() ? positions[last] + 1 : calls.size()};
}

TEST(PulseRange, SpansTheCallsOfTheClippedBases)
{
    // In aCgT the calls sit at 1 and 3, so base 1 spans [3, 4) and bases 0-1 span [1, 4). In
    // aCgTa, base 1 onward reaches the text end at 5, not 4.
    EXPECT_EQ(PulseRange("aCgT", 1, 1), (ClipRange{3, 4}));
    EXPECT_EQ(PulseRange("aCgT", 0, 2), (ClipRange{1, 4}));
    EXPECT_EQ(PulseRange("aCgT", 0, 1), (ClipRange{1, 2}));
    EXPECT_EQ(PulseRange("aCgT", 1, 0), (ClipRange{}));
    EXPECT_EQ(PulseRange("aCgT", 2, 1), (ClipRange{}));
    EXPECT_EQ(PulseRange("aCgTa", 1, 5), (ClipRange{3, 5}));
}

TEST(PulseRange, LongTextsMatchACallByCallSearch)
{
    std::mt19937 random{11};
    // The characters just outside A-Z and a-z ('@', '[', '`', '{') and bytes with the high bit set
    // must not be taken as calls.
    const std::string alphabet = "ACGTacgt@[`{\x80\xc1";
    std::string calls(203, 'A');
    for (auto& c : calls) c = alphabet[random() % alphabet.size()];
    // Fronts up to 119 and lengths up to 200 on 203 pulses include pieces that run past the last
    // call.
    for (std::size_t front = 0; front < 120; front += 7)
        for (std::size_t length : {0, 1, 2, 9, 40, 200}) {
            ASSERT_EQ(PulseRange(calls, front, length), NaivePulseRange(calls, front, length))
                << front << " " << length;
            ASSERT_EQ(PulseRangePortable(calls, front, length), NaivePulseRange(calls, front, length))
                << front << " " << length;
        }
}

TEST(PulseRange, ACursorKeptAcrossPiecesFindsWhatAFreshSearchFinds)
{
    std::mt19937 random{13};
    const std::string alphabet = "ACGTacgt";
    std::string calls(900, 'A');
    for (auto& c : calls) c = alphabet[random() % alphabet.size()];
    struct Piece
    {
        std::size_t front;
        std::size_t length;
    };
    // In order (each piece starting behind the last one's end), backwards, overlapping, empty,
    // and reaching past the last call.
    const std::vector<std::vector<Piece>> orders{
        {{0, 40}, {40, 7}, {47, 1}, {48, 200}, {248, 150}},
        {{300, 20}, {200, 50}, {0, 10}, {150, 0}, {160, 1}},
        {{10, 100}, {50, 100}, {50, 100}, {109, 3}, {400, 100}, {20, 5}},
    };
    for (const auto& order : orders) {
        // Each order gets a fresh cursor, which is reused for all its pieces.
        CallCursor cursor;
        for (const auto& [front, length] : order) {
            ASSERT_EQ(PulseRange(calls, front, length, cursor), NaivePulseRange(calls, front, length))
                << front << " " << length;
        }
    }
}

}  // namespace
}  // namespace Veskor::BAM::internal
