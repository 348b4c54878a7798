#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/data/Frames.h"

namespace Veskor::Data {

namespace internal {

constexpr std::array<uint16_t, 256> MakeV1DecodeTable()
{
    std::array<uint16_t, 256> table{};
    for (int segment = 0; segment < 4; ++segment) {
        for (int k = 0; k < 64; ++k) {
            table[64 * segment + k] = static_cast<uint16_t>(64 * ((1 << segment) - 1) + k * (1 << segment));
        }
    }
    return table;
}

// Every frame count maps to the code whose decoded value is nearest; halfway goes up.
constexpr std::array<uint8_t, 953> MakeV1EncodeTable()
{
    constexpr auto decode = MakeV1DecodeTable();
    std::array<uint8_t, 953> table{};
    for (int code = 0; code < 255; ++code) {
        const int lower = decode[code];
        const int upper = decode[code + 1];
        const int midpoint = (lower + upper) / 2;
        for (int frame = lower; frame < upper; ++frame)
            table[frame] = static_cast<uint8_t>(upper == lower + 1 || frame < midpoint ? code : code + 1);
    }
    table[952] = 255;
    return table;
}

}  // namespace internal

// Version-1 codec tables: frame counts by code, and codes by frame count 0 to V1MaxFrame.
inline constexpr uint16_t V1MaxFrame = 952;
inline constexpr std::array<uint16_t, 256> V1DecodeTable = internal::MakeV1DecodeTable();
inline constexpr std::array<uint8_t, V1MaxFrame + 1> V1EncodeTable = internal::MakeV1EncodeTable();

// The fixed version-1 codec ("CodecV1"): 256 codes over frame counts 0 to 952.
class V1FrameEncoder
{
public:
    // Replaces `codes` with one code per frame count; counts above 952 give 255. Never throws.
    void Encode(std::span<const uint16_t> frames, std::vector<uint8_t>& codes) const;

    // Replaces `frames` with one frame count per code; every code is valid.
    void Decode(std::span<const uint8_t> codes, Frames& frames) const;

    std::string Name() const;
};

// The exponent-and-mantissa version-2 codec ("CodecV2/<exponent bits>/<mantissa bits>").
class V2FrameEncoder
{
public:
    // Throws std::invalid_argument when a bit count is outside 0 to 8.
    V2FrameEncoder(int32_t exponentBits, int32_t mantissaBits);

    // Reads the bit counts from the second and third "/"-separated fields of `name`.
    // Throws std::invalid_argument for a missing, non-numeric or invalid bit count.
    static V2FrameEncoder FromName(const std::string& name);

    // Replaces `codes`; counts beyond the largest decodable one give MaxCode(). Never throws.
    void Encode(std::span<const uint16_t> frames, std::vector<uint8_t>& codes) const;

    // Replaces `frames`. Throws std::runtime_error for a code above MaxCode() or one that
    // would decode past 65535 (possible with 4 or more exponent bits), leaving `frames` empty.
    void Decode(std::span<const uint8_t> codes, Frames& frames) const;

    // "CodecV2/" exponent bits "/" mantissa bits, in plain decimal.
    std::string Name() const;

    int32_t ExponentBits() const noexcept { return exponentBits_; }
    int32_t MantissaBits() const noexcept { return mantissaBits_; }
    int32_t Base() const noexcept { return base_; }
    uint8_t MaxCode() const noexcept { return maxCode_; }

private:
    int32_t exponentBits_;
    int32_t mantissaBits_;
    int32_t base_;
    uint8_t maxCode_;
};

// Codec between 16-bit frame counts and 8-bit codes, chosen by name. Copies own
// independent codecs; a moved-from encoder acts as version 1.
class FrameEncoder
{
public:
    class EncoderInterface
    {
    public:
        virtual ~EncoderInterface() = default;
        virtual std::unique_ptr<EncoderInterface> Clone() const = 0;
        virtual void Encode(std::span<const uint16_t> frames, std::vector<uint8_t>& codes) const = 0;
        virtual void Decode(std::span<const uint8_t> codes, Frames& frames) const = 0;
        virtual std::string Name() const = 0;
    };

    template <typename Codec>
    class EncoderImpl final : public EncoderInterface
    {
    public:
        explicit EncoderImpl(Codec codec) : codec_{std::move(codec)} {}
        std::unique_ptr<EncoderInterface> Clone() const override { return std::make_unique<EncoderImpl>(codec_); }
        void Encode(std::span<const uint16_t> frames, std::vector<uint8_t>& codes) const override
        {
            codec_.Encode(frames, codes);
        }
        void Decode(std::span<const uint8_t> codes, Frames& frames) const override { codec_.Decode(codes, frames); }
        std::string Name() const override { return codec_.Name(); }

    private:
        Codec codec_;
    };

    // A version-1 codec.
    FrameEncoder();

    // A version-2 codec for a name beginning with "CodecV2" (see V2FrameEncoder::FromName,
    // whose errors it throws), a version-1 codec for any other name.
    explicit FrameEncoder(const std::string& name);

    explicit FrameEncoder(V1FrameEncoder codec);
    explicit FrameEncoder(V2FrameEncoder codec);

    FrameEncoder(const FrameEncoder& other);
    FrameEncoder(FrameEncoder&&) noexcept = default;
    FrameEncoder& operator=(const FrameEncoder& other);
    FrameEncoder& operator=(FrameEncoder&&) noexcept = default;
    ~FrameEncoder() = default;

    // One code per frame count. The overload with `codes` reuses its storage.
    std::vector<uint8_t> Encode(std::span<const uint16_t> frames) const;
    void Encode(std::span<const uint16_t> frames, std::vector<uint8_t>& codes) const;

    // One frame count per code; throws std::runtime_error for an invalid version-2 code.
    // The overload with `frames` reuses its storage.
    Frames Decode(std::span<const uint8_t> codes) const;
    void Decode(std::span<const uint8_t> codes, Frames& frames) const;

    // "CodecV1" or "CodecV2/<exponent bits>/<mantissa bits>".
    std::string Name() const;

private:
    const EncoderInterface& Impl() const;

    std::unique_ptr<EncoderInterface> impl_;
};

}  // namespace Veskor::Data
