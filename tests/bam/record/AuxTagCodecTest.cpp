/*
 * Checks AuxTagCodec: the type letter and bytes each value kind encodes to, which ASCII-marked
 * values are refused, decoding of hand-built aux blocks, name order and repeats, the message for
 * each kind of malformed block, and the array reader's offset. A random test also compares Decode
 * with RawBamRecord's tag index on the same bytes. Each aux field is laid out as a two-character
 * name, a type letter, then the value. The small helpers below build those fields from literal
 * pieces.
 */
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/record/AuxTagCodec.h"
#include "bam/record/RawBamRecord.h"
#include "tests/bam/record/RecordTestSupport.h"

namespace Veskor::BAM {
namespace {

using test::ExpectError;
using Bytes = std::vector<uint8_t>;

// No terminator is added, so text values that need one append an explicit {0}.
Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// memcpy copies the host's byte order, so these counts come out little-endian only on a
// little-endian host, which the expected bytes assume.
Bytes LittleEndian32(int32_t value)
{
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// Parts are appended in order, so a field can be written as name, letter, count, payload.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Takes the value by copy and returns it modified, so it can wrap temporaries inside the case
// lists.
AuxTagValue WithModifier(AuxTagValue value, AuxTagModifier modifier)
{
    value.SetModifier(modifier);
    return value;
}

// Scalars come out little-endian: uint16 0x1234 gives 34 12, and float 1.0 (0x3F800000) gives 00
// 00 80 3F. An array is its subtype letter, a four-byte count, then its elements. The empty uint16
// array is therefore just 'S' and a zero count.
TEST(AuxTagCodec, TypeLettersAndValueBytesOfEveryKind)
{
    struct Case
    {
        AuxTagValue value;
        char letter;
        Bytes bytes;
    };
    const std::vector<Case> cases{
        {int8_t{-2}, 'c', {0xFE}},
        {uint8_t{200}, 'C', {200}},
        {int16_t{-2}, 's', {0xFE, 0xFF}},
        {uint16_t{0x1234}, 'S', {0x34, 0x12}},
        {int32_t{-2}, 'i', {0xFE, 0xFF, 0xFF, 0xFF}},
        {uint32_t{5}, 'I', {5, 0, 0, 0}},
        {1.0f, 'f', {0, 0, 0x80, 0x3F}},
        {"ab", 'Z', {'a', 'b', 0}},
        {WithModifier("1F", AuxTagModifier::HEX_STRING), 'H', {'1', 'F', 0}},
        {WithModifier(uint8_t{65}, AuxTagModifier::ASCII_CHAR), 'A', {65}},
        {std::vector<int8_t>{-1}, 'B', Concat({{'c'}, LittleEndian32(1), {0xFF}})},
        {std::vector<uint8_t>{1, 2}, 'B', Concat({{'C'}, LittleEndian32(2), {1, 2}})},
        {std::vector<int16_t>{-1}, 'B', Concat({{'s'}, LittleEndian32(1), {0xFF, 0xFF}})},
        {std::vector<uint16_t>{}, 'B', Concat({{'S'}, LittleEndian32(0)})},
        {std::vector<int32_t>{1}, 'B', Concat({{'i'}, LittleEndian32(1), LittleEndian32(1)})},
        {std::vector<uint32_t>{2}, 'B', Concat({{'I'}, LittleEndian32(1), LittleEndian32(2)})},
        {std::vector<float>{1.0f}, 'B', Concat({{'f'}, LittleEndian32(1), {0, 0, 0x80, 0x3F}})},
    };
    for (const auto& c : cases) {
        // The variant index tells which case failed.
        SCOPED_TRACE(c.value.Index());
        EXPECT_EQ(AuxTagCodec::TypeLetter(c.value, AuxTagModifier::NONE), c.letter);
        EXPECT_EQ(AuxTagCodec::Encode(c.value, AuxTagModifier::NONE), c.bytes);
    }
    // The extra modifier acts like the value's own.
    EXPECT_EQ(AuxTagCodec::TypeLetter(uint8_t{65}, AuxTagModifier::ASCII_CHAR), 'A');
    // Without any modifier, the same byte is an unsigned char, 'C'.
    EXPECT_EQ(AuxTagCodec::TypeLetter(uint8_t{65}, AuxTagModifier::NONE), 'C');
    EXPECT_EQ(AuxTagCodec::TypeLetter("1F", AuxTagModifier::HEX_STRING), 'H');
}

TEST(AuxTagCodec, RefusedValues)
{
    const auto ascii = [](AuxTagValue v) { return WithModifier(std::move(v), AuxTagModifier::ASCII_CHAR); };
    // Encode refuses an ASCII value outside one byte's range, here 300 above it and -1 below it.
    ExpectError([&] { AuxTagCodec::Encode(ascii(int16_t{300}), AuxTagModifier::NONE); },
                "[vkbam] tag ERROR: char is outside valid ASCII range");
    ExpectError([&] { AuxTagCodec::Encode(ascii(int8_t{-1}), AuxTagModifier::NONE); },
                "[vkbam] tag ERROR: char is outside valid ASCII range");
    ExpectError([&] { AuxTagCodec::Encode(ascii(1.5f), AuxTagModifier::NONE); },
                "[vkbam] tag ERROR: cannot convert float to ASCII");
    // TypeLetter is stricter than Encode: it refuses -3 and also 127.
    ExpectError([&] { AuxTagCodec::TypeLetter(ascii(int8_t{-3}), AuxTagModifier::NONE); },
                "[vkbam] BAM tag format ERROR: invalid integer value for ASCII char, value: -3");
    ExpectError([&] { AuxTagCodec::TypeLetter(ascii(uint8_t{127}), AuxTagModifier::NONE); },
                "[vkbam] BAM tag format ERROR: invalid integer value for ASCII char, value: 127");
    ExpectError([&] { AuxTagCodec::TypeLetter(ascii("x"), AuxTagModifier::NONE); },
                "[vkbam] BAM tag format ERROR: tag-type not convertible to ASCII, tag-type: 8");
    // A default-constructed value, index 0, is refused by both TypeLetter and Encode.
    ExpectError([&] { AuxTagCodec::TypeLetter(AuxTagValue{}, AuxTagModifier::NONE); },
                "[vkbam] BAM tag format ERROR: unsupported tag-type encountered: 0");
    ExpectError([&] { AuxTagCodec::Encode(AuxTagValue{}, AuxTagModifier::NONE); },
                "[vkbam] BAM tag format ERROR: unsupported tag-type encountered: 0");
    // 127 passes the encoding but not the type letter.
    EXPECT_EQ(AuxTagCodec::Encode(ascii(uint8_t{127}), AuxTagModifier::NONE), Bytes{127});

    // out starts with one byte. It is unchanged after the throw, so a refused value appends
    // nothing.
    Bytes out{9};
    EXPECT_THROW(AuxTagCodec::EncodeInto(ascii(int32_t{1000}), AuxTagModifier::NONE, out), std::runtime_error);
    EXPECT_EQ(out, Bytes{9});
}

TEST(AuxTagCodec, DecodesEveryTypeLetter)
{
    // Twelve fields. For example, "aAa" then 66 is name "aA", letter 'A', byte 66, and "bbBS" is
    // name "bb", a uint16 array with count 2 and elements 1, 2.
    const Bytes block = Concat({ToBytes("aAa"),   {66},
                                ToBytes("xAA"),   {67},
                                ToBytes("c1c"),   {0xFF},
                                ToBytes("C1C"),   {7},
                                ToBytes("s1s"),   {0xFE, 0xFF},
                                ToBytes("S1S"),   {1, 1},
                                ToBytes("i1i"),   LittleEndian32(-9),
                                ToBytes("I1I"),   LittleEndian32(9),
                                ToBytes("f1f"),   {0, 0, 0x80, 0x3F},
                                ToBytes("zZZhi"), {0},
                                ToBytes("hHHAB"), {0},
                                ToBytes("bbBS"),  LittleEndian32(2),
                                {1, 0, 2, 0}});
    const auto tags = AuxTagCodec::Decode(block);
    ASSERT_EQ(tags.size(), 12u);
    AuxTagValue asciiB{uint8_t{66}};
    asciiB.SetModifier(AuxTagModifier::ASCII_CHAR);
    EXPECT_EQ(tags.at("aA"), asciiB);
    EXPECT_EQ(tags.at("xA").Modifier(), AuxTagModifier::ASCII_CHAR);
    EXPECT_EQ(tags.at("c1"), AuxTagValue{int8_t{-1}});
    EXPECT_EQ(tags.at("C1"), AuxTagValue{uint8_t{7}});
    EXPECT_EQ(tags.at("s1"), AuxTagValue{int16_t{-2}});
    // Bytes 01 01 read little-endian: 1 + 256 = 257.
    EXPECT_EQ(tags.at("S1"), AuxTagValue{uint16_t{257}});
    EXPECT_EQ(tags.at("i1"), AuxTagValue{int32_t{-9}});
    EXPECT_EQ(tags.at("I1"), AuxTagValue{uint32_t{9}});
    EXPECT_EQ(tags.at("f1"), AuxTagValue{1.0f});
    EXPECT_EQ(tags.at("zZ"), AuxTagValue{"hi"});
    EXPECT_EQ(tags.at("hH").Modifier(), AuxTagModifier::HEX_STRING);
    EXPECT_EQ(tags.at("hH").ToString(), "AB");
    EXPECT_EQ(tags.at("bb"), AuxTagValue(std::vector<uint16_t>{1, 2}));

    // The same value read at its type letter.
    EXPECT_EQ(AuxTagCodec::DecodeValue(block, 2), asciiB);
}

// Decode yields names in sorted order (RG, qs, zm), not the block's order (zm, RG, qs).
// EncodeBlock writes them in that sorted order.
TEST(AuxTagCodec, BlockOrderAndRepeatedNames)
{
    const Bytes block =
        Concat({ToBytes("zmi"), LittleEndian32(5), ToBytes("RGZx"), {0}, ToBytes("qsi"), LittleEndian32(1)});
    const auto tags = AuxTagCodec::Decode(block);
    std::vector<std::string> names;
    for (const auto& [name, value] : tags) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"RG", "qs", "zm"}));
    const Bytes reordered =
        Concat({ToBytes("RGZx"), {0}, ToBytes("qsi"), LittleEndian32(1), ToBytes("zmi"), LittleEndian32(5)});
    EXPECT_EQ(AuxTagCodec::EncodeBlock(tags), reordered);

