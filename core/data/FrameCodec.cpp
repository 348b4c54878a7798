/*
 * Converts 16-bit frame counts to 8-bit codes and back. V1FrameEncoder uses fixed compile-time
 * tables. V2FrameEncoder computes an exponent-and-mantissa code from two bit counts, given
 * directly or parsed from a name such as "CodecV2/3/5". FrameEncoder picks one of them by name and
 * holds it behind EncoderInterface, with EncoderImpl adapting each codec, so callers encode,
 * decode and name data without knowing the version. Copies clone the held codec, and a moved-from
 * encoder falls back to one shared version-1 codec.
 */
#include "core/data/FrameCodec.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::Data {
namespace {

std::string ErrorPrefix() { return Utility::ErrorText::Head(CoreErrors::FrameEncoding); }
constexpr int32_t MaxBitCount = 8;

// Bit counts that keep every shift within range; returns the reason when they do not. Codes
// that would decode past 65535 are refused by Decode, not here: encoding never produces them.
std::string V2ParameterProblem(int32_t exponentBits, int32_t mantissaBits)
{
    const auto outOfRange = [](const char* what, int32_t value) {
        return std::string{what} + " bit count " + std::to_string(value) + " is out of range [0," +
               std::to_string(MaxBitCount) + "]";
    };
    if (exponentBits < 0 || exponentBits > MaxBitCount) return outOfRange("exponent", exponentBits);
    if (mantissaBits < 0 || mantissaBits > MaxBitCount) return outOfRange("mantissa", mantissaBits);
    return {};
}

int32_t ParseBitCount(const std::string& field, const std::string& name, const char* what)
{
    // Leading blanks and a sign are accepted, trailing text ignored, as names have
    // always been read.
    errno = 0;
    char* end = nullptr;
    // strtol sets errno only on failure, so errno is cleared beforehand; otherwise a stale ERANGE
    // would reject a good number.
    const long value = std::strtol(field.c_str(), &end, 10);
    const auto fail = [&](const std::string& reason) {
        return std::invalid_argument{ErrorPrefix() + "malformed codec name '" + Utility::EscapedText(name) +
                                     "': " + reason};
    };
    // If no characters were consumed, the field held no number, as with "x5" or an empty field.
    if (end == field.c_str())
        throw fail(std::string{what} + " bit count '" + Utility::EscapedText(field) + "' is not a number");
    // long may be wider than int32_t, so both the overflow flag and the 32-bit bounds are checked.
    // The 0 to 8 limit is applied afterwards by the caller.
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        throw fail(std::string{what} + " bit count '" + Utility::EscapedText(field) + "' is out of range");
    }
    return static_cast<int32_t>(value);
}

// What a moved-from encoder uses, so that copying or using it stays safe.
const FrameEncoder::EncoderInterface& MovedFromCodec()
{
    // A function-local static, built once on first use and shared by every moved-from encoder.
    static const FrameEncoder::EncoderImpl<V1FrameEncoder> codec{V1FrameEncoder{}};
    return codec;
}

}  // namespace

void V1FrameEncoder::Encode(std::span<const uint16_t> frames, std::vector<uint8_t>& codes) const
{
    codes.resize(frames.size());
    // Counts above 952 would index past the end of the table, so they take the top code.
    for (std::size_t i = 0; i < frames.size(); ++i) codes[i] = frames[i] > V1MaxFrame ? 255 : V1EncodeTable[frames[i]];
}

void V1FrameEncoder::Decode(std::span<const uint8_t> codes, Frames& frames) const
{
    frames.resize(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) frames[i] = V1DecodeTable[codes[i]];
}

std::string V1FrameEncoder::Name() const { return "CodecV1"; }

V2FrameEncoder::V2FrameEncoder(int32_t exponentBits, int32_t mantissaBits)
    : exponentBits_{exponentBits}
    , mantissaBits_{mantissaBits}
    , base_{0}
    , maxCode_{0}
{
    const std::string problem = V2ParameterProblem(exponentBits, mantissaBits);
    if (!problem.empty()) throw std::invalid_argument{ErrorPrefix() + problem};
    // base_ is the number of frames the mantissa spans at exponent 0, for example 32 for 5
    // mantissa bits. maxCode_ is the largest code for the combined width, for example 31 for 2/3.
    base_ = 1 << mantissaBits;
    maxCode_ = static_cast<uint8_t>((1u << (exponentBits + mantissaBits)) - 1);
}

V2FrameEncoder V2FrameEncoder::FromName(const std::string& name)
{
    const auto fields = Utility::Split(name, '/');
    // Only the second and third fields are read: the first is not checked here and any further
    // fields are ignored.
    if (fields.size() < 3) {
        throw std::invalid_argument{ErrorPrefix() + "malformed codec name '" + Utility::EscapedText(name) +
                                    "': expected CodecV2/<exponent bits>/<mantissa bits>"};
    }
    const int32_t exponentBits = ParseBitCount(fields[1], name, "exponent");
    const int32_t mantissaBits = ParseBitCount(fields[2], name, "mantissa");
    const std::string problem = V2ParameterProblem(exponentBits, mantissaBits);
    if (!problem.empty()) {
        throw std::invalid_argument{ErrorPrefix() + "malformed codec name '" + Utility::EscapedText(name) +
                                    "': " + problem};
    }
    return V2FrameEncoder{exponentBits, mantissaBits};
}

