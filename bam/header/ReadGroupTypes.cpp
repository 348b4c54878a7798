/*
 * Maps the read-group enumerations to and from the words written in headers. Each mapping is a
 * constexpr array of value–word pairs, searched linearly for the first match. A failed lookup by
 * value throws std::runtime_error; a failed lookup by word either returns an empty optional or
 * throws std::out_of_range, depending on the function. Frame codecs and strands are matched by
 * explicit comparisons instead of a table.
 */
#include "bam/header/ReadGroupTypes.h"

#include <algorithm>
#include <stdexcept>

#include "bam/header/BamErrors.h"
#include "core/data/FrameCodec.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {
namespace {

template <typename Enum, size_t N>
using WordTable = std::array<std::pair<Enum, std::string_view>, N>;

// Words are matched exactly and case-sensitively. DecodeDescription tries them as plain keys, and
// the Ipd and PulseWidth words also as the part before ':' in codec keys.
constexpr WordTable<BaseFeature, 21> BaseFeatureWords{{
    {BaseFeature::DELETION_QV, "DeletionQV"},
    {BaseFeature::DELETION_TAG, "DeletionTag"},
    {BaseFeature::INSERTION_QV, "InsertionQV"},
    {BaseFeature::MERGE_QV, "MergeQV"},
    {BaseFeature::SUBSTITUTION_QV, "SubstitutionQV"},
    {BaseFeature::SUBSTITUTION_TAG, "SubstitutionTag"},
    {BaseFeature::IPD, "Ipd"},
    {BaseFeature::PULSE_WIDTH, "PulseWidth"},
    {BaseFeature::PKMID, "PkMid"},
    {BaseFeature::PKMEAN, "PkMean"},
    {BaseFeature::PKMID2, "PkMid2"},
    {BaseFeature::PKMEAN2, "PkMean2"},
    {BaseFeature::LABEL_QV, "LabelQV"},
    {BaseFeature::ALT_LABEL, "AltLabel"},
    {BaseFeature::ALT_LABEL_QV, "AltLabelQV"},
    {BaseFeature::PULSE_MERGE_QV, "PulseMergeQV"},
    {BaseFeature::PULSE_CALL, "PulseCall"},
    {BaseFeature::PRE_PULSE_FRAMES, "PrePulseFrames"},
    {BaseFeature::PULSE_CALL_WIDTH, "PulseCallWidth"},
    {BaseFeature::START_FRAME, "StartFrame"},
    {BaseFeature::PULSE_EXCLUSION, "PulseExclusion"},
}};

// This table and the quality table both use "None", which is safe because each word is looked up
// only in its own table.
constexpr WordTable<BarcodeModeType, 4> BarcodeModeWords{{
    {BarcodeModeType::NONE, "None"},
    {BarcodeModeType::SYMMETRIC, "Symmetric"},
    {BarcodeModeType::ASYMMETRIC, "Asymmetric"},
    {BarcodeModeType::TAILED, "Tailed"},
}};

constexpr WordTable<BarcodeQualityType, 3> BarcodeQualityWords{{
    {BarcodeQualityType::NONE, "None"},
    {BarcodeQualityType::SCORE, "Score"},
    {BarcodeQualityType::PROBABILITY, "Probability"},
}};

constexpr WordTable<PlatformModelType, 4> PlatformModelWords{{
    {PlatformModelType::KESTREL, "KESTREL"},
    {PlatformModelType::QM, "QM"},
    {PlatformModelType::VANTAGE, "VANTAGE"},
    {PlatformModelType::VANTAGEII, "VANTAGEII"},
}};

// ReadGroupRecord compares its read type against this table's SEGMENT word to enforce the SOURCE
// rules.
constexpr WordTable<RecordType, 8> RecordTypeWords{{
    {RecordType::ZMW, "ZMW"},
    {RecordType::HQREGION, "HQREGION"},
    {RecordType::SUBREAD, "SUBREAD"},
    {RecordType::CCS, "CCS"},
    {RecordType::SCRAP, "SCRAP"},
    {RecordType::UNKNOWN, "UNKNOWN"},
    {RecordType::TRANSCRIPT, "TRANSCRIPT"},
    {RecordType::SEGMENT, "SEGMENT"},
}};

// Returns the first entry whose value matches; the tables hold each value once.
template <typename Enum, size_t N>
std::optional<std::string_view> FindWord(const WordTable<Enum, N>& table, Enum value)
{
    const auto it =
        std::find_if(table.begin(), table.end(), [value](const auto& entry) { return entry.first == value; });
    if (it == table.end()) return std::nullopt;
    return it->second;
}

template <typename Enum, size_t N>
std::optional<Enum> FindValue(const WordTable<Enum, N>& table, std::string_view word)
{
    const auto it =
        std::find_if(table.begin(), table.end(), [word](const auto& entry) { return entry.second == word; });
    if (it == table.end()) return std::nullopt;
    return it->first;
}

// The message names only the kind of value, not the value itself, since it has no word to show.
template <typename Enum, size_t N>
std::string_view WordOrThrow(const WordTable<Enum, N>& table, Enum value, const char* what)
{
    const auto word = FindWord(table, value);
    if (!word) throw std::runtime_error{Utility::ErrorText{BamErrors::ReadGroup, std::string{"unrecognized "} + what}};
    return *word;
}

// Unlike WordOrThrow, this throws std::out_of_range, and the message includes the escaped word.
template <typename Enum, size_t N>
Enum ValueOrThrow(const WordTable<Enum, N>& table, std::string_view word, const char* what)
{
    const auto value = FindValue(table, word);
    if (!value) {
        throw std::out_of_range{Utility::ErrorText{
            BamErrors::ReadGroup, std::string{"unknown "} + what + " '" + Utility::EscapedText(word) + "'"}};
    }
    return *value;
}

}  // namespace

