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

// Kind names of the alarm for tags that are no integer arrays, by AuxTagValue alternative.
std::string KindName(std::size_t alternative)
{
    static const char* const names[] = {
        "",       "int8_t", "uint8_t", "int16_t", "uint16_t", "int32_t", "uint32_t", "float",
        "string", "",       "",        "",        "",         "",        "",         "vector<float>"};
    return alternative < std::size(names) ? names[alternative] : "";
}

[[noreturn]] void ThrowUnknownTagType(std::size_t alternative)
{
    // The alarm names the place the payload code had in the original program, which alarm files
    // and their readers key on.
    throw Utility::AlarmException{"src/tools/split/AbstractDeconcatAlgorithm", "operator()", 74, "Internal error",
                                  "Unknown tag type " + KindName(alternative), "FATAL",      "", ""};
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

void MessagePackWriter::Typed(uint8_t type, uint64_t value, int bytes)
{
    out_.push_back(type);
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out_.push_back(static_cast<uint8_t>(value >> shift));
}

void MessagePackWriter::Integer(int64_t value)
{
    if (value >= 0) {
        const auto number = static_cast<uint64_t>(value);
        if (number < 0x80) {
            out_.push_back(static_cast<uint8_t>(number));
        } else if (number <= 0xff) {
            Typed(0xcc, number, 1);
        } else if (number <= 0xffff) {
            Typed(0xcd, number, 2);
        } else if (number <= 0xffffffff) {
            Typed(0xce, number, 4);
        } else {
            Typed(0xcf, number, 8);
        }
        return;
    }
    const auto bits = static_cast<uint64_t>(value);
    if (value >= -32) {
        out_.push_back(static_cast<uint8_t>(bits));
    } else if (value >= INT8_MIN) {
        Typed(0xd0, bits, 1);
    } else if (value >= INT16_MIN) {
        Typed(0xd1, bits, 2);
    } else if (value >= INT32_MIN) {
        Typed(0xd2, bits, 4);
    } else {
        Typed(0xd3, bits, 8);
    }
}

void MessagePackWriter::Text(std::string_view text)
{
    const std::size_t size = text.size();
    if (size <= 31) {
        out_.push_back(static_cast<uint8_t>(0xa0 | size));
    } else if (size <= 0xff) {
        Typed(0xd9, size, 1);
    } else if (size <= 0xffff) {
        Typed(0xda, size, 2);
    } else {
        Typed(0xdb, size, 4);
    }
    out_.insert(out_.end(), text.begin(), text.end());
}

void MessagePackWriter::ArrayHeader(std::size_t size)
{
    if (size <= 15) {
        out_.push_back(static_cast<uint8_t>(0x90 | size));
    } else if (size <= 0xffff) {
        Typed(0xdc, size, 2);
    } else {
        Typed(0xdd, size, 4);
    }
}

void MessagePackWriter::MapHeader(std::size_t size)
{
    if (size <= 15) {
        out_.push_back(static_cast<uint8_t>(0x80 | size));
    } else if (size <= 0xffff) {
        Typed(0xde, size, 2);
    } else {
        Typed(0xdf, size, 4);
    }
}

namespace {

// The keys of a piece object in ascending byte order, the order of a JSON object's members, each
// with where its value comes from: an index into the text or array tags, or one of the others.
enum class PieceField
{
    TEXT_TAG,
    ARRAY_TAG,
    LABEL,
    SEQ,
    QUAL,
    QS,
    QE
};

struct PieceKey
{
    std::string_view name;
    PieceField field;
    std::size_t index = 0;
};

constexpr std::size_t TagIndex(const auto& names, std::string_view name)
{
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (names[i] == name) return i;
    }
    throw "not a flank tag";
}

constexpr PieceKey TextKey(std::string_view name)
{
    return {name, PieceField::TEXT_TAG, TagIndex(kFlankStringTags, name)};
}
constexpr PieceKey ArrayKey(std::string_view name)
{
    return {name, PieceField::ARRAY_TAG, TagIndex(kFlankArrayTags, name)};
}

constexpr PieceKey kPieceKeys[] = {
    ArrayKey("Ml"),
    TextKey("Mm"),
    TextKey("dq"),
    TextKey("dt"),
    ArrayKey("fi"),
    ArrayKey("fp"),
    ArrayKey("ip"),
    TextKey("iq"),
    {"label", PieceField::LABEL},
    TextKey("mq"),
    ArrayKey("pw"),
    {"qe", PieceField::QE},
    {"qs", PieceField::QS},
    {"qual", PieceField::QUAL},
    ArrayKey("ri"),
    ArrayKey("rp"),
    {"seq", PieceField::SEQ},
    TextKey("sq"),
    TextKey("st"),
};

constexpr bool KeysAscend()
{
    for (std::size_t i = 1; i < std::size(kPieceKeys); ++i) {
        if (!(kPieceKeys[i - 1].name < kPieceKeys[i].name)) return false;
    }
    return std::size(kPieceKeys) == std::size(kFlankStringTags) + std::size(kFlankArrayTags) + 5;
}
static_assert(KeysAscend(), "piece keys must be every key once, in ascending byte order");

constexpr uint8_t kPayloadStart[] = {0x82, 0xa4, 'l', 'e', 'f', 't'};
constexpr uint8_t kRightKey[] = {0xa5, 'r', 'i', 'g', 'h', 't'};

}  // namespace

