/*
 * Reads and writes @RG header lines whose DS value is a semicolon-separated list of key=value
 * pairs: read type, SOURCE, kits, feature tags with codec names, barcode data and strand. FromSam
 * routes each tab-separated field by tag. ID goes through SetId, which splits off a barcode
 * suffix, and DS goes through DecodeDescription, which also requires that SEGMENT and SOURCE come
 * together. ToSam and EncodeDescription write everything back in a fixed order and always add PL
 * and PM. ConvertToSegment and RevertFromSegment move the read type to or from SOURCE, then
 * rebuild the id from movie name, read type, strand and barcodes.
 */
#include "bam/header/ReadGroupRecord.h"

#include <stdexcept>
#include <string_view>

#include "bam/header/BamErrors.h"
#include "bam/header/ReadGroupId.h"
#include "bam/header/SamTag.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {
namespace {

constexpr std::string_view IdTag = "ID";
constexpr std::string_view DescriptionTag = "DS";
constexpr std::string_view PlatformTag = "PL";
constexpr std::string_view PlatformModelTag = "PM";
// Written as the PL value by every ToSam; a PL value that is read is ignored.
constexpr std::string_view Platform = "VESKOR";

// Description keys.
constexpr std::string_view ReadTypeKey = "READTYPE";
constexpr std::string_view SourceKey = "SOURCE";
constexpr std::string_view BindingKitKey = "BINDINGKIT";
constexpr std::string_view SequencingKitKey = "SEQUENCINGKIT";
constexpr std::string_view BasecallerVersionKey = "BASECALLERVERSION";
constexpr std::string_view FrameRateKey = "FRAMERATEHZ";
constexpr std::string_view ControlKey = "CONTROL";
// DecodeDescription sends every key starting with this prefix to the barcode branch. An unlisted
// Barcode* key is dropped there and is never tried as a feature or codec key.
constexpr std::string_view BarcodeKeyPrefix = "Barcode";
constexpr std::string_view BarcodeFileKey = "BarcodeFile";
constexpr std::string_view BarcodeHashKey = "BarcodeHash";
constexpr std::string_view BarcodeCountKey = "BarcodeCount";
constexpr std::string_view BarcodeModeKey = "BarcodeMode";
constexpr std::string_view BarcodeQualityKey = "BarcodeQuality";
constexpr std::string_view StrandKey = "STRAND";

// Being noreturn lets SetId call this from its catch block without a return after it.
[[noreturn]] void ThrowMalformedId(const std::string& id)
{
    throw std::runtime_error{Utility::ErrorText{
        BamErrors::ReadGroup, "could not fetch barcodes from malformed read group ID: " + Utility::EscapedText(id) +
                                  " Must be in the form: {RGID_STRING}/{bcForward}--{bcReverse}"}};
}

// Builds "key=value;key=value..." one item at a time.
class DescriptionWriter
{
public:
    // The separator goes only between items. For example, Add("READTYPE","CCS") then
    // Add("CONTROL","TRUE") gives "READTYPE=CCS;CONTROL=TRUE".
    void Add(std::string_view key, std::string_view value)
    {
        if (!text_.empty()) text_ += ';';
        text_ += key;
        text_ += '=';
        text_ += value;
    }
    void AddIfSet(std::string_view key, std::string_view value)
    {
        if (!value.empty()) Add(key, value);
    }
    // Moves the text out, so a writer is meant to be taken from once.
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
};

// Rethrows stoull's errors as the same exception types but with the value in the message. Text
// after the leading digits is ignored, so "12x" gives 12.
uint64_t ParseBarcodeCount(const std::string& value)
{
    try {
        return std::stoull(value);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument{
            Utility::ErrorText{BamErrors::ReadGroup, "invalid BarcodeCount '" + Utility::EscapedText(value) + "'"}};
    } catch (const std::out_of_range&) {
        throw std::out_of_range{Utility::ErrorText{BamErrors::ReadGroup,
                                                   "BarcodeCount out of range '" + Utility::EscapedText(value) + "'"}};
    }
}

}  // namespace

