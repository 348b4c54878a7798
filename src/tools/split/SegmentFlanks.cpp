#include "src/tools/split/SegmentFlanks.h"

#include <type_traits>
#include <variant>

#include "bam/record/BamRecord.h"
#include "bam/record/ClippedCopy.h"
#include "core/utility/Alarm.h"

namespace Veskor::Deconcat {
namespace {

// Kind names of the alarm for tags that are no integer arrays, by AuxTagValue alternative.
std::string KindName(std::size_t alternative)
{
    static const char* const names[] = {"",        "int8_t",   "uint8_t", "int16_t", "uint16_t", "int32_t",
                                        "uint32_t", "float",   "string",  "",        "",         "",
                                        "",         "",         "",        "vector<float>"};
    return alternative < std::size(names) ? names[alternative] : "";
}

[[noreturn]] void ThrowUnknownTagType(std::size_t alternative)
{
    // The alarm names the place the payload code had in the original program, which alarm files
    // and their readers key on.
    throw Utility::AlarmException{"src/tools/split/AbstractDeconcatAlgorithm",
                                  "operator()",
                                  74,
                                  "Internal error",
                                  "Unknown tag type " + KindName(alternative),
                                  "FATAL",
                                  "",
                                  ""};
}

}  // namespace

std::string StringTagValue(const BAM::BamRecord& record, std::string_view name)
{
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
            if constexpr (std::is_same_v<T, std::vector<int8_t>> || std::is_same_v<T, std::vector<uint8_t>> ||
                          std::is_same_v<T, std::vector<int16_t>> || std::is_same_v<T, std::vector<uint16_t>> ||
                          std::is_same_v<T, std::vector<int32_t>> || std::is_same_v<T, std::vector<uint32_t>>) {
                // Narrow elements widen by their own signedness; uint32 is taken bit for bit.
                std::vector<int32_t> values;
                values.reserve(held.size());
                for (const auto element : held) values.push_back(static_cast<int32_t>(element));
                return values;
            } else {
                ThrowUnknownTagType(value.Index());
            }
        },
        value.Value());
}

nlohmann::json RecordToJsonSegment(const BAM::BamRecord& piece)
{
    nlohmann::json object = nlohmann::json::object();
    std::string bases = piece.FetchBases();
    if (!bases.empty()) object["seq"] = std::move(bases);
    std::string qualities = piece.FetchQualities().Fastq();
    if (!qualities.empty()) object["qual"] = std::move(qualities);
    const BAM::RawBamRecord& raw = piece.Raw();
    if (raw.HasTag("qs")) object["qs"] = raw.TagValue("qs").ToInt32();
    if (raw.HasTag("qe")) object["qe"] = raw.TagValue("qe").ToInt32();
    for (const std::string_view name : kFlankStringTags) {
        std::string text = StringTagValue(piece, name);
        if (!text.empty()) object[std::string{name}] = std::move(text);
    }
    for (const std::string_view name : kFlankArrayTags) {
        std::vector<int32_t> values = IntegerArrayTagValues(piece, name);
        if (!values.empty()) object[std::string{name}] = std::move(values);
    }
    return object;
}

nlohmann::json FlankSideJson(const std::vector<Segment>& pieces, BAM::PieceCutter& cutter, int32_t queryOffset)
{
    nlohmann::json side;  // null until a piece is included
    for (const Segment& piece : pieces) {
        if (piece.label == "FAILED") continue;
        const BAM::BamRecord record =
            cutter.Cut(queryOffset + piece.interval.lower(), queryOffset + piece.interval.upper());
        nlohmann::json object = RecordToJsonSegment(record);
        object["label"] = piece.label;
        side.push_back(std::move(object));
    }
    return side;
}

nlohmann::json SegmentFlanksJson(const Segment& segment, BAM::PieceCutter& cutter, int32_t queryOffset)
{
    nlohmann::json payload = nlohmann::json::object();
    payload["left"] = FlankSideJson(segment.leftFlanks, cutter, queryOffset);
    payload["right"] = FlankSideJson(segment.rightFlanks, cutter, queryOffset);
    return payload;
}

std::vector<uint8_t> EncodeFlankSides(nlohmann::json left, nlohmann::json right)
{
    nlohmann::json payload = nlohmann::json::object();
    payload["left"] = std::move(left);
    payload["right"] = std::move(right);
    return nlohmann::json::to_msgpack(payload);
}

std::vector<uint8_t> EncodeSegmentFlanks(const Segment& segment, BAM::PieceCutter& cutter, int32_t queryOffset)
{
    return nlohmann::json::to_msgpack(SegmentFlanksJson(segment, cutter, queryOffset));
}

}  // namespace Veskor::Deconcat
