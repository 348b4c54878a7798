#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace Veskor::BAM {

// How a value is written as aux bytes, beside the value's own alternative.
enum class AuxTagModifier : int32_t
{
    NONE = 0,
    ASCII_CHAR = 1,
    HEX_STRING = 2,
};

// The value of one BAM aux tag: empty, one of seven numeric scalars, a text, or an array of one of
// the seven numeric element types. The alternative index (0..15) is part of the contract: the codec
// picks type letters by it and messages print it.
class AuxTagValue
{
public:
    using Variant =
        std::variant<std::monostate, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, float, std::string,
                     std::vector<int8_t>, std::vector<uint8_t>, std::vector<int16_t>, std::vector<uint16_t>,
                     std::vector<int32_t>, std::vector<uint32_t>, std::vector<float>>;

    static constexpr std::size_t EMPTY_INDEX = 0;
    static constexpr std::size_t STRING_INDEX = 8;

    // An empty value with modifier NONE.
    AuxTagValue() = default;

    // A value of the given alternative with modifier NONE.
    AuxTagValue(int8_t value);
    AuxTagValue(uint8_t value);
    AuxTagValue(int16_t value);
    AuxTagValue(uint16_t value);
    AuxTagValue(int32_t value);
    AuxTagValue(uint32_t value);
    AuxTagValue(float value);
    AuxTagValue(std::string value);
    AuxTagValue(const char* value);
    AuxTagValue(std::vector<int8_t> value);
    AuxTagValue(std::vector<uint8_t> value);
    AuxTagValue(std::vector<int16_t> value);
    AuxTagValue(std::vector<uint16_t> value);
    AuxTagValue(std::vector<int32_t> value);
    AuxTagValue(std::vector<uint32_t> value);
    AuxTagValue(std::vector<float> value);

    // Alternative index 0..15; 0 is the empty value.
    std::size_t Index() const noexcept { return value_.index(); }
    bool IsEmpty() const noexcept { return value_.index() == EMPTY_INDEX; }

    AuxTagModifier Modifier() const noexcept { return modifier_; }
    void SetModifier(AuxTagModifier modifier) noexcept { modifier_ = modifier; }

    // The held value when it is of type T, else nullptr; no copy, no conversion.
    template <typename T>
    const T* GetIf() const noexcept
    {
        return std::get_if<T>(&value_);
    }
    template <typename T>
    T* GetIf() noexcept
    {
        return std::get_if<T>(&value_);
    }

    const Variant& Value() const noexcept { return value_; }

    // Same alternative, equal contents and same modifier; floats compare as numbers.
    bool operator==(const AuxTagValue& other) const;

    // Integer conversions: only the six integer alternatives convert. Throws
    // boost::numeric::positive_overflow / negative_overflow when the value does not fit, and
    // std::runtime_error "[vkbam] tag ERROR: cannot convert type <from> to <to>" otherwise.
    int8_t ToInt8() const;
    uint8_t ToUInt8() const;
    int16_t ToInt16() const;
    uint16_t ToUInt16() const;
    int32_t ToInt32() const;
    uint32_t ToUInt32() const;

    // Exact-alternative accessors returning copies; any other alternative throws boost::bad_get.
    float ToFloat() const;
    std::string ToString() const;
    std::vector<int8_t> ToInt8Array() const;
    std::vector<uint8_t> ToUInt8Array() const;
    std::vector<int16_t> ToInt16Array() const;
    std::vector<uint16_t> ToUInt16Array() const;
    std::vector<int32_t> ToInt32Array() const;
    std::vector<uint32_t> ToUInt32Array() const;
    std::vector<float> ToFloatArray() const;

    // The value of an integer alternative as one character in 33..127. Throws std::runtime_error
    // "[vkbam] tag ERROR: cannot convert <type> to ASCII" for a non-integer alternative and
    // "[vkbam] tag ERROR: char is outside valid ASCII range" for an integer out of that range.
    char ToAscii() const;

    // The held integer widened to 64 bits, or false when the alternative is not an integer.
    bool IntegerValue(int64_t& out) const noexcept;

private:
    Variant value_;
    AuxTagModifier modifier_ = AuxTagModifier::NONE;
};

// True for the alternatives that are arrays of integers (every array but float's).
template <typename T>
struct IsIntegerArray : std::false_type
{};
template <typename E>
struct IsIntegerArray<std::vector<E>> : std::bool_constant<std::is_integral_v<E>>
{};

// The type word printed in messages for alternative index 0..15 (the demangled type name).
const std::string& AuxTagTypeWord(std::size_t index);

}  // namespace Veskor::BAM
