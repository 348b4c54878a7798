/*
 * Builds the flank payload of one segment as a JSON tree from the piece records. SegmentFlanksJson
 * picks the left and right flank pieces with PiecesIn. FlankSideJson cuts each piece not labelled
 * FAILED out of the read with the shared cutter and adds its label to the object
 * RecordToJsonSegment makes. Fields that are absent or empty get no key rather than a null.
 */
#include "tests/support/SegmentFlanksJson.h"

#include <string>
#include <string_view>
#include <utility>

#include "bam/record/BamRecord.h"
#include "bam/record/ClippedCopy.h"
#include "src/tools/payload/SegmentFlanksCodec.h"
#include "src/tools/split/SegmentFlanks.h"

namespace Veskor::TestSupport {

nlohmann::json RecordToJsonSegment(const BAM::BamRecord& piece)
{
    nlohmann::json object = nlohmann::json::object();
    std::string bases = piece.FetchBases();
    if (!bases.empty()) object["seq"] = std::move(bases);
    std::string qualities = piece.FetchQualities().Fastq();
    if (!qualities.empty()) object["qual"] = std::move(qualities);
    const BAM::RawBamRecord& raw = piece.Raw();
    // qs and qe are written as integers only when the record carries the tag.
    if (raw.HasTag("qs")) object["qs"] = raw.TagValue("qs").ToInt32();
    if (raw.HasTag("qe")) object["qe"] = raw.TagValue("qe").ToInt32();
    // Keys follow the order of kFlankTextTags; tags whose text is empty are left out.
    for (const std::string_view name : Deconcat::kFlankTextTags) {
        std::string text = Deconcat::StringTagValue(piece, name);
        if (!text.empty()) object[std::string{name}] = std::move(text);
    }
    for (const std::string_view name : Deconcat::kFlankArrayTags) {
        std::vector<int32_t> values = Deconcat::IntegerArrayTagValues(piece, name);
        if (!values.empty()) object[std::string{name}] = std::move(values);
    }
    return object;
}

nlohmann::json FlankSideJson(std::span<const Deconcat::Segment> pieces, BAM::PieceCutter& cutter, int32_t queryOffset)
{
    // The first push_back turns the null into an array, so a side stays null only when the span is
    // empty or every piece is FAILED.
    nlohmann::json side;  // null until a piece is included
    for (const Deconcat::Segment& piece : pieces) {
        if (piece.label == Deconcat::SegmentLabel::FAILED) continue;
        // Piece intervals are relative to the query offset: with queryOffset 100, an interval [5,
        // 20) cuts [105, 120).
        const BAM::BamRecord record =
            cutter.Cut(queryOffset + piece.interval.lower(), queryOffset + piece.interval.upper());
        nlohmann::json object = RecordToJsonSegment(record);
        object["label"] = Deconcat::LabelText(piece);
        side.push_back(std::move(object));
    }
    return side;
}

nlohmann::json SegmentFlanksJson(const std::vector<Deconcat::Segment>& pieces, const Deconcat::Segment& segment,
                                 BAM::PieceCutter& cutter, int32_t queryOffset)
{
    nlohmann::json payload = nlohmann::json::object();
    // The left side is cut before the right, both through the same cutter.
    payload["left"] = FlankSideJson(Deconcat::PiecesIn(pieces, segment.leftFlanks), cutter, queryOffset);
    payload["right"] = FlankSideJson(Deconcat::PiecesIn(pieces, segment.rightFlanks), cutter, queryOffset);
    return payload;
}

}  // namespace Veskor::TestSupport