std::string_view BaseFeatureWord(BaseFeature feature) { return WordOrThrow(BaseFeatureWords, feature, "base feature"); }

// Returns empty instead of throwing, which DecodeDescription relies on to fall through to its
// barcode, strand and codec-key branches.
std::optional<BaseFeature> BaseFeatureFromWord(std::string_view word) { return FindValue(BaseFeatureWords, word); }

std::string_view BarcodeModeWord(BarcodeModeType mode)
{
    return WordOrThrow(BarcodeModeWords, mode, "barcode mode type");
}

std::string_view BarcodeQualityWord(BarcodeQualityType quality)
{
    return WordOrThrow(BarcodeQualityWords, quality, "barcode quality type");
}

BarcodeModeType BarcodeModeFromWord(std::string_view word)
{
    return ValueOrThrow(BarcodeModeWords, word, "barcode mode");
}

BarcodeQualityType BarcodeQualityFromWord(std::string_view word)
{
    return ValueOrThrow(BarcodeQualityWords, word, "barcode quality");
}

std::string PlatformModelName(PlatformModelType model)
{
    return std::string{WordOrThrow(PlatformModelWords, model, "platform model type")};
}

PlatformModelType PlatformModelFromName(std::string_view name)
{
    return ValueOrThrow(PlatformModelWords, name, "platform model");
}

FrameCodec FrameCodecFromName(const std::string& name)
{
    // "Frames" and "CodecV1" must match exactly, while any name starting with "CodecV2" counts as
    // V2. The rest of that name is left to the FrameEncoder that ReadGroupRecord builds from it.
    if (name == "Frames") return FrameCodec::RAW;
    if (name == "CodecV1") return FrameCodec::V1;
    if (name.starts_with("CodecV2")) return FrameCodec::V2;
    throw std::runtime_error{
        Utility::ErrorText{BamErrors::ReadGroup, "unknown codec name '" + Utility::EscapedText(name) + "'"}};
}

std::string FrameCodecName(FrameCodec codec, const Data::FrameEncoder& encoder)
{
    switch (codec) {
        case FrameCodec::RAW: return "Frames";
        case FrameCodec::V1: return "CodecV1";
        // V2 is written under the encoder's name instead of a fixed word, so that
        // DecodeDescription can rebuild the encoder from it.
        case FrameCodec::V2: return encoder.Name();
    }
    // Reached only for a codec value outside the three cases above.
    throw std::runtime_error{Utility::ErrorText{BamErrors::ReadGroup, "unrecognized frame codec"}};
}

std::string_view RecordTypeName(RecordType type)
{
    const auto word = FindWord(RecordTypeWords, type);
    // Unlike the other lookups, this failure is reported under the BAM-record error category.
    if (!word) throw std::runtime_error{Utility::ErrorText{BamErrors::BamRecord, "unknown record type"}};
    return *word;
}

RecordType RecordTypeFromReadType(std::string_view readType) noexcept
{
    // An unknown or empty read type gives UNKNOWN instead of throwing, which keeps this noexcept.
    return FindValue(RecordTypeWords, readType).value_or(RecordType::UNKNOWN);
}

// Any value other than REVERSE gives "FORWARD".
std::string_view StrandWord(Strand strand) { return strand == Strand::REVERSE ? "REVERSE" : "FORWARD"; }

}  // namespace Veskor::BAM
