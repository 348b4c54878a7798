#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/data/MessagePack.h"

namespace Veskor::Data {
namespace {

using Bytes = std::vector<uint8_t>;
using nlohmann::json;

const std::vector<int64_t> kIntegerEdges{0,
                                         1,
                                         127,
                                         128,
                                         255,
                                         256,
                                         65535,
                                         65536,
                                         4294967295LL,
                                         4294967296LL,
                                         std::numeric_limits<int64_t>::max(),
                                         -1,
                                         -32,
                                         -33,
                                         -128,
                                         -129,
                                         -32768,
                                         -32769,
                                         std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::min() - 1LL,
                                         std::numeric_limits<int64_t>::min()};

// The writer's forms are those of the JSON library's encoder, which the payload's bytes are held to.
TEST(MessagePackWriter, WritesTheFormsTheJsonEncoderWrites)
{
    for (const int64_t value : kIntegerEdges) {
        Bytes bytes;
        MessagePackWriter{bytes}.Integer(value);
        EXPECT_EQ(bytes, json::to_msgpack(json(value))) << value;
    }
    for (const std::size_t size : {0, 31, 32, 255, 256, 65535, 65536}) {
        const std::string text(size, 'x');
        Bytes bytes;
        MessagePackWriter{bytes}.Text(text);
        EXPECT_EQ(bytes, json::to_msgpack(json(text))) << size;

        // Headers: the tree's encoding starts with them, its elements follow.
        const Bytes array = json::to_msgpack(json(std::vector<int>(size, 0)));
        Bytes header;
        MessagePackWriter{header}.ArrayHeader(size);
        EXPECT_EQ(header, Bytes(array.begin(), array.begin() + static_cast<std::ptrdiff_t>(header.size()))) << size;
        EXPECT_EQ(array.size(), header.size() + size) << size;
    }
    json object = json::object();
    for (int i = 0; i < 16; ++i) object[std::to_string(100 + i)] = nullptr;
    const Bytes encoded = json::to_msgpack(object);
    Bytes map;
    MessagePackWriter{map}.MapHeader(16);
    EXPECT_EQ(map, Bytes(encoded.begin(), encoded.begin() + 3));
}

TEST(MessagePackReader, ReadsBackWhatTheWriterWrites)
{
    Bytes bytes;
    MessagePackWriter writer{bytes};
    for (const int64_t value : kIntegerEdges) writer.Integer(value);
    writer.Text(std::string(300, 'y'));
    writer.ArrayHeader(70000);
    writer.MapHeader(20);
    writer.Nil();

    MessagePackReader reader{bytes};
    for (const int64_t value : kIntegerEdges) {
        ASSERT_EQ(reader.Peek(), MessagePackKind::INTEGER) << value;
        const MessagePackInteger integer = reader.Integer();
        EXPECT_EQ(integer.negative, value < 0) << value;
        EXPECT_EQ(static_cast<int64_t>(integer.bits), value) << value;
        const bool fits = value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
        EXPECT_EQ(integer.FitsInt32(), fits) << value;
        EXPECT_EQ(integer.LowBits32(), static_cast<int32_t>(value)) << value;
    }
    EXPECT_EQ(reader.Text(), std::string(300, 'y'));
    EXPECT_EQ(reader.ArrayHeader(), 70000U);
    EXPECT_EQ(reader.MapHeader(), 20U);
    EXPECT_EQ(reader.Peek(), MessagePackKind::NIL);
    reader.Nil();
    EXPECT_TRUE(reader.AtEnd());

    // The largest unsigned value, which no signed 64-bit number holds.
    const Bytes largestBytes{0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    MessagePackReader largest{largestBytes};
    const MessagePackInteger integer = largest.Integer();
    EXPECT_FALSE(integer.negative);
    EXPECT_EQ(integer.bits, std::numeric_limits<uint64_t>::max());
    EXPECT_FALSE(integer.FitsInt32());
    // Signed forms of non-negative values, which the JSON encoder never writes.
    const Bytes signedBytes{0xd1, 0x01, 0x00};
    MessagePackReader signedForm{signedBytes};
    EXPECT_EQ(signedForm.Integer().LowBits32(), 256);
}

// The run of integers a payload's arrays hold reads as Integer reads each one, signed forms of
// every width included, and stops where a value is no integer or the bytes end.
TEST(MessagePackReader, ReadsRunsOfIntegersAsIntegerDoes)
{
    Bytes bytes;
    MessagePackWriter writer{bytes};
    for (const int64_t value : kIntegerEdges) writer.Integer(value);
    const Bytes signedForms{0xd0, 0x05, 0xd0, 0xfb, 0xd1, 0x01, 0x00, 0xd1, 0xff, 0x00, 0xd2, 0x80, 0x00,
                            0x00, 0x00, 0xd3, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0xcc, 0xff};
    bytes.insert(bytes.end(), signedForms.begin(), signedForms.end());
    std::vector<int32_t> expected;
    for (MessagePackReader one{bytes}; !one.AtEnd();) expected.push_back(one.Integer().LowBits32());
    ASSERT_EQ(expected.size(), kIntegerEdges.size() + 7);

    for (const std::size_t count : {std::size_t{0}, std::size_t{3}, expected.size(), expected.size() + 5}) {
        MessagePackReader reader{bytes};
        std::vector<int32_t> values{42};
        const std::size_t read = reader.IntegersLow32(count, values);
        const std::size_t wanted = std::min(count, expected.size());
        EXPECT_EQ(read, wanted) << count;
        std::vector<int32_t> want{42};
        want.insert(want.end(), expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(wanted));
        EXPECT_EQ(values, want) << count;
        EXPECT_EQ(reader.AtEnd(), wanted == expected.size()) << count;
    }

    // A value of another kind stays unread for the caller to name.
    const Bytes mixed{0x01, 0xcd, 0x01, 0x00, 0xa1, 'x', 0x02};
    MessagePackReader reader{mixed};
    std::vector<int32_t> values;
    EXPECT_EQ(reader.IntegersLow32(3, values), 2U);
    EXPECT_EQ(values, (std::vector<int32_t>{1, 256}));
    EXPECT_EQ(reader.Peek(), MessagePackKind::TEXT);
    EXPECT_EQ(reader.Position(), 4U);

    // An integer cut short is an error at the end of the bytes, as Integer gives it.
    for (const Bytes& cut :
         {Bytes{0x01, 0xcd, 0x01}, Bytes{0xd3, 0, 0, 0, 0, 0, 0, 0}, Bytes{0xce}, Bytes{0x05, 0x7f, 0xcc}}) {
        std::string fromInteger;
        try {
            MessagePackReader one{cut};
            while (!one.AtEnd()) (void)one.Integer();
        } catch (const MessagePackError& e) {
            fromInteger = e.what();
        }
        try {
            std::vector<int32_t> ignored;
            MessagePackReader{cut}.IntegersLow32(4, ignored);
            ADD_FAILURE() << "no error";
        } catch (const MessagePackError& e) {
            EXPECT_EQ(std::string{e.what()}, fromInteger);
            EXPECT_EQ(fromInteger, "unexpected end of input at byte " + std::to_string(cut.size() + 1));
        }
    }
}

// Kinetics codes are small integers and 8-bit ones mixed at random, read without a branch on
// which each is: long runs of both, broken by every other form, read as Integer reads them.
TEST(MessagePackReader, ReadsMixedSmallAndByteIntegersAsIntegerDoes)
{
    Bytes bytes;
    MessagePackWriter writer{bytes};
    uint32_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245U + 12345U;
        const uint32_t draw = state >> 16;
        // Mostly 0-255; now and then a negative one or one of 16 bits, which leave the fast path.
        int64_t value = draw % 256;
        if (draw % 97 == 0) value = -static_cast<int64_t>(draw % 30) - 1;
        if (draw % 101 == 0) value = 256 + draw % 60000;
        writer.Integer(value);
    }
    std::vector<int32_t> expected;
    for (MessagePackReader one{bytes}; !one.AtEnd();) expected.push_back(one.Integer().LowBits32());
    ASSERT_EQ(expected.size(), 3000U);
    ASSERT_NE(std::count(bytes.begin(), bytes.end(), uint8_t{0xcc}), 0);

    for (const std::size_t count : {std::size_t{1}, std::size_t{1777}, std::size_t{3000}}) {
        MessagePackReader reader{bytes};
        std::vector<int32_t> values;
        EXPECT_EQ(reader.IntegersLow32(count, values), count);
        EXPECT_TRUE(std::equal(values.begin(), values.end(), expected.begin())) << count;
        EXPECT_EQ(values.size(), count);
        EXPECT_EQ(reader.AtEnd(), count == expected.size());
        if (count < expected.size()) {
            EXPECT_EQ(reader.Integer().LowBits32(), expected[count]);
        }
    }
}

TEST(MessagePackReader, NamesTheKindOfEveryFirstByte)
{
    const std::vector<std::pair<Bytes, MessagePackKind>> cases{
        {{0x05}, MessagePackKind::INTEGER},   {{0xff}, MessagePackKind::INTEGER}, {{0x81}, MessagePackKind::MAP},
        {{0xde}, MessagePackKind::MAP},       {{0x91}, MessagePackKind::ARRAY},   {{0xdd}, MessagePackKind::ARRAY},
        {{0xa1}, MessagePackKind::TEXT},      {{0xdb}, MessagePackKind::TEXT},    {{0xc0}, MessagePackKind::NIL},
        {{0xc3}, MessagePackKind::BOOLEAN},   {{0xc4}, MessagePackKind::BINARY},  {{0xc8}, MessagePackKind::EXTENSION},
        {{0xd8}, MessagePackKind::EXTENSION}, {{0xcb}, MessagePackKind::FLOAT},
    };
    for (const auto& [bytes, kind] : cases) EXPECT_EQ(MessagePackReader{bytes}.Peek(), kind) << int{bytes[0]};
    EXPECT_EQ(JsonTypeName(MessagePackKind::MAP), "object");
    EXPECT_EQ(JsonTypeName(MessagePackKind::EXTENSION), "binary");
}

// Every form with a length or a fixed size, nested, skipped whole; containers are counted by level
// without recursing.
TEST(MessagePackReader, SkipsWholeValuesAndCountsTheirNesting)
{
    const Bytes payload = json::to_msgpack(json{{"left", {{{"label", "0"}, {"ip", {1, 2}}}}}, {"right", nullptr}});
    {
        MessagePackReader reader{payload};
        reader.Skip(4);
        EXPECT_TRUE(reader.AtEnd());
    }
    EXPECT_THROW(MessagePackReader{payload}.Skip(3), MessagePackError);

    // array 16, map 32 and array 32 headers, then a string of 20 bytes that must be skipped whole.
    const Bytes wide{0xdc, 0x00, 0x01, 0xdf, 0x00, 0x00, 0x00, 0x01, 0xd9, 0x01, 0x41, 0xdd, 0x00,
                     0x00, 0x00, 0x01, 0xd9, 20,   0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91,
                     0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91};
    {
        MessagePackReader reader{wide};
        reader.Skip(3);
        EXPECT_TRUE(reader.AtEnd());
    }
    EXPECT_THROW(MessagePackReader{wide}.Skip(2), MessagePackError);

    // Binary, extension, float and boolean values are passed over by their sizes.
    const Bytes others{0x96, 0xc4, 0x02, 0x01, 0x02, 0xc7, 0x01, 0x05, 0xaa, 0xd6, 0x01, 0x00, 0x00, 0x00, 0x00, 0xcb,
                       0,    0,    0,    0,    0,    0,    0,    0,    0xc2, 0xca, 0,    0,    0,    0,    0x07};
    MessagePackReader reader{others};
    reader.Skip(1);
    EXPECT_EQ(reader.Remaining(), 1U);

    // A million levels: refused at the limit, without running out of stack.
    Bytes deep(1'000'000, 0x91);
    deep.push_back(0xc0);
    try {
        MessagePackReader{deep}.Skip(8);
        ADD_FAILURE() << "no error";
    } catch (const MessagePackError& e) {
        EXPECT_EQ(std::string{e.what()}, "nested too deep at byte 9");
    }
}

// Every cut of a valid value, and the unused type byte, is an error naming the place.
TEST(MessagePackReader, TruncatedAndInvalidBytesAreErrors)
{
    const Bytes whole = json::to_msgpack(
        json{{"a", {1, -200, 70000, 5000000000LL}}, {"bb", std::string(40, 'z')}, {"c", {{"d", 1.5}}}});
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        MessagePackReader reader{cut};
        EXPECT_THROW(reader.Skip(8), MessagePackError) << size;
    }
    const std::vector<std::pair<Bytes, std::string>> cases{
        {{}, "unexpected end of input at byte 1"},           {{0xc1}, "unused type byte 0xc1 at byte 1"},
        {{0x92, 0x01}, "unexpected end of input at byte 3"}, {{0xda, 0x00}, "unexpected end of input at byte 3"},
        {{0xa3, 'a'}, "unexpected end of input at byte 3"},
    };
    for (const auto& [bytes, message] : cases) {
        try {
            MessagePackReader{bytes}.Skip(8);
            ADD_FAILURE() << message;
        } catch (const MessagePackError& e) {
            EXPECT_EQ(std::string{e.what()}, message);
        }
    }
    try {
        const Bytes number{0x01};
        (void)MessagePackReader{number}.Text();
        ADD_FAILURE() << "no error";
    } catch (const MessagePackError& e) {
        EXPECT_EQ(std::string{e.what()}, "expected a MessagePack string, found a number at byte 1");
    }
    const Bytes overlong{0xdb, 0xff, 0xff, 0xff, 0xff, 'a'};
    EXPECT_THROW((void)MessagePackReader{overlong}.Text(), MessagePackError);
}

}  // namespace
}  // namespace Veskor::Data