void FlankPayloadWriter::Left(const std::vector<Segment>& pieces, BAM::PieceCutter& cutter, int32_t queryOffset)
{
    bytes_.assign(std::begin(kPayloadStart), std::end(kPayloadStart));
    Side(pieces, cutter, queryOffset);
}

void FlankPayloadWriter::Right(const std::vector<Segment>& pieces, BAM::PieceCutter& cutter, int32_t queryOffset)
{
    bytes_.insert(bytes_.end(), std::begin(kRightKey), std::end(kRightKey));
    Side(pieces, cutter, queryOffset);
}

std::vector<uint8_t> FlankPayloadWriter::Take() { return std::exchange(bytes_, {}); }

void FlankPayloadWriter::Side(const std::vector<Segment>& pieces, BAM::PieceCutter& cutter, int32_t queryOffset)
{
    MessagePackWriter out{bytes_};
    const auto included = static_cast<std::size_t>(
        std::count_if(pieces.begin(), pieces.end(), [](const Segment& piece) { return piece.label != "FAILED"; }));
    if (included == 0) {
        out.Nil();
        return;
    }
    out.ArrayHeader(included);
    for (const Segment& piece : pieces) {
        if (piece.label == "FAILED") continue;
        const BAM::BamRecord record =
            cutter.Cut(queryOffset + piece.interval.lower(), queryOffset + piece.interval.upper());
        Piece(record, piece.label);
    }
}

void FlankPayloadWriter::Piece(const BAM::BamRecord& record, const std::string& label)
{
    // Read in the order RecordToJsonSegment reads, so that a bad piece fails the same way.
    const std::string bases = record.FetchBases();
    const std::string qualities = record.FetchQualities().Fastq();
    const BAM::RawBamRecord& raw = record.Raw();
    const bool hasStart = raw.HasTag("qs");
    const int32_t start = hasStart ? raw.TagValue("qs").ToInt32() : 0;
    const bool hasEnd = raw.HasTag("qe");
    const int32_t end = hasEnd ? raw.TagValue("qe").ToInt32() : 0;
    std::size_t entries = 1 + !bases.empty() + !qualities.empty() + hasStart + hasEnd;
    for (std::size_t i = 0; i < std::size(kFlankStringTags); ++i) {
        texts_[i] = StringTagValue(record, kFlankStringTags[i]);
        entries += !texts_[i].empty();
    }
    for (std::size_t i = 0; i < std::size(kFlankArrayTags); ++i) {
        arrays_[i] = IntegerArrayTagValues(record, kFlankArrayTags[i]);
        entries += !arrays_[i].empty();
    }

    MessagePackWriter out{bytes_};
    out.MapHeader(entries);
    for (const PieceKey& key : kPieceKeys) {
        switch (key.field) {
            case PieceField::TEXT_TAG:
                if (texts_[key.index].empty()) break;
                out.Text(key.name);
                out.Text(texts_[key.index]);
                break;
            case PieceField::ARRAY_TAG:
                if (arrays_[key.index].empty()) break;
                out.Text(key.name);
                out.ArrayHeader(arrays_[key.index].size());
                for (const int32_t value : arrays_[key.index]) out.Integer(value);
                break;
            case PieceField::LABEL:
                out.Text(key.name);
                out.Text(label);
                break;
            case PieceField::SEQ:
                if (bases.empty()) break;
                out.Text(key.name);
                out.Text(bases);
                break;
            case PieceField::QUAL:
                if (qualities.empty()) break;
                out.Text(key.name);
                out.Text(qualities);
                break;
            case PieceField::QS:
                if (!hasStart) break;
                out.Text(key.name);
                out.Integer(start);
                break;
            case PieceField::QE:
                if (!hasEnd) break;
                out.Text(key.name);
                out.Integer(end);
                break;
        }
    }
}

std::vector<uint8_t> EncodeSegmentFlanks(const Segment& segment, BAM::PieceCutter& cutter, int32_t queryOffset)
{
    FlankPayloadWriter writer;
    writer.Left(segment.leftFlanks, cutter, queryOffset);
    writer.Right(segment.rightFlanks, cutter, queryOffset);
    return writer.Take();
}

}  // namespace Veskor::Deconcat
