#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "finder/Segment.h"

namespace Veskor::BAM {
class BamRecord;
class PieceCutter;
}  // namespace Veskor::BAM

namespace Veskor::Deconcat {

// The "ds" payload of a segment read: the pieces of its input read that lie beside it, so that
// `tarno undo` can rebuild the input read. A JSON object {"left": [...] | null, "right": [...] |
// null} whose elements describe one flank piece each (every piece but those labelled "FAILED"),
// stored as its MessagePack encoding (map keys in ascending byte order) in a "B:C" array tag.

// Text tags a flank piece carries when present and not empty.
inline constexpr std::string_view kFlankStringTags[] = {"dq", "dt", "iq", "mq", "sq", "st", "Mm"};
// Integer array tags a flank piece carries, each element as a signed 32-bit number, when present
// and not empty.
inline constexpr std::string_view kFlankArrayTags[] = {"pw", "ip", "fi", "fp", "ri", "rp", "Ml"};

// The object of one piece record: "seq", "qual" (Phred+33), "qs", "qe" and the tags above, each
// only when present and not empty; no "label". Throws the value-access error for a text tag of
// another type, the conversion errors of a "qs"/"qe" that is no 32-bit integer, and the alarm of
// IntegerArrayTagValues.
nlohmann::json RecordToJsonSegment(const BAM::BamRecord& piece);

// The text of the named tag; empty when absent or when the name is not two characters long.
// Throws "[vkbam] BAM record ERROR: tag <name> of read ... is not text ..." for another type.
std::string StringTagValue(const BAM::BamRecord& record, std::string_view name);

// The elements of an integer array tag as signed 32-bit numbers (8- and 16-bit elements widened
// by their signedness, uint32 taken bit for bit); empty when absent or when the name is not two
// characters long. Any other kind of tag raises Utility::AlarmException "Unknown tag type <kind>".
std::vector<int32_t> IntegerArrayTagValues(const BAM::BamRecord& record, std::string_view name);

// One side of the payload: the objects of the pieces not labelled "FAILED", in order, each with
// its "label"; null when no piece is included. Pieces are cut as SegmentFlanksJson says.
nlohmann::json FlankSideJson(const std::vector<Segment>& pieces, BAM::PieceCutter& cutter, int32_t queryOffset);

// The payload object of one PASSED segment. `cutter` points at the segment's input read; a piece
// [b, e) of read positions is cut as the query range [queryOffset + b, queryOffset + e).
nlohmann::json SegmentFlanksJson(const Segment& segment, BAM::PieceCutter& cutter, int32_t queryOffset);

// Appends MessagePack values in the forms nlohmann::json::to_msgpack chooses for the same JSON
// values: every integer in its smallest form (non-negative ones unsigned), texts as fixstr, str8,
// str16 or str32, arrays and maps as fix-, 16- or 32-bit forms. Payloads written with it have the
// bytes of their JSON tree encoded, without building the tree.
class MessagePackWriter
{
public:
    explicit MessagePackWriter(std::vector<uint8_t>& out) : out_{out} {}

    void Nil() { out_.push_back(0xc0); }
    void Integer(int64_t value);
    void Text(std::string_view text);
    void ArrayHeader(std::size_t size);
    void MapHeader(std::size_t size);

private:
    void Typed(uint8_t type, uint64_t value, int bytes);

    std::vector<uint8_t>& out_;
};

// Writes the "ds" payload of one segment while its read is cut: the left side before the segment
// read is cut and the right side after it, so the cutter goes through the read in order. The
// bytes are those of SegmentFlanksJson encoded as MessagePack; the pieces are cut, checked and
// read as SegmentFlanksJson does, with the same errors.
class FlankPayloadWriter
{
public:
    void Left(const std::vector<Segment>& pieces, BAM::PieceCutter& cutter, int32_t queryOffset);
    void Right(const std::vector<Segment>& pieces, BAM::PieceCutter& cutter, int32_t queryOffset);
    // The payload; the writer starts over.
    std::vector<uint8_t> Take();

private:
    void Side(const std::vector<Segment>& pieces, BAM::PieceCutter& cutter, int32_t queryOffset);
    void Piece(const BAM::BamRecord& record, const std::string& label);

    std::vector<uint8_t> bytes_;
    std::vector<int32_t> arrays_[std::size(kFlankArrayTags)];
    std::string texts_[std::size(kFlankStringTags)];
};

// SegmentFlanksJson encoded as MessagePack, written by FlankPayloadWriter.
std::vector<uint8_t> EncodeSegmentFlanks(const Segment& segment, BAM::PieceCutter& cutter, int32_t queryOffset);

}  // namespace Veskor::Deconcat