ReadGroupRecord ReadGroupRecord::FromSam(const std::string& line)
{
    ReadGroupRecord record;
    BAM::CustomTags customTags;
    // A line of four characters or fewer yields no fields instead of an error. The first four
    // characters are skipped unchecked.
    const std::string_view fields = line.size() > 4 ? std::string_view{line}.substr(4) : std::string_view{};
    for (const auto& text : Utility::Split(fields, '\t')) {
        auto field = SamField::FromText(text, "@RG");
        const std::string_view tag = field.tag;
        if (tag == IdTag) {
            // SetId copies the value and may throw for a malformed barcode suffix.
            record.SetId(field.value);
        } else if (tag == DescriptionTag) {
            // Decodes into the record being built, so a second DS field updates the fields the
            // first one set instead of starting over.
            record.DecodeDescription(field.value);
        } else if (tag == PlatformModelTag) {
            // Throws std::out_of_range for a word not in the platform model table.
            record.platformModel_ = PlatformModelFromName(field.value);
        } else if (tag == PlatformTag) {
            // The writer always states its own platform.
        } else if (tag == "CN") {
            record.sequencingCenter_ = std::move(field.value);
        } else if (tag == "DT") {
            record.date_ = std::move(field.value);
        } else if (tag == "FO") {
            record.flowOrder_ = std::move(field.value);
        } else if (tag == "KS") {
            record.keySequence_ = std::move(field.value);
        } else if (tag == "LB") {
            record.library_ = std::move(field.value);
        } else if (tag == "PG") {
            record.programs_ = std::move(field.value);
        } else if (tag == "PI") {
            record.predictedInsertSize_ = std::move(field.value);
        } else if (tag == "PU") {
            // PU holds the movie name, which RecomputeId hashes into the id.
            record.movieName_ = std::move(field.value);
        } else if (tag == "SM") {
            record.sample_ = std::move(field.value);
        } else {
            customTags[field.tag] = std::move(field.value);
        }
    }
    record.customTags_ = std::move(customTags);
    return record;
}

std::string ReadGroupRecord::ToSam() const
{
    std::string line{"@RG"};
    AppendSamTag(line, IdTag, id_);
    // PL is always VESKOR, whatever was read.
    AppendSamTag(line, PlatformTag, Platform);
    // Never empty, because EncodeDescription always adds READTYPE, even when the read type is
    // empty.
    AppendSamTagIfSet(line, DescriptionTag, EncodeDescription());
    AppendSamTagIfSet(line, "CN", sequencingCenter_);
    AppendSamTagIfSet(line, "DT", date_);
    AppendSamTagIfSet(line, "FO", flowOrder_);
    AppendSamTagIfSet(line, "KS", keySequence_);
    AppendSamTagIfSet(line, "LB", library_);
    AppendSamTagIfSet(line, "PG", programs_);
    AppendSamTagIfSet(line, "PI", predictedInsertSize_);
    AppendSamTagIfSet(line, "PU", movieName_);
    AppendSamTagIfSet(line, "SM", sample_);
    // PM is always written; PlatformModelName throws for a model without a word.
    AppendSamTag(line, PlatformModelTag, PlatformModelName(platformModel_));
    AppendCustomTags(line, customTags_);
    return line;
}

void ReadGroupRecord::SetId(const std::string& id)
{
    // Barcodes are cleared first, so when a malformed suffix throws, barcodes_ is empty while id_
    // and baseId_ keep their old values.
    barcodes_.reset();
    std::string baseId = id;
    // Only the first '/' counts; everything after it is split on '-'.
    const auto slash = id.find('/');
    if (slash != std::string::npos) {
        // For the suffix "7--12", the three pieces are "7", the empty text between the dashes, and
        // "12".
        const auto pieces = Utility::Split(std::string_view{id}.substr(slash + 1), '-');
        if (pieces.size() != 3) ThrowMalformedId(id);
        unsigned long forward = 0;
        unsigned long reverse = 0;
        try {
            // stoul throws when a piece does not start with a number; both of its exception types
            // are caught as std::exception and reported as a malformed id.
            forward = std::stoul(pieces[0]);
            reverse = std::stoul(pieces[2]);
        } catch (const std::exception&) {
            ThrowMalformedId(id);
        }
        // Values are kept modulo 65536 and reinterpreted as signed, so 65535 becomes -1 and 65536
        // becomes 0. This matches BarcodedReadGroupIdOf, which writes them back as unsigned 16-bit
        // numbers.
        barcodes_ = BarcodePair{static_cast<int16_t>(static_cast<uint16_t>(forward)),
                                static_cast<int16_t>(static_cast<uint16_t>(reverse))};
        // BaseId is the text before the slash, and Id the whole text.
        baseId.resize(slash);
    }
    baseId_ = std::move(baseId);
    id_ = id;
}

