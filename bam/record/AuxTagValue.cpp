/*
 * Implements the accessors of a BAM tag value, which holds a std::variant and a modifier. The
 * integer accessors widen any integer alternative to int64 through IntegerValue and check it
 * against the target's range, throwing boost's overflow exceptions when it does not fit. The
 * float, string and array accessors accept only the exact alternative and throw boost::bad_get
 * otherwise. TypeWords gives a printable type name for each variant index, for use in error
 * messages and by AuxTagTypeWord.
 */
#include "bam/record/AuxTagValue.h"

#include <array>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include <boost/numeric/conversion/converter_policies.hpp>
#include <boost/variant/get.hpp>

#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::BAM {
namespace {

// The array is looked up by variant index (Index() and TargetIndex), so its order has to follow
// the variant's alternatives.
const std::array<std::string, 16>& TypeWords()
{
    static const std::array<std::string, 16> words{
        "boost::blank",
        "signed char",
        "unsigned char",
        "short",
        "unsigned short",
        "int",
        "unsigned int",
        "float",
        "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >",
        "std::vector<signed char, std::allocator<signed char> >",
        "std::vector<unsigned char, std::allocator<unsigned char> >",
        "std::vector<short, std::allocator<short> >",
        "std::vector<unsigned short, std::allocator<unsigned short> >",
        "std::vector<int, std::allocator<int> >",
        "std::vector<unsigned int, std::allocator<unsigned int> >",
        "std::vector<float, std::allocator<float> >",
    };
    return words;
}

template <typename T>
constexpr bool IsTagInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

template <typename Target>
std::size_t TargetIndex()
{
    // A default-built Target placed in a Variant shows which alternative index that type takes,
    // and that index names the target in messages.
    return AuxTagValue::Variant(Target{}).index();
}

template <typename Target>
Target ConvertInteger(const AuxTagValue& value)
{
    // When the value already holds the target type it is returned as is, with no widening.
    if (const auto* same = value.GetIf<Target>()) return *same;
    int64_t wide = 0;
    // Float, string, array and empty values hold no integer, so they fail with a runtime_error
    // that names both types.
    if (!value.IntegerValue(wide)) {
        throw std::runtime_error{Utility::ErrorText{
            BamErrors::Tag,
            "cannot convert type " + TypeWords()[value.Index()] + " to " + TypeWords()[TargetIndex<Target>()]}};
    }
    // The range test runs on the 64-bit value: an int32 of 300 asked for as uint8_t is above 255
    // and throws positive_overflow, and an int16 of -1 asked for as uint16_t throws
    // negative_overflow.
    if (wide < static_cast<int64_t>(std::numeric_limits<Target>::min())) throw boost::numeric::negative_overflow{};
    if (wide > static_cast<int64_t>(std::numeric_limits<Target>::max())) throw boost::numeric::positive_overflow{};
    return static_cast<Target>(wide);
}

template <typename T>
const T& Exact(const AuxTagValue::Variant& value)
{
    // No conversion is done: asking a value that holds an int32 for a float throws bad_get.
    if (const auto* held = std::get_if<T>(&value)) return *held;
    throw boost::bad_get{};
}

}  // namespace

