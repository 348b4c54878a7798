#pragma once

// Segment reads made the way split stores them (segment reads with "di", "dl", "dr" and the
// MessagePack "ds" payload of their flank pieces), from records and cut points chosen by a test.

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "bam/header/BamHeader.h"
#include "bam/record/BamRecord.h"
#include "bam/record/ClippedCopy.h"

namespace Veskor::Deconcat::UndoTest {

// The per-base tags a stitched read must give back as the source read had them.
inline const std::vector<std::string> kPerBaseTags{"dq", "dt", "iq", "mq", "sq", "st",
                                                   "ip", "pw", "fi", "fp", "ri", "rp"};

// One stretch of a read: a passed segment or a flank piece with its label.
struct Stretch
{
    int32_t begin;
    int32_t end;
    bool passed;
    std::string label = "0";
};

// The input header with every read group turned into a SEGMENT one and split's program line, and
// the id each old id became.
struct SegmentHeader
{
    BAM::BamHeader header;
    std::map<std::string, std::string> segmentIds;
};

inline SegmentHeader MakeSegmentHeader(const BAM::BamHeader& input)
{
    SegmentHeader result{input.DeepCopy(), {}};
    std::vector<BAM::ReadGroupRecord> readGroups = result.header.ReadGroups();
    for (BAM::ReadGroupRecord& readGroup : readGroups) {
        const std::string old = readGroup.Id();
        readGroup.ConvertToSegment();
        result.segmentIds[old] = readGroup.Id();
    }
    result.header.SetReadGroups(readGroups);
    result.header.AddProgram(BAM::ProgramRecord{}.SetId("tarno-split").SetCommandLine("tarno split in.bam a.fa x.bam"));
    return result;
}

// A copy of `first` holding the read groups of `second` too (two movies in one file).
inline BAM::BamHeader JoinedHeader(const BAM::BamHeader& first, const BAM::BamHeader& second)
{
    BAM::BamHeader joined = first.DeepCopy();
    for (const auto& readGroup : second.ReadGroups()) joined.AddReadGroup(readGroup);
    return joined;
}

// `read` as split writes it whole to the non-passing file.
inline BAM::BamRecord NonPassingCopy(const BAM::BamRecord& read, const SegmentHeader& header)
{
    BAM::BamRecord whole = read;
    whole.SetHeader(header.header);
    whole.SetReadGroupId(header.segmentIds.at(read.Raw().TagValue("RG").ToString()));
    whole.Raw().AddTag("di", int32_t{-1});
    return whole;
}

inline std::vector<int32_t> Int32Elements(const BAM::AuxTagValue& value)
{
    std::vector<int32_t> out;
    std::visit(
        [&out](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (requires { typename V::value_type; } && !std::is_same_v<V, std::string>) {
                for (const auto e : v) out.push_back(static_cast<int32_t>(e));
            }
        },
        value.Value());
    return out;
}

// The payload object of one flank piece, with the keys split writes.
inline nlohmann::json PieceObject(const BAM::BamRecord& read, const Stretch& stretch)
{
    const BAM::BamRecord piece = BAM::ClippedCopy(read, stretch.begin, stretch.end);
    nlohmann::json object;
    object["label"] = stretch.label;
    if (const std::string bases = piece.FetchBases(); !bases.empty()) object["seq"] = bases;
    std::string qualities;
    for (const uint8_t q : piece.FetchQualities()) qualities += static_cast<char>(q + 33);
    if (!qualities.empty()) object["qual"] = qualities;
    object["qs"] = piece.QueryStart();
    object["qe"] = piece.QueryEnd();
    for (const char* tag : {"dq", "dt", "iq", "mq", "sq", "st"}) {
        const auto value = piece.Raw().TagValue(tag);
        if (!value.IsEmpty() && !value.ToString().empty()) object[tag] = value.ToString();
    }
    for (const char* tag : {"pw", "ip", "fi", "fp", "ri", "rp"}) {
        const auto values = Int32Elements(piece.Raw().TagValue(tag));
        if (!values.empty()) object[tag] = values;
    }
    return object;
}

inline std::vector<uint8_t> Payload(const nlohmann::json& left, const nlohmann::json& right)
{
    return nlohmann::json::to_msgpack(nlohmann::json{{"left", left}, {"right", right}});
}

// The segment reads of `read` cut at `stretches` (which tile its query range in order).
inline std::vector<BAM::BamRecord> CutIntoSegments(const BAM::BamRecord& read, const SegmentHeader& header,
                                                   const std::vector<Stretch>& stretches)
{
    std::vector<BAM::BamRecord> segments;
    int32_t index = 0;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        if (!stretches[i].passed) continue;
        std::size_t first = i;
        while (first > 0 && !stretches[first - 1].passed) --first;
        nlohmann::json left;
        for (std::size_t j = first; j < i; ++j) left.push_back(PieceObject(read, stretches[j]));
        nlohmann::json right;
        for (std::size_t j = i + 1; j < stretches.size() && !stretches[j].passed; ++j)
            right.push_back(PieceObject(read, stretches[j]));
        BAM::BamRecord segment = BAM::ClippedCopy(read, stretches[i].begin, stretches[i].end);
        // A segment of the whole read is the read itself, which may lack a query range.
        segment.Raw().AddTag("qs", stretches[i].begin);
        segment.Raw().AddTag("qe", stretches[i].end);
        segment.SetHeader(header.header);
        segment.SetReadGroupId(header.segmentIds.at(read.Raw().TagValue("RG").ToString()));
        segment.Raw().AddTag("di", index++);
        segment.Raw().AddTag("dl", int32_t{0});
        segment.Raw().AddTag("dr", int32_t{1});
        segment.Raw().AddTag("ds", Payload(left, right));
        segments.push_back(std::move(segment));
    }
    return segments;
}

}  // namespace Veskor::Deconcat::UndoTest