void V2FrameEncoder::Encode(std::span<const uint16_t> frames, std::vector<uint8_t>& codes) const
{
    codes.resize(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const uint32_t frame = frames[i];
        const uint32_t quotient = frame / static_cast<uint32_t>(base_);
        // floor(log2(quotient + 1)), exactly
        const uint32_t exponent = std::bit_width(quotient + 1) - 1;
        // Worked example for 3/5 (base 32) and frame 100: the quotient is 3, the exponent 2, the
        // mantissa (100 - 32 * 3) >> 2 = 1, and the code 2 << 5 | 1 = 65.
        const uint32_t mantissa = (frame - static_cast<uint32_t>(base_) * ((1u << exponent) - 1)) >> exponent;
        const uint32_t code = (exponent << mantissaBits_) | mantissa;
        // Frames too large for the code width are clamped to the top code, so they decode to that
        // code's value.
        codes[i] = static_cast<uint8_t>(code > maxCode_ ? maxCode_ : code);
    }
}

void V2FrameEncoder::Decode(std::span<const uint8_t> codes, Frames& frames) const
{
    frames.resize(codes.size());
    const uint32_t mantissaMask = static_cast<uint32_t>(base_) - 1;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const uint32_t code = codes[i];
        if (code > maxCode_) {
            frames.clear();
            throw std::runtime_error{ErrorPrefix() + std::to_string(code) + " is out of range [0," +
                                     std::to_string(maxCode_) + "]"};
        }
        // For 3/5, code 65 splits into mantissa 1 and exponent 2, which gives 32 * 3 + (1 << 2) =
        // 100, the inverse of Encode.
        const uint32_t mantissa = code & mantissaMask;
        const uint32_t exponent = (code & ~mantissaMask) >> mantissaBits_;
        // With 4 or more exponent bits the top codes stand for more frames than 16 bits hold;
        // encoding never gives them, so meeting one means the data are not what the name says.
        // Past exponent 16 the value exceeds 65535 whatever the base, and the shift would not fit.
        const uint64_t value = exponent > 16 ? UINT64_MAX
                                             : static_cast<uint64_t>(base_) * ((uint64_t{1} << exponent) - 1) +
                                                   (static_cast<uint64_t>(mantissa) << exponent);
        if (value > UINT16_MAX) {
            // frames is cleared before throwing, so a caller never sees a partly decoded result.
            frames.clear();
            throw std::runtime_error{ErrorPrefix() + "code " + std::to_string(code) + " of " + Name() +
                                     " stands for more than 65535 frames"};
        }
        frames[i] = static_cast<uint16_t>(value);
    }
}

std::string V2FrameEncoder::Name() const
{
    return "CodecV2/" + std::to_string(exponentBits_) + "/" + std::to_string(mantissaBits_);
}

FrameEncoder::FrameEncoder() : FrameEncoder{V1FrameEncoder{}} {}

FrameEncoder::FrameEncoder(const std::string& name)
{
    // starts_with matches the prefix only, so a name like "CodecV2x/3/5" is also handed to
    // FromName.
    if (name.starts_with("CodecV2"))
        impl_ = std::make_unique<EncoderImpl<V2FrameEncoder>>(V2FrameEncoder::FromName(name));
    else
        impl_ = std::make_unique<EncoderImpl<V1FrameEncoder>>(V1FrameEncoder{});
}

FrameEncoder::FrameEncoder(V1FrameEncoder codec) : impl_{std::make_unique<EncoderImpl<V1FrameEncoder>>(codec)} {}

FrameEncoder::FrameEncoder(V2FrameEncoder codec) : impl_{std::make_unique<EncoderImpl<V2FrameEncoder>>(codec)} {}

// Clone gives each copy its own codec instance; copying a moved-from encoder clones the shared
// version-1 codec.
FrameEncoder::FrameEncoder(const FrameEncoder& other) : impl_{other.Impl().Clone()} {}

FrameEncoder& FrameEncoder::operator=(const FrameEncoder& other)
{
    // Self-assignment is skipped; otherwise the old codec is released when impl_ takes the clone.
    if (this != &other) impl_ = other.Impl().Clone();
    return *this;
}

// impl_ is null only after its encoder was moved from, because every constructor sets it.
const FrameEncoder::EncoderInterface& FrameEncoder::Impl() const { return impl_ ? *impl_ : MovedFromCodec(); }

std::vector<uint8_t> FrameEncoder::Encode(std::span<const uint16_t> frames) const
{
    std::vector<uint8_t> codes;
    Impl().Encode(frames, codes);
    return codes;
}

void FrameEncoder::Encode(std::span<const uint16_t> frames, std::vector<uint8_t>& codes) const
{
    Impl().Encode(frames, codes);
}

Frames FrameEncoder::Decode(std::span<const uint8_t> codes) const
{
    Frames frames;
    Impl().Decode(codes, frames);
    return frames;
}

void FrameEncoder::Decode(std::span<const uint8_t> codes, Frames& frames) const { Impl().Decode(codes, frames); }

std::string FrameEncoder::Name() const { return Impl().Name(); }

}  // namespace Veskor::Data