std::string ReadGroupRecord::EncodeDescription() const
{
    DescriptionWriter description;
    description.Add(ReadTypeKey, readType_);
    if (sourceReadType_) description.Add(SourceKey, *sourceReadType_);
    for (const auto& [feature, tag] : features_) {
        // The word is looked up before the empty-tag check, so a feature without a word throws
        // even when its tag is empty.
        const auto word = BaseFeatureWord(feature);
        if (tag.empty()) continue;
        std::string key{word};
        // IPD and PulseWidth keys carry their codec, as in "Ipd:CodecV1". DecodeDescription reads
        // that form back in its last branch, because such a key is not a plain feature word.
        if (feature == BaseFeature::IPD) {
            key += ':';
            key += FrameCodecName(ipdCodec_, ipdEncoder_);
        } else if (feature == BaseFeature::PULSE_WIDTH) {
            key += ':';
            key += FrameCodecName(pulseWidthCodec_, pulseWidthEncoder_);
        }
        description.Add(key, tag);
    }
    description.AddIfSet(BindingKitKey, bindingKit_);
    description.AddIfSet(SequencingKitKey, sequencingKit_);
    description.AddIfSet(BasecallerVersionKey, basecallerVersion_);
    description.AddIfSet(FrameRateKey, frameRateHz_);
    if (control_) description.Add(ControlKey, "TRUE");
    // Five fields are written, even the empty ones, and only when hasBarcodeData_ is set.
    if (hasBarcodeData_) {
        const auto qualityWord = BarcodeQualityWord(barcodeQuality_);
        const auto modeWord = BarcodeModeWord(barcodeMode_);
        description.Add(BarcodeFileKey, barcodeFile_);
        description.Add(BarcodeHashKey, barcodeHash_);
        description.Add(BarcodeCountKey, std::to_string(barcodeCount_));
        description.Add(BarcodeModeKey, modeWord);
        description.Add(BarcodeQualityKey, qualityWord);
    }
    if (strand_) description.Add(StrandKey, StrandWord(*strand_));
    return description.Take();
}

