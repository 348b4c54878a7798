#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "bam/header/CustomTags.h"
#include "bam/header/ReadGroupTypes.h"
#include "core/data/FrameCodec.h"

namespace Veskor::BAM {

// One @RG entry: the standard SAM read-group tags plus what this system keeps in the
// description (DS): read type, SOURCE read type, kits, feature tags with their frame codecs,
// barcode data and strand. A value: copies own their own frame encoders.
class ReadGroupRecord
{
public:
    ReadGroupRecord() = default;

    // Parses one @RG line (without its line end). Throws std::out_of_range for a field under
    // three characters or an unknown PM word, and the errors of SetId and DecodeDescription.
    static ReadGroupRecord FromSam(const std::string& line);

    // The @RG line without its line end: ID, PL:VESKOR, DS when not empty, the other SAM tags
    // when not empty, PM, then the custom tags. Throws the errors of EncodeDescription and
    // PlatformModelName.
    std::string ToSam() const;

    // Sets the id and reads a "/<forward>--<reverse>" barcode suffix from it. Throws
    // std::runtime_error for a malformed suffix, keeping the old id (barcodes are cleared).
    void SetId(const std::string& id);

    // The DS value. Throws std::runtime_error for an enumeration value without a word.
    std::string EncodeDescription() const;

    // Reads a DS value into the record; fields it does not name keep their values. Throws
    // std::runtime_error for an unknown codec name and for SEGMENT without SOURCE or SOURCE
    // without SEGMENT, std::invalid_argument / std::out_of_range for bad barcode values.
    void DecodeDescription(const std::string& description);

    // Makes this a SEGMENT read group that keeps its read type as SOURCE, under the id made from
    // movie name, "SEGMENT", strand and barcodes. Returns this record.
    ReadGroupRecord& ConvertToSegment();

    // Restores the SOURCE read type and recomputes the id. Throws std::runtime_error (and changes
    // nothing) when there is no SOURCE read type. Returns this record.
    ReadGroupRecord& RevertFromSegment();

    // The id as given to SetId, the id without its barcode suffix, and the barcodes read from it.
    const std::string& Id() const { return id_; }
    const std::string& BaseId() const { return baseId_; }
    const std::optional<BarcodePair>& Barcodes() const { return barcodes_; }

    // The SAM tags CN, DT, FO, KS, LB, PG, PI, PU (the movie name), SM and PM.
    const std::string& SequencingCenter() const { return sequencingCenter_; }
    const std::string& Date() const { return date_; }
    const std::string& FlowOrder() const { return flowOrder_; }
    const std::string& KeySequence() const { return keySequence_; }
    const std::string& Library() const { return library_; }
    const std::string& Programs() const { return programs_; }
    const std::string& PredictedInsertSize() const { return predictedInsertSize_; }
    const std::string& MovieName() const { return movieName_; }
    const std::string& Sample() const { return sample_; }
    PlatformModelType PlatformModel() const { return platformModel_; }

    // What the description holds. Setters below store values unchecked.
    const std::string& ReadType() const { return readType_; }
    const std::optional<std::string>& SourceReadType() const { return sourceReadType_; }
    const std::string& BindingKit() const { return bindingKit_; }
    const std::string& SequencingKit() const { return sequencingKit_; }
    const std::string& BasecallerVersion() const { return basecallerVersion_; }
    const std::string& FrameRateHz() const { return frameRateHz_; }
    bool Control() const { return control_; }

    FrameCodec IpdCodec() const { return ipdCodec_; }
    FrameCodec PulseWidthCodec() const { return pulseWidthCodec_; }
    const Data::FrameEncoder& IpdEncoder() const { return ipdEncoder_; }
    const Data::FrameEncoder& PulseWidthEncoder() const { return pulseWidthEncoder_; }

    bool HasBarcodeData() const { return hasBarcodeData_; }
    const std::string& BarcodeFile() const { return barcodeFile_; }
    const std::string& BarcodeHash() const { return barcodeHash_; }
    uint64_t BarcodeCount() const { return barcodeCount_; }
    BarcodeModeType BarcodeMode() const { return barcodeMode_; }
    BarcodeQualityType BarcodeQuality() const { return barcodeQuality_; }

