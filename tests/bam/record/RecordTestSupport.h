#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/header/BamHeader.h"
#include "bam/header/ReadGroupRecord.h"
#include "bam/record/BamRecord.h"
#include "core/data/CigarOperation.h"
#include "tests/support/ExpectError.h"

namespace Veskor::BAM::test {

using TestSupport::ExpectError;

// A header with one read group of the given read type for movie "m", and its id.
struct HeaderWithReadGroup
{
    BamHeader header;
    std::string id;
};

inline HeaderWithReadGroup MakeHeader(const std::string& readType, const std::string& ipdCodec = "CodecV1",
                                      const std::string& pulseWidthCodec = "CodecV1")
{
    ReadGroupRecord readGroup;
    readGroup.SetMovieName("m");
    readGroup.SetReadType(readType);
    readGroup.SetId("rg-" + readType);
    const auto codecOf = [](const std::string& name) {
        if (name == "Frames") return FrameCodec::RAW;
        return name == "CodecV1" ? FrameCodec::V1 : FrameCodec::V2;
    };
    readGroup.SetIpdCodec(codecOf(ipdCodec), ipdCodec == "Frames" ? "CodecV1" : ipdCodec);
    readGroup.SetPulseWidthCodec(codecOf(pulseWidthCodec), pulseWidthCodec == "Frames" ? "CodecV1" : pulseWidthCodec);
    BamHeader header;
    header.AddReadGroup(readGroup);
    return {header, readGroup.Id()};
}

// A record with the given name, bases and Phred+33 qualities (no read group).
inline BamRecord MakeRecord(const std::string& name, const std::string& bases = "", const std::string& qualities = "",
                            BamHeader header = BamHeader{})
{
    BamRecord record{std::move(header)};
    record.Raw().SetName(name);
    record.Raw().SetSequenceAndQualities(bases, qualities);
    return record;
}

// Marks the record mapped at position 0 of reference 0 with the given CIGAR, on the given strand.
inline void MakeMapped(BamRecord& record, const std::vector<Data::CigarOperation>& cigar, bool reverse = false)
{
    bam1_t* raw = record.Raw().HtslibRecord();
    raw->core.flag = reverse ? BAM_FREVERSE : 0;
    raw->core.tid = 0;
    raw->core.pos = 0;
    record.Raw().SetCigarData(cigar);
}

// The record as bytes: the core fields and the data block, for byte-for-byte comparisons.
inline std::vector<uint8_t> Bytes(const BamRecord& record)
{
    const bam1_t* b = record.Raw().HtslibRecord();
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(&b->core),
                               reinterpret_cast<const uint8_t*>(&b->core) + sizeof b->core);
    bytes.insert(bytes.end(), b->data, b->data + b->l_data);
    return bytes;
}

inline Data::CigarOperation Op(char type, uint32_t length)
{
    const std::string codes = "MIDNSHP=X";
    return Data::CigarOperation::FromRaw(length << 4 | static_cast<uint32_t>(codes.find(type)));
}

}  // namespace Veskor::BAM::test
