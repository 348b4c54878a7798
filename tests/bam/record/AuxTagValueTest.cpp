/*
 * Checks AuxTagValue, a value that holds one typed alternative plus a modifier. The range-table
 * test widens each integer accessor to int64_t through a lambda and then branches on the expected
 * outcome: a value, a Boost positive or negative overflow, or a tag error that names the stored
 * and target C++ types. The other tests pin down several rules. Exact accessors accept only their
 * own alternative. Alternative indices follow a fixed order. Equality depends on the alternative,
 * the contents and the modifier, and ASCII conversion accepts only integers in a printable range.
 * The literal type of each constructor argument picks the alternative, so the exact types written
 * in these cases matter.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/numeric/conversion/converter_policies.hpp>
#include <boost/variant/get.hpp>

#include "bam/record/AuxTagValue.h"
#include "tests/bam/record/RecordTestSupport.h"

namespace Veskor::BAM {
namespace {

// The result a conversion case expects. POSITIVE and NEGATIVE mean the value lies above or below
// the target type's range. TYPE_ERROR means the stored alternative is not an integer scalar at
// all.
enum class Outcome
{
    OK,
    POSITIVE,
    NEGATIVE,
    TYPE_ERROR,
};

// One row of the range table. `expected` is read only for OK rows and `message` only for
// TYPE_ERROR rows, so the other rows leave them as 0 and "".
struct ConversionCase
{
    const char* label;
    AuxTagValue value;
    // Every accessor's result is widened to int64_t so that one field type can hold all six
    // accessors. int64_t still holds the full uint32 range, up to 4294967295.
    std::function<int64_t(const AuxTagValue&)> convert;
    Outcome outcome;
    int64_t expected;
    std::string message;
};

// Applies the row's accessor to the row's value. The switch below wraps this call in the check
// that matches the row's outcome.
int64_t RunConversion(const ConversionCase& c) { return c.convert(c.value); }

TEST(AuxTagValue, IntegerConversionsFollowTheRangeTable)
{
    // Each lambda only widens the result. The narrowing, and any throw, happens inside the
    // accessor.
    const auto toInt8 = [](const AuxTagValue& v) -> int64_t { return v.ToInt8(); };
    const auto toUInt8 = [](const AuxTagValue& v) -> int64_t { return v.ToUInt8(); };
    const auto toInt16 = [](const AuxTagValue& v) -> int64_t { return v.ToInt16(); };
    const auto toUInt16 = [](const AuxTagValue& v) -> int64_t { return v.ToUInt16(); };
    const auto toInt32 = [](const AuxTagValue& v) -> int64_t { return v.ToInt32(); };
    const auto toUInt32 = [](const AuxTagValue& v) -> int64_t { return v.ToUInt32(); };

    // The rows sit on both sides of each target's bounds. For example, uint8 127 fits int8 but 200
    // overflows it, and int32 -32769 is one below int16's minimum of -32768. The overflow
    // direction follows the value's side of the range, so -1 into any unsigned type is NEGATIVE.
    const std::vector<ConversionCase> cases{
        {"uint8 200 as int8", AuxTagValue{uint8_t{200}}, toInt8, Outcome::POSITIVE, 0, ""},
        {"uint8 127 as int8", AuxTagValue{uint8_t{127}}, toInt8, Outcome::OK, 127, ""},
        {"int8 -1 as uint16", AuxTagValue{int8_t{-1}}, toUInt16, Outcome::NEGATIVE, 0, ""},
        {"int8 -128 as int32", AuxTagValue{int8_t{-128}}, toInt32, Outcome::OK, -128, ""},
        {"int32 65536 as uint16", AuxTagValue{int32_t{65536}}, toUInt16, Outcome::POSITIVE, 0, ""},
        {"int32 65535 as uint16", AuxTagValue{int32_t{65535}}, toUInt16, Outcome::OK, 65535, ""},
        {"int32 -32769 as int16", AuxTagValue{int32_t{-32769}}, toInt16, Outcome::NEGATIVE, 0, ""},
        {"int32 -129 as int8", AuxTagValue{int32_t{-129}}, toInt8, Outcome::NEGATIVE, 0, ""},
        {"int32 256 as uint8", AuxTagValue{int32_t{256}}, toUInt8, Outcome::POSITIVE, 0, ""},
        {"int16 -1 as uint8", AuxTagValue{int16_t{-1}}, toUInt8, Outcome::NEGATIVE, 0, ""},
        {"int16 128 as int8", AuxTagValue{int16_t{128}}, toInt8, Outcome::POSITIVE, 0, ""},
        {"uint16 32768 as int16", AuxTagValue{uint16_t{32768}}, toInt16, Outcome::POSITIVE, 0, ""},
        {"uint16 256 as uint8", AuxTagValue{uint16_t{256}}, toUInt8, Outcome::POSITIVE, 0, ""},
        {"uint32 2^31 as int32", AuxTagValue{uint32_t{2147483648u}}, toInt32, Outcome::POSITIVE, 0, ""},
        {"uint32 2^31-1 as int32", AuxTagValue{uint32_t{2147483647u}}, toInt32, Outcome::OK, 2147483647, ""},
        {"uint32 65536 as uint16", AuxTagValue{uint32_t{65536}}, toUInt16, Outcome::POSITIVE, 0, ""},
        {"int32 -1 as uint32", AuxTagValue{int32_t{-1}}, toUInt32, Outcome::NEGATIVE, 0, ""},
        {"uint32 max as uint32", AuxTagValue{uint32_t{4294967295u}}, toUInt32, Outcome::OK, 4294967295, ""},
        {"empty as int32", AuxTagValue{}, toInt32, Outcome::TYPE_ERROR, 0,
         "[vkbam] tag ERROR: cannot convert type boost::blank to int"},
        {"float as uint8", AuxTagValue{1.0f}, toUInt8, Outcome::TYPE_ERROR, 0,
         "[vkbam] tag ERROR: cannot convert type float to unsigned char"},
        {"text as int16", AuxTagValue{"7"}, toInt16, Outcome::TYPE_ERROR, 0,
         "[vkbam] tag ERROR: cannot convert type "
         "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > to short"},
        {"uint8 array as uint32", AuxTagValue{std::vector<uint8_t>{1}}, toUInt32, Outcome::TYPE_ERROR, 0,
         "[vkbam] tag ERROR: cannot convert type std::vector<unsigned char, std::allocator<unsigned char> > to "
         "unsigned int"},
        {"float array as int8", AuxTagValue{std::vector<float>{1.0f}}, toInt8, Outcome::TYPE_ERROR, 0,
         "[vkbam] tag ERROR: cannot convert type std::vector<float, std::allocator<float> > to signed char"},
        {"int16 array as uint16", AuxTagValue{std::vector<int16_t>{1}}, toUInt16, Outcome::TYPE_ERROR, 0,
         "[vkbam] tag ERROR: cannot convert type std::vector<short, std::allocator<short> > to unsigned short"},
    };

    // All rows share one test body, so SCOPED_TRACE tags any failure with the row's label.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        switch (c.outcome) {
            case Outcome::OK: EXPECT_EQ(RunConversion(c), c.expected); break;
            case Outcome::POSITIVE:
                // A range failure must reach the caller as Boost's own positive_overflow, carrying
                // Boost's message, rather than as a library tag error.
                test::ExpectError<boost::numeric::positive_overflow>([&] { RunConversion(c); },
                                                                     "bad numeric conversion: positive overflow");
                break;
            case Outcome::NEGATIVE:
                test::ExpectError<boost::numeric::negative_overflow>([&] { RunConversion(c); },
                                                                     "bad numeric conversion: negative overflow");
                break;
            // Type errors carry the library's "tag ERROR" text with the demangled type names. That
            // is why the text row spells out the full std::__cxx11 basic_string type.
            case Outcome::TYPE_ERROR: test::ExpectError([&] { RunConversion(c); }, c.message); break;
        }
    }
}

// Boost's overflow exceptions derive from std::bad_cast, so code that catches bad_cast also
// catches these range failures.
TEST(AuxTagValue, OverflowErrorsAreBadCasts) { EXPECT_THROW(AuxTagValue{uint8_t{200}}.ToInt8(), std::bad_cast); }

TEST(AuxTagValue, ExactAccessorsCopyOnlyTheirOwnAlternative)
{
    // Array accessors need the exact element type. A uint16 array read as int16 throws bad_get
    // even though the element width is the same.
    const AuxTagValue array{std::vector<uint16_t>{1, 65535}};
    EXPECT_EQ(array.ToUInt16Array(), (std::vector<uint16_t>{1, 65535}));
    test::ExpectError<boost::bad_get>([&] { (void)array.ToInt16Array(); },
                                      "boost::bad_get: failed value get using boost::get");
    // Scalar accessors are just as strict. Neither an empty value nor an int32 yields a float.
    EXPECT_THROW((void)AuxTagValue{}.ToFloat(), boost::bad_get);
    EXPECT_THROW((void)AuxTagValue{int32_t{1}}.ToFloat(), boost::bad_get);
    EXPECT_THROW((void)AuxTagValue{1.0f}.ToString(), boost::bad_get);
    EXPECT_THROW((void)AuxTagValue{std::vector<float>{}}.ToUInt32Array(), boost::bad_get);

    // Setting HEX_STRING leaves ToString's result unchanged; the modifier labels the text but does
    // not re-encode it.
    AuxTagValue hex{"BEEF"};
    hex.SetModifier(AuxTagModifier::HEX_STRING);
    EXPECT_EQ(hex.ToString(), "BEEF");
    EXPECT_EQ(AuxTagValue{std::vector<int8_t>{-1}}.ToInt8Array(), std::vector<int8_t>{-1});
    EXPECT_EQ(AuxTagValue{std::vector<uint8_t>{255}}.ToUInt8Array(), std::vector<uint8_t>{255});
    EXPECT_EQ(AuxTagValue{std::vector<int32_t>{-5}}.ToInt32Array(), std::vector<int32_t>{-5});
    EXPECT_EQ(AuxTagValue{std::vector<uint32_t>{7}}.ToUInt32Array(), std::vector<uint32_t>{7});
    EXPECT_EQ(AuxTagValue{std::vector<float>{0.5f}}.ToFloatArray(), std::vector<float>{0.5f});
}

TEST(AuxTagValue, AlternativeIndicesMatchTheDocumentedOrder)
{
    // Each entry converts implicitly from a typed literal, so the literal's type picks the
    // alternative. For example, "a" lands on text at index 8.
    const std::vector<AuxTagValue> values{AuxTagValue{},
                                          int8_t{1},
                                          uint8_t{1},
                                          int16_t{1},
                                          uint16_t{1},
                                          int32_t{1},
                                          uint32_t{1},
                                          1.0f,
                                          "a",
                                          std::vector<int8_t>{},
                                          std::vector<uint8_t>{},
                                          std::vector<int16_t>{},
                                          std::vector<uint16_t>{},
                                          std::vector<int32_t>{},
                                          std::vector<uint32_t>{},
                                          std::vector<float>{}};
    // Index i must equal the entry's position in the list. This fixes the order: empty, the
    // integer widths from int8 to uint32, float, text, then arrays in the same element order.
    // Every freshly built value carries modifier NONE.
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].Index(), i);
        EXPECT_EQ(values[i].Modifier(), AuxTagModifier::NONE);
    }
    EXPECT_TRUE(values[0].IsEmpty());
    EXPECT_FALSE(values[1].IsEmpty());
}

TEST(AuxTagValue, EqualityNeedsSameAlternativeContentsAndModifier)
{
    // Equal numbers in different alternatives are unequal. Neither value is widened before the
    // comparison.
    EXPECT_FALSE(AuxTagValue{int8_t{5}} == AuxTagValue{uint8_t{5}});
    EXPECT_FALSE(AuxTagValue{int8_t{0}} == AuxTagValue{int32_t{0}});
    EXPECT_TRUE(AuxTagValue{int32_t{5}} == AuxTagValue{int32_t{5}});

    AuxTagValue hex{"AB"};
    hex.SetModifier(AuxTagModifier::HEX_STRING);
    // The same text with a different modifier compares unequal, so the modifier takes part in ==.
    EXPECT_FALSE(hex == AuxTagValue{"AB"});

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const AuxTagValue notANumber{nan};
    // Floats compare by IEEE rules: NaN is unequal even to the same object, and 0.0 equals -0.0.
    EXPECT_FALSE(notANumber == notANumber);
    EXPECT_TRUE(AuxTagValue{0.0f} == AuxTagValue{-0.0f});
    EXPECT_TRUE((AuxTagValue{std::vector<uint16_t>{1, 2}} == AuxTagValue{std::vector<uint16_t>{1, 2}}));
    EXPECT_FALSE((AuxTagValue{std::vector<uint16_t>{1, 2}} == AuxTagValue{std::vector<uint16_t>{1}}));
    // Two empty values compare equal.
    EXPECT_TRUE(AuxTagValue{} == AuxTagValue{});
}

TEST(AuxTagValue, AsciiFormAcceptsPrintableIntegersOnly)
{
    // Integer alternatives of any width are accepted when their code is in range. 65 gives 'A',
    // and 127 still passes.
    EXPECT_EQ(AuxTagValue{uint8_t{65}}.ToAscii(), 'A');
    EXPECT_EQ(AuxTagValue{int32_t{127}}.ToAscii(), '\x7f');
    // 32 (space) and 128 are rejected along with -1 and 300, so the accepted range stops below 128
    // and excludes the space.
    const std::vector<AuxTagValue> outOfRange{int8_t{-1}, int16_t{300}, uint8_t{32}, int32_t{128}};
    for (const auto& value : outOfRange) {
        // Every out-of-range integer gets the same message, whatever its stored width.
        test::ExpectError([&value = value] { (void)value.ToAscii(); },
                          "[vkbam] tag ERROR: char is outside valid ASCII range");
    }
    // Each non-integer alternative fails with a message that names its type, not with a range
    // error. The wording differs from the conversion table's "cannot convert type X to Y".
    const std::vector<std::pair<AuxTagValue, std::string>> notIntegers{
        {AuxTagValue{}, "boost::blank"},
        {AuxTagValue{1.0f}, "float"},
        {AuxTagValue{"A"}, "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >"},
        {AuxTagValue{std::vector<int8_t>{}}, "std::vector<signed char, std::allocator<signed char> >"},
        {AuxTagValue{std::vector<uint8_t>{}}, "std::vector<unsigned char, std::allocator<unsigned char> >"},
        {AuxTagValue{std::vector<int16_t>{}}, "std::vector<short, std::allocator<short> >"},
        {AuxTagValue{std::vector<uint16_t>{}}, "std::vector<unsigned short, std::allocator<unsigned short> >"},
        {AuxTagValue{std::vector<int32_t>{}}, "std::vector<int, std::allocator<int> >"},
        {AuxTagValue{std::vector<uint32_t>{}}, "std::vector<unsigned int, std::allocator<unsigned int> >"},
        {AuxTagValue{std::vector<float>{}}, "std::vector<float, std::allocator<float> >"},
    };
    for (const auto& [value, word] : notIntegers) {
        // The init-capture is needed because a C++17 lambda cannot capture a structured binding
        // directly.
        test::ExpectError([&value = value] { (void)value.ToAscii(); },
                          "[vkbam] tag ERROR: cannot convert " + word + " to ASCII");
    }
}

}  // namespace
}  // namespace Veskor::BAM