    // Record tag names of the features, by feature.
    const std::map<BaseFeature, std::string>& Features() const { return features_; }

    const std::optional<BAM::Strand>& Strand() const { return strand_; }
    const BAM::CustomTags& CustomTags() const { return customTags_; }

    void SetSequencingCenter(std::string v) { sequencingCenter_ = std::move(v); }
    void SetDate(std::string v) { date_ = std::move(v); }
    void SetFlowOrder(std::string v) { flowOrder_ = std::move(v); }
    void SetKeySequence(std::string v) { keySequence_ = std::move(v); }
    void SetLibrary(std::string v) { library_ = std::move(v); }
    void SetPrograms(std::string v) { programs_ = std::move(v); }
    void SetPredictedInsertSize(std::string v) { predictedInsertSize_ = std::move(v); }
    void SetMovieName(std::string v) { movieName_ = std::move(v); }
    void SetSample(std::string v) { sample_ = std::move(v); }
    void SetPlatformModel(PlatformModelType v) { platformModel_ = v; }

    void SetReadType(std::string v) { readType_ = std::move(v); }
    void SetSourceReadType(std::optional<std::string> v) { sourceReadType_ = std::move(v); }
    void SetBindingKit(std::string v) { bindingKit_ = std::move(v); }
    void SetSequencingKit(std::string v) { sequencingKit_ = std::move(v); }
    void SetBasecallerVersion(std::string v) { basecallerVersion_ = std::move(v); }
    void SetFrameRateHz(std::string v) { frameRateHz_ = std::move(v); }
    void SetControl(bool v) { control_ = v; }

    // Sets a kinetics codec together with its encoder. Throws FrameEncoder's errors for a
    // malformed version-2 name.
    void SetIpdCodec(FrameCodec codec, const std::string& encoderName = "CodecV1");
    void SetPulseWidthCodec(FrameCodec codec, const std::string& encoderName = "CodecV1");

    void SetHasBarcodeData(bool v) { hasBarcodeData_ = v; }
    void SetBarcodeFile(std::string v) { barcodeFile_ = std::move(v); }
    void SetBarcodeHash(std::string v) { barcodeHash_ = std::move(v); }
    void SetBarcodeCount(uint64_t v) { barcodeCount_ = v; }
    void SetBarcodeMode(BarcodeModeType v) { barcodeMode_ = v; }
    void SetBarcodeQuality(BarcodeQualityType v) { barcodeQuality_ = v; }

    void SetFeatures(std::map<BaseFeature, std::string> v) { features_ = std::move(v); }
    void SetFeatureTag(BaseFeature feature, std::string tag) { features_[feature] = std::move(tag); }
    void SetStrand(std::optional<BAM::Strand> v) { strand_ = v; }
    void SetCustomTags(BAM::CustomTags v) { customTags_ = std::move(v); }

private:
    void RecomputeId();

    std::string id_;
    std::string sequencingCenter_;
    std::string date_;
    std::string flowOrder_;
    std::string keySequence_;
    std::string library_;
    std::string programs_;
    std::string predictedInsertSize_;
    std::string movieName_;
    std::string sample_;
    PlatformModelType platformModel_ = PlatformModelType::VANTAGE;
    std::string readType_{RecordTypeName(RecordType::UNKNOWN)};
    std::optional<std::string> sourceReadType_;
    std::string bindingKit_;
    std::string sequencingKit_;
    std::string basecallerVersion_;
    std::string frameRateHz_;
    bool control_ = false;
    FrameCodec ipdCodec_ = FrameCodec::V1;
    FrameCodec pulseWidthCodec_ = FrameCodec::V1;
    bool hasBarcodeData_ = false;
    std::string barcodeFile_;
    std::string barcodeHash_;
    uint64_t barcodeCount_ = 0;
    BarcodeModeType barcodeMode_ = BarcodeModeType::NONE;
    BarcodeQualityType barcodeQuality_ = BarcodeQualityType::NONE;
    std::map<BaseFeature, std::string> features_;
    std::optional<BAM::Strand> strand_;
    std::optional<BarcodePair> barcodes_;
    std::string baseId_;
    Data::FrameEncoder ipdEncoder_;
    Data::FrameEncoder pulseWidthEncoder_;
    BAM::CustomTags customTags_;
};

}  // namespace Veskor::BAM
