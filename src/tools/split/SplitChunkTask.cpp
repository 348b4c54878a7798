#include "src/tools/split/SplitChunkTask.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "bam/header/BamErrors.h"
#include "bam/record/ClippedCopy.h"
#include "bam/record/PerBaseLengths.h"
#include "core/utility/ErrorText.h"
#include "finder/BuildSegments.h"
#include "src/tools/payload/SplitTags.h"
#include "src/tools/split/SegmentFlanks.h"

namespace Veskor::Deconcat {
namespace {

// The read's "rq" as a float. A missing or non-float tag ends the run: without it the read
// cannot be filtered, and guessing would split reads the user meant to drop.
float ReadQuality(const BAM::BamRecord& read, const std::string& fileName)
{
    const BAM::RawBamRecord& raw = read.Raw();
    if (!raw.HasTag("rq")) {
        throw std::runtime_error{Utility::ErrorText{BAM::BamErrors::BamRecord, "read has no read quality (rq tag):"}
                                     .Read(raw.Name())
                                     .File(fileName)};
    }
    const BAM::AuxTagValue value = raw.TagValue("rq");
    if (const float* quality = value.GetIf<float>()) return *quality;
    throw std::runtime_error{Utility::ErrorText{BAM::BamErrors::BamRecord, "read quality (rq tag) is not a float:"}
                                 .Read(raw.Name())
                                 .File(fileName)};
}

// The read's "zm". Every record written is named by it, and undo groups the pieces of a ZMW by
// it: without one the names would hold "?" where the hole number belongs.
int32_t HoleNumberTag(const BAM::BamRecord& read, const std::string& fileName)
{
    const BAM::RawBamRecord& raw = read.Raw();
    if (!raw.HasTag("zm")) {
        throw std::runtime_error{Utility::ErrorText{BAM::BamErrors::BamRecord, "read has no hole number (zm tag):"}
                                     .Read(raw.Name())
                                     .File(fileName)};
    }
    try {
        return raw.TagValue("zm").ToInt32();
    } catch (const std::exception& e) {
        throw std::runtime_error{
            Utility::ErrorText{BAM::BamErrors::BamRecord, "hole number (zm tag) is not a 32-bit integer:"}
                .Read(raw.Name())
                .File(fileName)
                .Reason(e.what())};
    }
}

// Checks that the read's per-base tags hold a value per base: a shorter one would be cut short
// without a word, and undo could not join the pieces again.
void CheckPerBaseTags(const BAM::BamRecord& read, const std::string& fileName)
{
    try {
        BAM::CheckPerBaseLengths(read.Raw());
    } catch (const std::runtime_error& e) {
        throw std::runtime_error{Utility::ErrorText::Headless(e.what()).File(fileName)};
    }
}

// A read that already carries one of split's own tags would hand it on to every record cut from it.
void DropSplitTags(BAM::RawBamRecord& raw)
{
    // Nearly every read holds none: then this is four lookups in the tag index.
    for (const std::string_view name : kSplitTags) raw.RemoveTag(name);
}

// The piece [start, end) of the cutter's read, cut into a spent record from `pieces` when it
// has one.
BAM::BamRecord CutPiece(BAM::PieceCutter& cutter, const BAM::BamRecord& read, int32_t start, int32_t end,
                        RecordPool* pieces)
{
    BAM::BamRecord piece;
    if (pieces == nullptr || !pieces->Take(piece)) return cutter.Cut(start, end);
    // A piece that is the whole read is a copy of it, as Cut gives.
    if (!cutter.CutInto(start, end, *piece.Raw().HtslibRecord())) return cutter.Cut(start, end);
    piece.Raw().RebuildTagIndex();
    piece.SetHeader(read.Header());
    piece.ResetDerivedData();
    return piece;
}

}  // namespace

int32_t QueryOffset(const BAM::BamRecord& read) { return BAM::QueryRangeInTags(read.Type()) ? read.QueryStart() : 0; }

SplitChunkTask::SplitChunkTask(const SplitSettings& settings, const AbstractDeconcatAlgorithm& finder,
                               const std::vector<Adapter>& adapters, const std::string& inputFile, RecordPool* pieces)
    : settings_{&settings}
    , finder_{&finder}
    , adapters_{&adapters}
    , inputFile_{&inputFile}
    , pieces_{pieces}
{}

DeconcatResult SplitChunkTask::operator()(std::vector<BAM::BamRecord> chunk) const
{
    DeconcatResult result;
    SplitStatistics& counts = result.statistics;
    const auto numAdapters = static_cast<int32_t>(adapters_->size());

    BAM::PieceCutter cutter;
    FlankPayloadWriter payload;
    // Reused from read to read.
    std::vector<Segment> segments;
    std::vector<const Segment*> passed;
    for (BAM::BamRecord& read : chunk) {
        // A NaN quality goes on, as the comparison is false.
        if (settings_->minReadQuality >= static_cast<double>(ReadQuality(read, *inputFile_))) continue;
        const int32_t holeNumber = HoleNumberTag(read, *inputFile_);
        CheckPerBaseTags(read, *inputFile_);
        // The chunk owns the read: every record below is cut from it, or is it.
        DropSplitTags(read.Raw());
        ++counts.reads;

        const std::string bases = read.FetchBases();
        std::vector<AdapterLocation> locations = finder_->FindAdapters(bases, *adapters_);
        BuildSegments(locations, static_cast<int64_t>(bases.size()), numAdapters, segments);

        passed.clear();
        bool failedPiece = false;
        for (const Segment& segment : segments) {
            if (segment.Passed()) {
                passed.push_back(&segment);
                ++counts.segments;
                // A ligation is an insert written as a segment read: a failed insert or the
                // marker of two overlapping adapters joins nothing.
                const auto key = std::minmax(segment.leftAdapterIndex, segment.rightAdapterIndex);
                ++counts.ligationCounts[{key.first, key.second}];
            } else if (segment.label == SegmentLabel::FAILED) {
                failedPiece = true;
            }
        }
        const auto numPassed = static_cast<int32_t>(passed.size());
        if (numPassed == numAdapters - 1) ++counts.fullArrays;
        counts.arraySizeSum += numPassed;

        if (numPassed > 0) {
            cutter.SetSource(read);
            const int32_t offset = QueryOffset(read);
            const auto readLength = static_cast<int32_t>(bases.size());
            for (int32_t i = 0; i < numPassed; ++i) {
                const Segment& segment = *passed[static_cast<std::size_t>(i)];
                const int32_t begin = segment.interval.lower();
                const int32_t end = segment.interval.upper();
                // Pieces are cut in read order (left flanks, segment, right flanks), which lets
                // the cutter read the per-pulse and modification data about once.
                payload.Left(PiecesIn(segments, segment.leftFlanks), cutter, offset);
                BAM::BamRecord segmentRead = CutPiece(cutter, read, offset + begin, offset + end, pieces_);
                payload.Right(PiecesIn(segments, segment.rightFlanks), cutter, offset);
                BAM::RawBamRecord& raw = segmentRead.Raw();
                raw.AddTag(kSegmentNumberTag, BAM::AuxTagValue{i});
                raw.AddTag(kLeftAdapterTag, BAM::AuxTagValue{segment.leftAdapterIndex});
                raw.AddTag(kRightAdapterTag, BAM::AuxTagValue{segment.rightAdapterIndex});
                raw.AddTag(kFlankPayloadTag, BAM::AuxTagValue{payload.Take()});

                const int32_t length = end - begin;
                result.readLengths.push_back({holeNumber, readLength, length, numPassed});
                counts.segmentLengthSum += length;
                result.segmentReads.push_back(std::move(segmentRead));
            }
        }
        if (numPassed == 0 || failedPiece) {
            // The whole-read copy is the read itself, without another copy.
            read.Raw().AddTag(kSegmentNumberTag, BAM::AuxTagValue{int32_t{-1}});
            result.nonPassingReads.push_back(std::move(read));
        }
    }
    // Dropped and cut reads (the moved-from ones are empty) go back for reuse.
    for (BAM::BamRecord& read : chunk) {
        if (std::as_const(read).Raw().HtslibRecord()->m_data > 0) result.spentInputs.push_back(std::move(read));
    }
    return result;
}

}  // namespace Veskor::Deconcat