    const Bytes twice = Concat({ToBytes("xxC"), {1}, ToBytes("xxC"), {2}});
    // When a name repeats, the later field's value wins.
    EXPECT_EQ(AuxTagCodec::Decode(twice).at("xx"), AuxTagValue{uint8_t{2}});
    EXPECT_TRUE(AuxTagCodec::Decode(Bytes{}).empty());
}

TEST(AuxTagCodec, EncodeBlockSkipsEmptyValuesAndChecksNames)
{
    AuxTagMap tags{{"aa", AuxTagValue{}}, {"bb", AuxTagValue{uint8_t{1}}}};
    // The empty value under "aa" writes nothing, and "bb" still encodes.
    EXPECT_EQ(AuxTagCodec::EncodeBlock(tags), Concat({ToBytes("bbC"), {1}}));

    // EncodeBlock writes an ASCII-marked int32 127 as letter 'A' with one byte. TypeLetter refuses
    // 127 for an ASCII-marked uint8.
    AuxTagValue ascii{int32_t{127}};
    ascii.SetModifier(AuxTagModifier::ASCII_CHAR);
    EXPECT_EQ(AuxTagCodec::EncodeBlock({{"cc", ascii}}), Concat({ToBytes("ccA"), {127}}));

    // The name check comes before the skip: a three-character name fails even though its value is
    // empty and would write nothing.
    ExpectError(
        [] {
            AuxTagCodec::EncodeBlock({{"abc", AuxTagValue{}}});
        },
        "[vkbam] BAM tag format ERROR: tag name (abc) must have 2 characters only");
}