AuxTagValue::AuxTagValue(int8_t value) : value_{value} {}
AuxTagValue::AuxTagValue(uint8_t value) : value_{value} {}
AuxTagValue::AuxTagValue(int16_t value) : value_{value} {}
AuxTagValue::AuxTagValue(uint16_t value) : value_{value} {}
AuxTagValue::AuxTagValue(int32_t value) : value_{value} {}
AuxTagValue::AuxTagValue(uint32_t value) : value_{value} {}
AuxTagValue::AuxTagValue(float value) : value_{value} {}
AuxTagValue::AuxTagValue(std::string value) : value_{std::move(value)} {}
// A C string is copied into a std::string, so it is held as the string alternative.
AuxTagValue::AuxTagValue(const char* value) : value_{std::string{value}} {}
AuxTagValue::AuxTagValue(std::vector<int8_t> value) : value_{std::move(value)} {}
AuxTagValue::AuxTagValue(std::vector<uint8_t> value) : value_{std::move(value)} {}
AuxTagValue::AuxTagValue(std::vector<int16_t> value) : value_{std::move(value)} {}
AuxTagValue::AuxTagValue(std::vector<uint16_t> value) : value_{std::move(value)} {}
AuxTagValue::AuxTagValue(std::vector<int32_t> value) : value_{std::move(value)} {}
AuxTagValue::AuxTagValue(std::vector<uint32_t> value) : value_{std::move(value)} {}
AuxTagValue::AuxTagValue(std::vector<float> value) : value_{std::move(value)} {}

bool AuxTagValue::operator==(const AuxTagValue& other) const
{
    // The modifier is compared too, so an ASCII-marked 65 is not equal to a plain 65 of the same
    // type.
    return modifier_ == other.modifier_ && value_ == other.value_;
}

int8_t AuxTagValue::ToInt8() const { return ConvertInteger<int8_t>(*this); }
uint8_t AuxTagValue::ToUInt8() const { return ConvertInteger<uint8_t>(*this); }
int16_t AuxTagValue::ToInt16() const { return ConvertInteger<int16_t>(*this); }
uint16_t AuxTagValue::ToUInt16() const { return ConvertInteger<uint16_t>(*this); }
int32_t AuxTagValue::ToInt32() const { return ConvertInteger<int32_t>(*this); }
uint32_t AuxTagValue::ToUInt32() const { return ConvertInteger<uint32_t>(*this); }

float AuxTagValue::ToFloat() const { return Exact<float>(value_); }
std::string AuxTagValue::ToString() const { return Exact<std::string>(value_); }
std::vector<int8_t> AuxTagValue::ToInt8Array() const { return Exact<std::vector<int8_t>>(value_); }
std::vector<uint8_t> AuxTagValue::ToUInt8Array() const { return Exact<std::vector<uint8_t>>(value_); }
std::vector<int16_t> AuxTagValue::ToInt16Array() const { return Exact<std::vector<int16_t>>(value_); }
std::vector<uint16_t> AuxTagValue::ToUInt16Array() const { return Exact<std::vector<uint16_t>>(value_); }
std::vector<int32_t> AuxTagValue::ToInt32Array() const { return Exact<std::vector<int32_t>>(value_); }
std::vector<uint32_t> AuxTagValue::ToUInt32Array() const { return Exact<std::vector<uint32_t>>(value_); }
std::vector<float> AuxTagValue::ToFloatArray() const { return Exact<std::vector<float>>(value_); }

bool AuxTagValue::IntegerValue(int64_t& out) const noexcept
{
    bool isInteger = false;
    // Each integer alternative, signed or unsigned up to 32 bits, fits in int64 unchanged; out is
    // left untouched when the function returns false.
    std::visit(
        [&](const auto& held) {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (IsTagInteger<Held>) {
                out = static_cast<int64_t>(held);
                isInteger = true;
            }
        },
        value_);
    return isInteger;
}

char AuxTagValue::ToAscii() const
{
    int64_t wide = 0;
    if (!IntegerValue(wide))
        throw std::runtime_error{
            Utility::ErrorText{BamErrors::Tag, "cannot convert " + TypeWords()[value_.index()] + " to ASCII"}};
    // The accepted range is 33..127 inclusive, so space and the control bytes below it are
    // refused.
    if (wide < 33 || wide > 127)
        throw std::runtime_error{Utility::ErrorText{BamErrors::Tag, "char is outside valid ASCII range"}};
    return static_cast<char>(wide);
}

// at() throws std::out_of_range for an index of 16 or more.
const std::string& AuxTagTypeWord(std::size_t index) { return TypeWords().at(index); }

}  // namespace Veskor::BAM
