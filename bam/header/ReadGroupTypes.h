#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Veskor::Data {
class FrameEncoder;
}

namespace Veskor::BAM {

// Per-base and per-pulse features a read group can name a record tag for.
enum class BaseFeature : int32_t
{
    DELETION_QV = 0,
    DELETION_TAG = 1,
    INSERTION_QV = 2,
    MERGE_QV = 3,
    SUBSTITUTION_QV = 4,
    SUBSTITUTION_TAG = 5,
    IPD = 6,
    PULSE_WIDTH = 7,
    PKMID = 8,
    PKMEAN = 9,
    PKMID2 = 10,
    PKMEAN2 = 11,
    LABEL = 12,  // has no description word
    LABEL_QV = 13,
    ALT_LABEL = 14,
    ALT_LABEL_QV = 15,
    PULSE_MERGE_QV = 16,
    PULSE_CALL = 17,
    PRE_PULSE_FRAMES = 18,
    PULSE_CALL_WIDTH = 19,
    START_FRAME = 20,
    PULSE_EXCLUSION = 21
};

// How a kinetics feature (Ipd, PulseWidth) is stored: raw frames or one of the frame codecs.
enum class FrameCodec : int32_t
{
    RAW = 0,
    V1 = 1,
    V2 = 2
};

enum class BarcodeModeType : int32_t
{
    NONE = 0,
    SYMMETRIC = 1,
    ASYMMETRIC = 2,
    TAILED = 3
};

enum class BarcodeQualityType : int32_t
{
    NONE = 0,
    SCORE = 1,
    PROBABILITY = 2
};

enum class PlatformModelType : int32_t
{
    KESTREL = 0,
    QM = 1,
    VANTAGE = 2,
    VANTAGEII = 3
};

enum class Strand : uint8_t
{
    FORWARD = 0,
    REVERSE = 1
};

// What a read is: the read type its read group names (or its name tells when that is unknown).
enum class RecordType : int32_t
{
    ZMW = 0,
    HQREGION = 1,
    SUBREAD = 2,
    CCS = 3,
    SCRAP = 4,
    UNKNOWN = 5,
    TRANSCRIPT = 6,
    SEGMENT = 7,
};

// Forward and reverse barcode of a barcoded read group.
using BarcodePair = std::pair<int16_t, int16_t>;

// The description word of a feature. Throws std::runtime_error for a value without a word.
std::string_view BaseFeatureWord(BaseFeature feature);

// The feature a description word names, none for any other text.
std::optional<BaseFeature> BaseFeatureFromWord(std::string_view word);

// The word of a barcode mode / quality. Throws std::runtime_error for a value without a word.
std::string_view BarcodeModeWord(BarcodeModeType mode);
std::string_view BarcodeQualityWord(BarcodeQualityType quality);

// The barcode mode / quality a word names. Throws std::out_of_range for any other word.
BarcodeModeType BarcodeModeFromWord(std::string_view word);
BarcodeQualityType BarcodeQualityFromWord(std::string_view word);

// The @RG PM word of a platform model. Throws std::runtime_error for a value outside 0 to 3.
std::string PlatformModelName(PlatformModelType model);

// The platform model a PM word names (exact match). Throws std::out_of_range for any other word.
PlatformModelType PlatformModelFromName(std::string_view name);

// "Frames" gives RAW, "CodecV1" V1, a name beginning with "CodecV2" V2. Throws
// std::runtime_error for any other name.
FrameCodec FrameCodecFromName(const std::string& name);

// "Frames", "CodecV1", or the version-2 encoder's own name. Throws std::runtime_error for a
// value outside 0 to 2.
std::string FrameCodecName(FrameCodec codec, const Data::FrameEncoder& encoder);

// The read-type word of a record type ("ZMW", ..., "SEGMENT"). Throws std::runtime_error
// "[vkbam] BAM record ERROR: unknown record type" for a value outside the enumeration.
std::string_view RecordTypeName(RecordType type);

// The type a read-group read-type word names (exact, case-sensitive); UNKNOWN for any other word.
RecordType RecordTypeFromReadType(std::string_view readType) noexcept;

// The description word of a strand: "FORWARD" or "REVERSE".
std::string_view StrandWord(Strand strand);

}  // namespace Veskor::BAM
