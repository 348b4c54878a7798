#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "src/tools/payload/SegmentFlanksCodec.h"

namespace Veskor::Deconcat {
namespace {

using Bytes = std::vector<uint8_t>;
using Pieces = std::vector<FlankPieceFields>;
using nlohmann::json;

const char* const kRead = "m/7/ccs/fwd/10_14";

// The JSON tree of a payload, built member by member with the JSON library: what split's payload
// is the MessagePack encoding of, and what undo once decoded it into.
json PieceJson(const FlankPieceFields& piece)
{
    json object = json::object();
    object["label"] = piece.label;
    if (piece.bases && !piece.bases->empty()) object["seq"] = *piece.bases;
    if (piece.qualities && !piece.qualities->empty()) object["qual"] = *piece.qualities;
    if (piece.queryStart) object["qs"] = *piece.queryStart;
    if (piece.queryEnd) object["qe"] = *piece.queryEnd;
    for (std::size_t i = 0; i < kFlankTextTagCount; ++i) {
        if (piece.texts[i] && !piece.texts[i]->empty()) object[std::string{kFlankTextTags[i]}] = *piece.texts[i];
    }
    for (std::size_t i = 0; i < kFlankArrayTagCount; ++i) {
        if (piece.arrays[i] && !piece.arrays[i]->empty()) object[std::string{kFlankArrayTags[i]}] = *piece.arrays[i];
    }
    return object;
}

json SideJson(const Pieces& pieces)
{
    json side;  // null without pieces
    for (const FlankPieceFields& piece : pieces) side.push_back(PieceJson(piece));
    return side;
}

FlankPieceFields Piece(std::string_view label, int32_t start, int32_t end)
{
    FlankPieceFields piece;
    piece.label = label;
    piece.queryStart = start;
    piece.queryEnd = end;
    return piece;
}

std::vector<int32_t> Numbers(std::size_t count, int32_t first, int32_t step)
{
    std::vector<int32_t> values;
    for (std::size_t i = 0; i < count; ++i) values.push_back(first + static_cast<int32_t>(i) * step);
    return values;
}

// Pieces in every form the encoding takes: integers of each width and sign, texts and arrays past
// 31, 255, 15 and 65535 entries, all 19 keys (a map 16), sides past 15 pieces, nil sides.
struct RoundTrip
{
    std::string name;
    Pieces left;
    Pieces right;
};

std::vector<RoundTrip> RoundTrips(const std::vector<std::string>& texts)
{
    FlankPieceFields every = Piece("RANDOM", -5, 2147483647);
    every.bases = texts[0];
    every.qualities = texts[1];
    for (std::size_t i = 0; i < kFlankTextTagCount; ++i) every.texts[i] = texts[2 + i % 3];
    every.arrays[0] = std::vector<int32_t>{-1, -32, -33, -128, -129, -32768, -32769, INT32_MIN,
                                           0,  127, 128, 255,  256,  65535,  65536,  INT32_MAX};
    for (std::size_t i = 1; i < kFlankArrayTagCount; ++i) every.arrays[i] = Numbers(17 + i, -300, 97);

    FlankPieceFields bare = Piece("0", 0, 0);
    FlankPieceFields noRange;
    noRange.label = "12";
    noRange.bases = "ACGT";
    FlankPieceFields longPiece = Piece("3", 100, 70100);
    longPiece.bases = texts[5];
    longPiece.arrays[1] = Numbers(70000, 0, 1);

    Pieces many;
    for (int32_t i = 0; i < 17; ++i) many.push_back(Piece(i % 2 == 0 ? "0" : "RANDOM", 2 * i, 2 * i + 2));
    return {
        {"no pieces", {}, {}},
        {"bare pieces", {bare}, {bare, bare}},
        {"every key and form", {every, bare}, {noRange}},
        {"past 65535", {}, {longPiece}},
        {"sixteen pieces and more", many, {}},
    };
}

std::vector<std::string> Texts()
{
    return {std::string(40, 'A'),  std::string(40, '#'),    "C+m,0;",
            std::string(300, 'T'), std::string(70000, 'g'), std::string(70000, 'C')};
}

// Encoding gives the bytes of the JSON tree; decoding them gives the pieces back, and what the JSON
// library decodes from the same bytes.
TEST(SegmentFlanksCodec, PiecesRoundTripThroughTheBytesOfTheirJsonTree)
{
    const std::vector<std::string> texts = Texts();
    for (const RoundTrip& c : RoundTrips(texts)) {
        SCOPED_TRACE(c.name);
        const json tree = json{{"left", SideJson(c.left)}, {"right", SideJson(c.right)}};
        const Bytes bytes = EncodeSegmentFlanks(c.left, c.right);
        EXPECT_EQ(bytes, json::to_msgpack(tree));

        const SegmentFlanks decoded = DecodeSegmentFlanks(bytes, kRead);
        EXPECT_EQ(decoded.left, c.left);
        EXPECT_EQ(decoded.right, c.right);
        EXPECT_EQ((json{{"left", SideJson(decoded.left)}, {"right", SideJson(decoded.right)}}),
                  json::from_msgpack(bytes));
    }
}

// The bytes of a segment with one RANDOM piece on the left, written out by hand.
TEST(SegmentFlanksCodec, DecodesAHandWrittenPayload)
{
    Bytes bytes{0x82, 0xa4, 'l', 'e', 'f', 't', 0x91, 0x85, 0xa5, 'l', 'a',  'b',  'e', 'l',
                0xa6, 'R',  'A', 'N', 'D', 'O', 'M',  0xa2, 'q',  'e', 0x04, 0xa2, 'q', 's',
                0x00, 0xa4, 'q', 'u', 'a', 'l', 0xa4, 'A',  'B',  'C', 'D',  0xa3, 's', 'e',
                'q',  0xa4, 'A', 'C', 'G', 'T', 0xa5, 'r',  'i',  'g', 'h',  't',  0xc0};
    FlankPieceFields expected = Piece("RANDOM", 0, 4);
    expected.bases = "ACGT";
    expected.qualities = "ABCD";
    EXPECT_EQ(EncodeSegmentFlanks(Pieces{expected}, {}), bytes);
    const SegmentFlanks decoded = DecodeSegmentFlanks(bytes, kRead);
    ASSERT_EQ(decoded.left.size(), 1U);
    EXPECT_EQ(decoded.left[0], expected);
    EXPECT_TRUE(decoded.right.empty());
}

// Payloads that split does not write but that are sound JSON trees of a payload: read as the JSON
// tree said, members of other names passed over.
TEST(SegmentFlanksCodec, ReadsOtherFormsOfSoundPayloads)
{
    FlankPieceFields ip = Piece("0", 1, 2);
    ip.arrays[FlankTagIndex(kFlankArrayTags, "ip")] = std::vector<int32_t>{300, -1, 5};
    ip.texts[FlankTagIndex(kFlankTextTags, "dq")] = "";
    FlankPieceFields unlabelled = Piece("", 3, 4);
    const std::vector<std::tuple<std::string, json, Pieces, Pieces>> cases{
        {"null", json(nullptr), {}, {}},
        {"no sides", json::object(), {}, {}},
        {"empty sides", json{{"left", json::array()}, {"right", nullptr}}, {}, {}},
        {"other members, wide integers, an empty text",
         json{{"x", {{{"y", {1, 2, {3}}}}}},
              {"right",
               {{{"label", "0"},
                 {"qs", 1},
                 {"qe", 2},
                 {"ip", {300LL + (1LL << 32), 18446744073709551615ULL, 5}},
                 {"dq", ""},
                 {"MM", "C+m;"},
                 {"ML", {1.5}}}}}},
         {},
         {ip}},
        {"a label that is no text", json{{"left", {{{"label", 7}, {"qs", 3}, {"qe", 4}}}}}, {unlabelled}, {}},
    };
    for (const auto& [name, tree, left, right] : cases) {
        const Bytes bytes = json::to_msgpack(tree);
        const SegmentFlanks decoded = DecodeSegmentFlanks(bytes, kRead);
        EXPECT_EQ(decoded.left, left) << name;
        EXPECT_EQ(decoded.right, right) << name;
    }
    // Duplicate keys, which no JSON tree has: the last one counts, as it did in the tree.
    Bytes twice{0x82, 0xa4, 'l', 'e', 'f', 't',  0x91, 0x82, 0xa2, 'q', 's',  0x01, 0xa2, 'q', 'e', 0x02,
                0xa4, 'l',  'e', 'f', 't', 0x91, 0x82, 0xa2, 'q',  's', 0x03, 0xa2, 'q',  'e', 0x04};
    EXPECT_EQ(DecodeSegmentFlanks(twice, kRead).left, Pieces{unlabelled});
}

TEST(SegmentFlanksCodec, BadPayloadsAreErrorsNamingTheRead)
{
    const std::string decode = "could not decode segment read's supplemental tag (ds)\n  reason: ";
    const std::string malformed = "malformed flank piece in segment read's supplemental tag (ds): ";
    const auto piece = [](const json& object) { return json::to_msgpack(json{{"left", {object}}}); };
    Bytes deep{0x81, 0xa1, 'x'};
    deep.insert(deep.end(), 1'000'000, 0x91);  // arrays of one array, a million levels deep
    deep.push_back(0xc0);
    const std::vector<std::pair<Bytes, std::string>> cases{
        {{}, decode + "unexpected end of input at byte 1"},
        {{0xc0, 0xc0}, decode + "expected end of input at byte 2"},
        {{0x91, 0x01}, "segment read's supplemental tag (ds) holds JSON of type array, not a flank payload"},
        {{0x81, 0xa4, 'l', 'e', 'f', 't', 0x92, 0x80}, decode + "unexpected end of input at byte 9"},
        {{0x81, 0x01, 0xc0}, decode + "a map key is not a text at byte 2"},
        {{0x81, 0xc1}, decode + "unused type byte 0xc1 at byte 2"},
        {deep, decode + "nested too deep at byte 11"},
        {json::to_msgpack(json{{"right", "ACGT"}}),
         "segment read's supplemental tag (ds) holds \"right\" as JSON of type string, not a list of pieces"},
        {json::to_msgpack(json{{"left", {1}}}), malformed + "a piece is a number, not an object"},
        {piece({{"qs", "0"}}), malformed + "\"qs\" is not an integer"},
        {piece({{"qe", 4294967296}}), malformed + "\"qe\" is out of range"},
        {piece({{"qe", 2147483648}}), malformed + "\"qe\" is out of range"},
        {piece({{"qs", -2147483649LL}}), malformed + "\"qs\" is out of range"},
        {piece({{"qs", 1.0}}), malformed + "\"qs\" is not an integer"},
        {piece({{"seq", 5}}), malformed + "\"seq\" is not a string"},
        {piece({{"qual", nullptr}}), malformed + "\"qual\" is not a string"},
        {piece({{"dq", {1, 2}}}), malformed + "\"dq\" is not a string"},
        {piece({{"ip", "12"}}), malformed + "\"ip\" is not an array"},
        {piece({{"ip", {1, "2"}}}), malformed + "\"ip\" holds a value that is not an integer"},
        {piece({{"Ml", {true}}}), malformed + "\"Ml\" holds a value that is not an integer"},
        // An array of two integers {"left": [{"ip": [1, ...]}]} whose second is unused, missing or cut.
        {{0x81, 0xa4, 'l', 'e', 'f', 't', 0x91, 0x81, 0xa2, 'i', 'p', 0x92, 0x01, 0xc1},
         decode + "unused type byte 0xc1 at byte 14"},
        {{0x81, 0xa4, 'l', 'e', 'f', 't', 0x91, 0x81, 0xa2, 'i', 'p', 0x92, 0x01},
         decode + "unexpected end of input at byte 14"},
        {{0x81, 0xa4, 'l', 'e', 'f', 't', 0x91, 0x81, 0xa2, 'i', 'p', 0x92, 0x01, 0xcd, 0x01},
         decode + "unexpected end of input at byte 16"},
    };
    for (const auto& [bytes, problem] : cases) {
        try {
            (void)DecodeSegmentFlanks(bytes, kRead);
            ADD_FAILURE() << "no error for " << problem;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string{e.what()}, "[vkbam] BAM record ERROR: " + problem + "\n  read: " + kRead);
        }
    }
}

// Whatever the bytes, decoding ends in pieces or in an error: every cut of a payload is an error,
// and every byte changed to each of a few values decodes or fails cleanly.
TEST(SegmentFlanksCodec, CutOrDamagedPayloadsNeverReadPastTheirBytes)
{
    // Every key, texts past 31 bytes, integers of several widths, and a nil side.
    const std::vector<std::string> texts{
        std::string(40, 'A'), std::string(40, '#'), "C+m,0;", "ACGTACGTAC", "TTTT", "GG"};
    const RoundTrip every = RoundTrips(texts)[2];
    const Bytes whole = EncodeSegmentFlanks(every.left, {});
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THROW((void)DecodeSegmentFlanks(cut, kRead), std::runtime_error) << size;
    }
    std::size_t decoded = 0;
    for (std::size_t at = 0; at < whole.size(); ++at) {
        for (const uint8_t value : {0x00, 0x7f, 0xc0, 0xc1, 0xdb, 0xdd, 0xdf, 0xff}) {
            Bytes damaged = whole;
            damaged[at] = value;
            try {
                const SegmentFlanks payload = DecodeSegmentFlanks(damaged, kRead);
                for (const FlankPieceFields& piece : payload.left) decoded += piece.bases.value_or("").size();
            } catch (const std::runtime_error&) {
            }
        }
    }
    EXPECT_GT(decoded, 0U);
}

}  // namespace
}  // namespace Veskor::Deconcat