void ReadGroupRecord::DecodeDescription(const std::string& description)
{
    const auto pieces = Utility::Split(description, ';');
    // With no pieces, the derived flag and the SEGMENT/SOURCE checks below are skipped and the
    // record is left as it was.
    if (pieces.empty()) return;
    for (const auto& piece : pieces) {
        const auto equals = piece.find('=');
        // A piece without '=' is skipped.
        if (equals == std::string::npos) continue;
        // The split is at the first '=', so a value may itself contain '='.
        const std::string key = piece.substr(0, equals);
        std::string value = piece.substr(equals + 1);

        if (key == ReadTypeKey) {
            readType_ = std::move(value);
        } else if (key == SourceKey) {
            sourceReadType_ = std::move(value);
        } else if (key == BindingKitKey) {
            bindingKit_ = std::move(value);
        } else if (key == SequencingKitKey) {
            sequencingKit_ = std::move(value);
        } else if (key == BasecallerVersionKey) {
            basecallerVersion_ = std::move(value);
        } else if (key == FrameRateKey) {
            frameRateHz_ = std::move(value);
        } else if (key == ControlKey) {
            // Any value other than "TRUE" turns control off.
            control_ = value == "TRUE";
        } else if (const auto feature = BaseFeatureFromWord(key)) {
            // A bare feature word stores the tag and leaves that feature's codec unchanged.
            features_[*feature] = std::move(value);
        } else if (key.starts_with(BarcodeKeyPrefix)) {
            if (key == BarcodeFileKey) {
                barcodeFile_ = std::move(value);
            } else if (key == BarcodeHashKey) {
                barcodeHash_ = std::move(value);
            } else if (key == BarcodeCountKey) {
                // Throws std::invalid_argument or std::out_of_range for a bad count, leaving the
                // fields decoded so far in place.
                barcodeCount_ = ParseBarcodeCount(value);
            } else if (key == BarcodeModeKey) {
                barcodeMode_ = BarcodeModeFromWord(value);
            } else if (key == BarcodeQualityKey) {
                barcodeQuality_ = BarcodeQualityFromWord(value);
            }
        } else if (key == StrandKey) {
            // Any value other than FORWARD's word is read as reverse.
            strand_ = value == StrandWord(BAM::Strand::FORWARD) ? BAM::Strand::FORWARD : BAM::Strand::REVERSE;
        } else {
            // Handles "feature:codec" keys. A key with other than exactly one ':', or with an
            // unknown feature, is dropped. An unknown codec name throws from FrameCodecFromName.
            const auto keyParts = Utility::Split(key, ':');
            if (keyParts.size() != 2) continue;
            if (keyParts[0] == BaseFeatureWord(BaseFeature::IPD)) {
                // The whole codec name becomes the encoder's name, so a version-2 name keeps its
                // suffix for FrameEncoder to read.
                SetIpdCodec(FrameCodecFromName(keyParts[1]), keyParts[1]);
                features_[BaseFeature::IPD] = std::move(value);
            } else if (keyParts[0] == BaseFeatureWord(BaseFeature::PULSE_WIDTH)) {
                SetPulseWidthCodec(FrameCodecFromName(keyParts[1]), keyParts[1]);
                features_[BaseFeature::PULSE_WIDTH] = std::move(value);
            }
        }
    }

    // Derived from whether a barcode file was read, overriding SetHasBarcodeData. Barcode fields
    // read without a BarcodeFile are therefore not written back by EncodeDescription.
    hasBarcodeData_ = !barcodeFile_.empty();
    // These checks run after every field is stored, so a throw leaves the record updated but
    // inconsistent.
    const bool isSegment = readType_ == RecordTypeName(RecordType::SEGMENT);
    if (isSegment && !sourceReadType_) {
        throw std::runtime_error{
            Utility::ErrorText{BamErrors::ReadGroup, "segment read group is missing SOURCE type;"}};
    }
    if (!isSegment && sourceReadType_) {
        throw std::runtime_error{
            Utility::ErrorText{BamErrors::ReadGroup, "non-segment read groups cannot have a SOURCE type"}};
    }
}

ReadGroupRecord& ReadGroupRecord::ConvertToSegment()
{
    // On a record that is already SEGMENT, this stores SEGMENT as its SOURCE.
    sourceReadType_ = readType_;
    readType_ = RecordTypeName(RecordType::SEGMENT);
    RecomputeId();
    return *this;
}

ReadGroupRecord& ReadGroupRecord::RevertFromSegment()
{
    // Checked before any change, so a throw leaves the record untouched.
    if (!sourceReadType_) {
        throw std::runtime_error{
            Utility::ErrorText{BamErrors::ReadGroup, "cannot revert from SEGMENT without a SOURCE read type"}};
    }
    readType_ = std::move(*sourceReadType_);
    sourceReadType_.reset();
    RecomputeId();
    return *this;
}

void ReadGroupRecord::RecomputeId()
{
    // The new id goes through SetId, which parses the suffix just built and sets BaseId to the
    // bare hash. The barcodes survive because SetId reads the unsigned 16-bit numbers back to the
    // same signed values.
    SetId(barcodes_ ? BarcodedReadGroupIdOf(movieName_, readType_, *barcodes_, strand_)
                    : ReadGroupIdOf(movieName_, readType_, strand_));
}

void ReadGroupRecord::SetIpdCodec(FrameCodec codec, const std::string& encoderName)
{
    // The encoder is built before anything is assigned, so if its name is rejected, neither the
    // encoder nor the codec changes.
    ipdEncoder_ = Data::FrameEncoder{encoderName};
    ipdCodec_ = codec;
}

void ReadGroupRecord::SetPulseWidthCodec(FrameCodec codec, const std::string& encoderName)
{
    pulseWidthEncoder_ = Data::FrameEncoder{encoderName};
    pulseWidthCodec_ = codec;
}

}  // namespace Veskor::BAM
