#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "bam/header/BamHeader.h"
#include "bam/header/ReadGroupRecord.h"
#include "bam/record/RawBamRecord.h"
#include "bam/record/RecordTag.h"
#include "bam/record/RecordType.h"
#include "core/data/Frames.h"
#include "core/data/QualityValues.h"

namespace Veskor::BAM {

// One BAM record: its raw record, the shared header of the file it belongs to, cached aligned
// positions and a pulse-to-base map built on demand. Used by one thread at a time. Errors are
// std::runtime_error "[vkbam] BAM record ERROR: ..." unless noted.
class BamRecord
{
public:
    // An empty record with a new empty header of its own.
    BamRecord();

    // An empty record that shares the given header.
    explicit BamRecord(BamHeader header);

    // A record made from a raw record (taken over) that shares the given header.
    BamRecord(RawBamRecord raw, BamHeader header);

    // Copies the raw record, shares the header, keeps the aligned positions, not the pulse map.
    BamRecord(const BamRecord& other);
    BamRecord& operator=(const BamRecord& other);

    // Takes raw record, aligned positions and pulse map; the source is left empty (it keeps its
    // header) and may be read into again.
    BamRecord(BamRecord&& other) noexcept;
    BamRecord& operator=(BamRecord&& other) noexcept;

    virtual ~BamRecord();

    RawBamRecord& Raw() noexcept { return raw_; }
    const RawBamRecord& Raw() const noexcept { return raw_; }

    const BamHeader& Header() const noexcept { return header_; }
    // Gives the record another header; tags and name are left as they are.
    void SetHeader(BamHeader header) noexcept;

    // Drops what was derived from the raw record's previous contents (aligned positions, pulse
    // map); readers call it after filling the raw record anew.
    void ResetDerivedData() noexcept;

    // The type from the read group's read type; from the name when the read group cannot be had.
    RecordType Type() const;

    // A copy of the header's read group named by "RG" (the empty id when absent). Throws "tag RG
    // is not text ..." and the header's error for an unknown id.
    ReadGroupRecord ReadGroup() const;
    // The same read group without a copy, for per-record lookups; valid while the header lives and
    // its read groups are not replaced. Throws as ReadGroup.
    const ReadGroupRecord& ReadGroupRef() const;

    // The read group's movie name, or without "RG" the name's first "/" field. Throws "has
    // malformed name: '<name>'" for a name without fields.
    std::string MovieName() const;

    // "zm", else the name's second "/" field. Throws "malformed record name: <name>" or "invalid
    // hole number: '<field>'", and the conversion errors of a non-integer "zm".
    int32_t HoleNumber() const;

    // "qs" / "qe", else the numbers of the name's last field ("<start>_<end>"), 0 when the name does
    // not parse. Throws for CCS and TRANSCRIPT records without the tag.
    int32_t QueryStart() const;
    int32_t QueryEnd() const;

    // Start and end from the last "/" field of a name. Throws "malformed record name: <name>" and
    // std::invalid_argument / std::out_of_range for fields that are no numbers.
    static std::pair<int32_t, int32_t> PositionsFromName(const std::string& name);

    // Rewrites the name by the rules of the record's type. A query range without "qs" / "qe" comes from
    // the old name when that holds one, else it is "?". Errors leave the old name.
    void RebuildName();

    // Sets "RG" to the id, then rebuilds the name.
    void SetReadGroupId(const std::string& id);

    // Aligned query positions (-1 when unmapped or not determinable), computed afresh.
    std::pair<int32_t, int32_t> CalculateAlignedPositions() const;
    // Stores CalculateAlignedPositions in the cache.
    void ComputeAlignedPositions();
    // The cached values, computed first while they are -1.
    int32_t AlignedStart();
    int32_t AlignedEnd();
    void ResetCachedPositions() noexcept;

    // "bq" as uint8, 0 when absent.
    uint8_t BarcodeQuality() const;
    // "bc" as (forward, reverse). Throws when it is missing, not a uint16 array of two values, or
    // holds a value above 32767 (boost::numeric::positive_overflow).
    std::pair<int16_t, int16_t> Barcodes() const;
    // "cx" as uint8; throws the conversion error when absent.
    uint8_t LocalContextFlags() const;
    // "rq" clamped to [0, 1] (-1 and NaN unchanged). Throws "tag rq is missing ..." or "... is not
    // a float ..." unless it holds a float.
    float ReadAccuracy() const;
    // The scrap ZMW type character of "sz", 0 for one outside the table; throws when absent.
    uint8_t ScrapZmwType() const;

    // Fetchers of per-base and per-pulse data in native orientation. `aligned` inserts gaps at
    // deletions and paddings, `exciseSoftClips` leaves soft-clipped ends out (mapped records only);
    // either fails for a per-pulse tag. Ids outside the tag table throw std::out_of_range.
    // The sequence (SEQ) or a text tag (dt, st, pt, pc); a tag that is absent or not text throws
    // "tag <label> is missing ..." or "... is not text ...".
    std::string FetchBases(RecordTagId tag = RecordTagId::SEQ, bool aligned = false,
                           bool exciseSoftClips = false) const;
    // The qualities (QUAL; empty when absent) or a Phred+33 text tag, values capped at 93.
    Data::QualityValues FetchQualities(RecordTagId tag = RecordTagId::QUAL, bool aligned = false,
                                       bool exciseSoftClips = false) const;
    // A uint8 array tag (pe); empty when absent. Tags of another type than a getter reads throw
    // "tag <label> is not <type> (stored as '<letter>'):" and the read's line, here and below.
    std::vector<uint8_t> FetchUInt8s(RecordTagId tag, bool aligned = false, bool exciseSoftClips = false) const;
    // The stored values of ip / pw: 8-bit codes widened without decoding; no orientation work.
    Data::Frames FetchRawFrames(RecordTagId tag) const;
    // Frame counts; 8-bit codes are decoded with the read group's codec for the tag, as the per-base tag
    // table names it (pulse width for a tag outside the table).
    Data::Frames FetchFrames(RecordTagId tag, bool aligned = false, bool exciseSoftClips = false) const;
    // Photon values (stored uint16 / 10); throws for another type.
    std::vector<float> FetchPhotons(RecordTagId tag, bool aligned = false, bool exciseSoftClips = false) const;
    // A uint32 array tag (sf); throws for another type.
    std::vector<uint32_t> FetchUInt32s(RecordTagId tag, bool aligned = false, bool exciseSoftClips = false) const;

    // Builds the pulse-to-base map from "pc" once (bit i set when pulse i is an upper-case base call).
    // Throws when the record has no "pc".
    void BuildPulseToBaseMap();
    // The map, built first when needed. Throws as BuildPulseToBaseMap.
    const boost::dynamic_bitset<>& PulseToBaseMap();

    // Cuts the record in place to the query range [start, end) and sets "qs" and "qe".
    void ClipToQueryRange(int32_t start, int32_t end);

private:
    RawBamRecord raw_;
    BamHeader header_;
    int32_t alignedStart_ = -1;
    int32_t alignedEnd_ = -1;
    std::unique_ptr<boost::dynamic_bitset<>> pulseToBase_;
};

}  // namespace Veskor::BAM
