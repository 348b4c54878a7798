/*
 * Turns the pieces of a cut read into the flank payload of one segment read. EncodeSegmentFlanks
 * drives a FlankPayloadWriter. Left and Right each write a side header with the count of
 * non-FAILED pieces, then Pieces cuts each such piece through the shared cutter. Piece gathers its
 * bases, qualities, query range and carried tags into reused buffers for the encoder. Take hands
 * the bytes over and empties the writer. The tag readers also stand alone and throw for a tag of
 * the wrong type.
 */
#include "src/tools/split/SegmentFlanks.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "bam/record/BamRecord.h"
#include "bam/record/ClippedCopy.h"
#include "core/utility/Alarm.h"

namespace Veskor::Deconcat {
namespace {

// The kind a tag that is no integer array is named by in the alarm.
template <typename T>
std::string KindName()
{
    // Types outside this list give an empty kind name.
    if constexpr (std::is_same_v<T, int8_t>) return "int8_t";
    if constexpr (std::is_same_v<T, uint8_t>) return "uint8_t";
    if constexpr (std::is_same_v<T, int16_t>) return "int16_t";
    if constexpr (std::is_same_v<T, uint16_t>) return "uint16_t";
    if constexpr (std::is_same_v<T, int32_t>) return "int32_t";
    if constexpr (std::is_same_v<T, uint32_t>) return "uint32_t";
    if constexpr (std::is_same_v<T, float>) return "float";
    if constexpr (std::is_same_v<T, std::string>) return "string";
    if constexpr (std::is_same_v<T, std::vector<float>>) return "vector<float>";
    return "";
}

[[noreturn]] void ThrowUnknownTagType(const std::string& kind)
{
    // Alarm files and their readers key on the source file, function and line an alarm names, so
    // this alarm keeps its fixed place values wherever the code that raises it lives.
    throw Utility::AlarmException{"src/tools/split/AbstractDeconcatAlgorithm",
                                  "operator()",
                                  74,
                                  "Internal error",
                                  "Unknown tag type " + kind,
                                  "FATAL",
                                  "",
                                  ""};
}

std::size_t IncludedPieces(std::span<const Segment> pieces)
{
    // Must count exactly the pieces that Pieces writes, which skips FAILED ones, so the side
    // header matches what follows it.
    return static_cast<std::size_t>(std::count_if(
        pieces.begin(), pieces.end(), [](const Segment& piece) { return piece.label != SegmentLabel::FAILED; }));
}

}  // namespace

std::string StringTagValue(const BAM::BamRecord& record, std::string_view name)
{
    // Tag names are two characters, so any other length is treated as absent.
    if (name.size() != 2) return {};
    const auto text = record.Raw().TagText(name);
    return text ? std::string{*text} : std::string{};
}

std::vector<int32_t> IntegerArrayTagValues(const BAM::BamRecord& record, std::string_view name)
{
    if (name.size() != 2 || !record.Raw().HasTag(name)) return {};
    const BAM::AuxTagValue value = record.Raw().TagValue(name);
    return std::visit(
        [&](const auto& held) -> std::vector<int32_t> {
            using T = std::decay_t<decltype(held)>;
            if constexpr (BAM::IsIntegerArray<T>::value) {
                // Narrow elements widen by their own signedness; uint32 is taken bit for bit.
                std::vector<int32_t> values;
                values.reserve(held.size());
                // Under C++20 conversion rules a uint32 of 4294967295 becomes -1, keeping all 32
                // bits.
                for (const auto element : held) values.push_back(static_cast<int32_t>(element));
                return values;
            } else {
                // The throw is noreturn, so this branch needs no vector to return.
                ThrowUnknownTagType(KindName<T>());
            }
        },
        value.Value());
}

void FlankPayloadWriter::Left(std::span<const Segment> pieces, BAM::PieceCutter& cutter, int32_t queryOffset)
{
    SegmentFlanksEncoder{bytes_}.LeftSide(IncludedPieces(pieces));
    Pieces(pieces, cutter, queryOffset);
}

void FlankPayloadWriter::Right(std::span<const Segment> pieces, BAM::PieceCutter& cutter, int32_t queryOffset)
{
    SegmentFlanksEncoder{bytes_}.RightSide(IncludedPieces(pieces));
    Pieces(pieces, cutter, queryOffset);
}

// std::exchange leaves bytes_ empty, so the next Left starts a fresh payload.
std::vector<uint8_t> FlankPayloadWriter::Take() { return std::exchange(bytes_, {}); }

void FlankPayloadWriter::Pieces(std::span<const Segment> pieces, BAM::PieceCutter& cutter, int32_t queryOffset)
{
    for (const Segment& piece : pieces) {
        if (piece.label == SegmentLabel::FAILED) continue;
        const BAM::BamRecord record =
            cutter.Cut(queryOffset + piece.interval.lower(), queryOffset + piece.interval.upper());
        Piece(record, LabelText(piece, labelDigits_));
    }
}

void FlankPayloadWriter::Piece(const BAM::BamRecord& record, std::string_view label)
{
    // Bases, qualities, "qs", "qe", texts, arrays: a bad piece fails on the first of them.
    bases_ = record.FetchBases();
    qualities_ = record.FetchQualities().Fastq();
    const BAM::RawBamRecord& raw = record.Raw();
    fields_.label = label;
    fields_.bases = bases_;
    fields_.qualities = qualities_;
    // Cleared so that a piece without qs or qe does not inherit the previous piece's values.
    fields_.queryStart.reset();
    fields_.queryEnd.reset();
    if (raw.HasTag("qs")) fields_.queryStart = raw.TagValue("qs").ToInt32();
    if (raw.HasTag("qe")) fields_.queryEnd = raw.TagValue("qe").ToInt32();
    for (std::size_t i = 0; i < kFlankTextTagCount; ++i) {
        // The member strings hold the text while fields_ views it; the next piece overwrites them,
        // so the views serve only the encoder call below.
        texts_[i] = StringTagValue(record, kFlankTextTags[i]);
        fields_.texts[i] = texts_[i];
    }
    for (std::size_t i = 0; i < kFlankArrayTagCount; ++i)
        fields_.arrays[i] = IntegerArrayTagValues(record, kFlankArrayTags[i]);
    SegmentFlanksEncoder{bytes_}.Piece(fields_);
}

std::vector<uint8_t> EncodeSegmentFlanks(const std::vector<Segment>& pieces, const Segment& segment,
                                         BAM::PieceCutter& cutter, int32_t queryOffset)
{
    FlankPayloadWriter writer;
    // Left is written before Right so that the cutter moves through the read in position order.
    writer.Left(PiecesIn(pieces, segment.leftFlanks), cutter, queryOffset);
    writer.Right(PiecesIn(pieces, segment.rightFlanks), cutter, queryOffset);
    return writer.Take();
}

}  // namespace Veskor::Deconcat