TEST(AuxTagCodec, MalformedBlocksAreErrorsNotOverreads)
{
    struct Case
    {
        const char* label;
        Bytes block;
        std::string message;
    };
    const std::string prefix = "[vkbam] BAM tag format ERROR: ";
    // A printable bad letter is named as a character, an unprintable one in hex (0x1f). Counts are
    // checked against the remaining bytes: three uint16 elements need 6 bytes and only 2 follow.
    // 0x7FFFFFFF four-byte elements are likewise refused as running past.
    const std::vector<Case> cases{
        {"unknown letter", Concat({ToBytes("xxd"), LittleEndian32(0)}), prefix + "unsupported tag-type encountered: d"},
        {"unknown subtype", Concat({ToBytes("xxBq"), LittleEndian32(0)}),
         prefix + "unsupported array-tag-type encountered: q"},
        {"unprintable letter", Concat({ToBytes("xx"), {0x1F}, LittleEndian32(0)}),
         prefix + "unsupported tag-type encountered: 0x1f"},
        {"negative count", Concat({ToBytes("xxBC"), LittleEndian32(-1)}),
         prefix + "tag 'xx' holds a negative array count: -1"},
        {"overlong count", Concat({ToBytes("xxBS"), LittleEndian32(3), {1, 0}}),
         prefix + "tag 'xx' holds an array count that runs past the end of the aux block: 3"},
        {"huge count", Concat({ToBytes("xxBI"), LittleEndian32(0x7FFFFFFF)}),
         prefix + "tag 'xx' holds an array count that runs past the end of the aux block: 2147483647"},
        {"array header cut", Concat({ToBytes("xxBC"), {1, 0}}), prefix + "tag 'xx' runs past the end of the aux block"},
        {"unterminated text", ToBytes("xxZabc"), prefix + "tag 'xx' holds an unterminated text"},
        {"scalar cut", Concat({ToBytes("xxi"), {1, 2}}), prefix + "tag 'xx' runs past the end of the aux block"},
        {"name only", ToBytes("xx"), prefix + "truncated tag at the end of the aux block"},
        {"good then cut", Concat({ToBytes("aaC"), {1}, ToBytes("b")}),
         prefix + "truncated tag at the end of the aux block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectError([&] { AuxTagCodec::Decode(c.block); }, c.message);
    }
    // DecodeValue starts at the type letter, offset 2, and "ab" has no terminating zero.
    ExpectError([] { AuxTagCodec::DecodeValue(ToBytes("xxZab"), 2); }, prefix + "tag 'xx' holds an unterminated text");
    // Offset 5 lies past the end of a 3-byte block.
    ExpectError([] { AuxTagCodec::DecodeValue(ToBytes("xxC"), 5); },
                prefix + "tag value offset lies outside the aux block");
}

// Blocks of random fields built from the letters the decoders know: each decodes whole or fails
// with a runtime error, and agrees with the record's index scan. Under the sanitizer build an
// overread of the exact-size buffers would stop the test.
TEST(AuxTagCodec, RandomBlocksDecodeOrFailCleanly)
{
    // A fixed seed keeps every round reproducible.
    std::mt19937 random{2024};
    // 'd' among the letters and 'x' among the subtypes are unknown, so some fields fail on
    // purpose.
    const std::string letters = "AacCsSiIfZHBd";
    const std::string subtypes = "cCsSiIfx";
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes block;
        const int fields = static_cast<int>(random() % 4);
        for (int f = 0; f < fields; ++f) {
            block.push_back('t');
            block.push_back(static_cast<uint8_t>('0' + f));
            const char letter = letters[random() % letters.size()];
            block.push_back(static_cast<uint8_t>(letter));
            if (letter == 'B') {
                block.push_back(static_cast<uint8_t>(subtypes[random() % subtypes.size()]));
                // Counts run from -1 to 4, so negative counts turn up.
                const auto count = static_cast<int32_t>(random() % 6) - 1;
                // About one field in fifty gets a count of 0x40000000, far larger than any block
                // here.
                const auto countBytes = LittleEndian32(random() % 50 == 0 ? 0x40000000 : count);
                block.insert(block.end(), countBytes.begin(), countBytes.end());
            }
            // Zero to eight payload bytes, about a third of them zeros, so text fields are
            // sometimes terminated and sometimes not.
            const std::size_t payload = random() % 9;
            for (std::size_t i = 0; i < payload; ++i)
                block.push_back(static_cast<uint8_t>(random() % 3 == 0 ? 0 : 'x'));
        }
        // One block in four is cut to a random shorter length, 0 up to size - 1, which can split a
        // name, letter or count.
        if (!block.empty() && random() % 4 == 0) block.resize(random() % block.size());

        bool codecAccepted = true;
        try {
            AuxTagCodec::Decode(block);
            ++decoded;
        } catch (const std::runtime_error&) {
            codecAccepted = false;
        }
        RawBamRecord record;
        bam1_t* raw = record.HtslibRecord();
        // bam_set1 reserves block.size() aux bytes after the record's fixed fields. The block is
        // then copied at data + l_data and l_data is grown by hand, so the record holds exactly
        // these bytes.
        ASSERT_GE(
            bam_set1(raw, 1, "r", BAM_FUNMAP, -1, -1, 255, 0, nullptr, -1, -1, 0, 0, nullptr, nullptr, block.size()),
            0);
        // The copy is skipped for an empty block, whose data() may be null.
        if (!block.empty()) std::memcpy(raw->data + raw->l_data, block.data(), block.size());
        raw->l_data += static_cast<int>(block.size());
        bool indexAccepted = true;
        try {
            record.RebuildTagIndex();
        } catch (const std::runtime_error&) {
            indexAccepted = false;
        }
        // The codec and the record's index must accept and refuse the same blocks.
        EXPECT_EQ(codecAccepted, indexAccepted) << "round " << round;
    }
    // Requires enough accepted blocks that agreement on success is actually exercised.
    EXPECT_GT(decoded, 100);
}

TEST(AuxTagCodec, ArrayReaderLeavesTheOffsetBehindTheElements)
{
    // 's' at byte 0, the count 2 at bytes 1 to 4, elements at 5 to 8, and an unrelated 42 at byte
    // 9.
    const Bytes block = Concat({{'s'}, LittleEndian32(2), {1, 0, 0xFF, 0xFF}, {42}});
    // The offset points at the count, not at the subtype letter.
    std::size_t offset = 1;
    EXPECT_EQ(AuxTagCodec::ReadArray<int16_t>(block, offset), (std::vector<int16_t>{1, -1}));
    // 1 + 4 count bytes + 2 elements of 2 bytes = 9, which leaves the 42 unread.
    EXPECT_EQ(offset, 9u);
    // The count is read from bytes 6 to 9, a value far larger than the bytes that remain.
    std::size_t tooFar = 6;
    EXPECT_THROW(AuxTagCodec::ReadArray<int16_t>(block, tooFar), std::runtime_error);
}

}  // namespace
}  // namespace Veskor::BAM
