#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bam/header/ReadGroupRecord.h"
#include "bam/record/BamRecord.h"
#include "bam/record/ClipBaseModifications.h"
#include "bam/record/ClipSlices.h"
#include "bam/record/ClipTagBlock.h"
#include "core/data/CigarOperation.h"

namespace Veskor::BAM {

// A new record holding the piece [start, end) of `source`'s query range, as a copy of `source`
// clipped with BamRecord::ClipToQueryRange would, without copying the whole record first. Shares
// the source's header; the source is unchanged. Throws the clip's errors.
BamRecord ClippedCopy(const BamRecord& source, int32_t start, int32_t end);

// Cuts many pieces out of one record. What depends only on the record (read group, query range,
// tag layout, CIGAR, native bases and modification lists for MM, the search positions in the
// pulse calls and the MM lists) is worked out once instead of once per piece; pieces cut in query
// order read the pulse calls and the MM lists about once.
// A worker may keep one cutter and point it at each read in turn, reusing its buffers.
class PieceCutter
{
public:
    PieceCutter() = default;

    // Points the cutter at `source`, which must stay alive and unchanged while pieces are cut.
    // Throws the errors of the source's query range.
    explicit PieceCutter(const BamRecord& source);
    void SetSource(const BamRecord& source);

    // As ClippedCopy(source, start, end). Throws the clip's errors; a failed cut leaves the cutter
    // usable.
    BamRecord Cut(int32_t start, int32_t end);

    // The piece [start, end) written into `target` (another record's htslib record); false, with
    // nothing written, when the range covers the whole source. Throws the clip's errors.
    bool CutInto(int32_t start, int32_t end, bam1_t& target);

private:
    void Prepare();

    const BamRecord* source_ = nullptr;
    int32_t queryStart_ = 0;
    int32_t queryEnd_ = 0;
    bool reverse_ = false;
    bool mapped_ = false;
    bool prepared_ = false;
    const ReadGroupRecord* readGroup_ = nullptr;  // the source header's, not a copy
    std::vector<int32_t> typeOffsets_;
    std::vector<internal::AuxField> fields_;
    std::vector<Data::CigarOperation> cigar_;
    std::string nativeBases_;
    internal::ModifiedBaseCounter baseCounter_;
    std::vector<internal::ModificationList> modificationLists_;
    bool modificationsLocated_ = false;
    std::string_view modifications_;
    std::span<const uint8_t> probabilities_;
    bool hasModifications_ = false;
    std::string_view pulseCalls_;
    internal::CallCursor pulseCursor_;
};

}  // namespace Veskor::BAM
