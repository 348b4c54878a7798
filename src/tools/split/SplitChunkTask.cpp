#include "src/tools/split/SplitChunkTask.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "bam/record/ClippedCopy.h"
#include "finder/BuildSegments.h"
#include "src/tools/split/SegmentFlanks.h"

namespace Veskor::Deconcat {
namespace {

constexpr std::string_view kSegmentIndexTag = "di";

// The read's "rq" as a float. A missing or non-float tag ends the run: without it the read
// cannot be filtered, and guessing would split reads the user meant to drop.
float ReadQuality(const BAM::BamRecord& read)
{
    const BAM::RawBamRecord& raw = read.Raw();
    if (!raw.HasTag("rq")) {
        throw std::runtime_error{"Bam record missing the read quality tag (rq): '" + raw.Name() + "'"};
    }
    const BAM::AuxTagValue value = raw.TagValue("rq");
    if (const float* quality = value.GetIf<float>()) return *quality;
    throw std::runtime_error{"Bam record read quality tag (rq) is not a float: '" + raw.Name() + "'"};
}

// Appends each tag the record does not hold yet, as a 32-bit integer ("i"), then indexes once.
void AddIntegerTagsIfAbsent(BAM::RawBamRecord& raw, std::initializer_list<std::pair<std::string_view, int32_t>> tags)
{
    bool added = false;
    for (const auto& [name, value] : tags) {
        if (raw.HasTag(name)) continue;
        raw.AppendTag(name, BAM::AuxTagValue{value});
        added = true;
    }
    if (added) raw.RebuildTagIndex();
}

void AddPayloadIfAbsent(BAM::RawBamRecord& raw, std::vector<uint8_t> payload)
{
    if (raw.HasTag("ds")) return;
    raw.AppendTag("ds", BAM::AuxTagValue{std::move(payload)});
    raw.RebuildTagIndex();
}

}  // namespace

void AddStatistics(SplitStatistics& total, const SplitStatistics& part)
{
    total.numReads += part.numReads;
    total.numSegments += part.numSegments;
    total.numLigations += part.numLigations;
    total.numFullArrays += part.numFullArrays;
    total.segmentLengthSum += part.segmentLengthSum;
    total.segmentLengthCount += part.segmentLengthCount;
    total.arraySizeSum += part.arraySizeSum;
    total.arraySizeCount += part.arraySizeCount;
    for (const auto& [pair, count] : part.ligationCounts) {
        if (count != 0) total.ligationCounts[pair] += count;
    }
}

SplitStatistics StatisticsPrototype(int32_t numAdapters)
{
    SplitStatistics statistics;
    statistics.numAdapters = numAdapters;
    for (int32_t i = 0; i < numAdapters; ++i) {
        for (int32_t j = 0; j < numAdapters; ++j) statistics.ligationCounts.emplace(std::pair{i, j}, 0);
    }
    return statistics;
}

int32_t QueryOffset(const BAM::BamRecord& read)
{
    const BAM::RecordType type = read.Type();
    if (type == BAM::RecordType::CCS || type == BAM::RecordType::TRANSCRIPT) return 0;
    return read.QueryStart();
}

SplitChunkTask::SplitChunkTask(const SplitSettings& settings, const AbstractDeconcatAlgorithm& finder,
                               const std::vector<Adapter>& adapters)
    : settings_{&settings}
    , finder_{&finder}
    , adapters_{&adapters}
{}

DeconcatResult SplitChunkTask::operator()(std::vector<BAM::BamRecord> chunk) const
{
    DeconcatResult result;
    SplitStatistics& counts = result.statistics;
    counts.numAdapters = static_cast<int32_t>(adapters_->size());

    BAM::PieceCutter cutter;
    FlankPayloadWriter payload;
    std::vector<const Segment*> passed;
    for (BAM::BamRecord& read : chunk) {
        // A NaN quality goes on, as the comparison is false.
        if (settings_->minReadQuality >= static_cast<double>(ReadQuality(read))) continue;
        ++counts.numReads;

        const std::string bases = read.FetchBases();
        std::vector<AdapterLocation> locations = finder_->FindAdapters(bases, *adapters_);
        const std::vector<Segment> segments = BuildSegments(std::move(locations), bases, counts);

        passed.clear();
        bool failedPiece = false;
        for (const Segment& segment : segments) {
            if (segment.passed) {
                passed.push_back(&segment);
                ++counts.numSegments;
            } else if (segment.label == "FAILED") {
                failedPiece = true;
            }
            if (segment.leftAdapterIndex != -1 && segment.rightAdapterIndex != -1) {
                const auto key = std::minmax(segment.leftAdapterIndex, segment.rightAdapterIndex);
                ++counts.ligationCounts[{key.first, key.second}];
                ++counts.numLigations;
            }
        }
        const auto numPassed = static_cast<int32_t>(passed.size());
        if (numPassed == counts.numAdapters - 1) ++counts.numFullArrays;
        counts.arraySizeSum += numPassed;
        ++counts.arraySizeCount;

        if (numPassed > 0) {
            cutter.SetSource(read);
            const int32_t offset = QueryOffset(read);
            const int32_t holeNumber = read.HoleNumber();
            const auto readLength = static_cast<int32_t>(bases.size());
            for (int32_t i = 0; i < numPassed; ++i) {
                const Segment& segment = *passed[static_cast<std::size_t>(i)];
                const int32_t begin = segment.interval.lower();
                const int32_t end = segment.interval.upper();
                // Pieces are cut in read order (left flanks, segment, right flanks), which lets
                // the cutter read the per-pulse and modification data about once.
                payload.Left(segment.leftFlanks, cutter, offset);
                BAM::BamRecord segmentRead = cutter.Cut(offset + begin, offset + end);
                payload.Right(segment.rightFlanks, cutter, offset);
                BAM::RawBamRecord& raw = segmentRead.Raw();
                AddIntegerTagsIfAbsent(
                    raw, {{kSegmentIndexTag, i}, {"dl", segment.leftAdapterIndex}, {"dr", segment.rightAdapterIndex}});
                AddPayloadIfAbsent(raw, payload.Take());

                const int32_t length = end - begin;
                result.readLengths.push_back({holeNumber, readLength, length, numPassed});
                counts.segmentLengthSum += length;
                ++counts.segmentLengthCount;
                result.records.push_back(std::move(segmentRead));
            }
        }
        if (numPassed == 0 || failedPiece) {
            // The chunk owns the read: it becomes the whole-read copy without another copy.
            AddIntegerTagsIfAbsent(read.Raw(), {{kSegmentIndexTag, -1}});
            result.records.push_back(std::move(read));
        }
    }
    // Dropped and cut reads (the moved-from ones are empty) go back for reuse.
    for (BAM::BamRecord& read : chunk) {
        if (std::as_const(read).Raw().HtslibRecord()->m_data > 0) result.spentInputs.push_back(std::move(read));
    }
    return result;
}

}  // namespace Veskor::Deconcat
