/*
 * Builds the index row of one BAM record. VkiRowOf fills a VkiRow from several sources: the
 * record's type, read group, query range and optional tags, then its reference placement, CIGAR
 * counts and barcodes, and passes `offset` through unchanged. AddCigarCounts works on the raw
 * htslib record. ReadGroupNumber resolves the RG tag through the record's header. Fields whose
 * tags are absent or empty keep the VkiRow defaults.
 */
#include "bam/io/VkiRecordRow.h"

#include <htslib/sam.h>

#include <string>

#include "bam/header/ReadGroupId.h"
#include "bam/header/ReadGroupTypes.h"
#include "bam/record/BamRecord.h"

namespace Veskor::BAM {
namespace {

// Matches (=) and mismatches (X) add their op length, while insertions and deletions add one per
// op; M, S, N and the other ops add nothing. For example, CIGAR 5=1X2I3= adds 8 to nM, 1 to nMM
// and 1 to nInsOps.
void AddCigarCounts(const bam1_t& record, VkiRow& row)
{
    const std::uint32_t* cigar = bam_get_cigar(&record);
    for (std::uint32_t i = 0; i < record.core.n_cigar; ++i) {
        const std::uint32_t length = bam_cigar_oplen(cigar[i]);
        switch (bam_cigar_op(cigar[i])) {
            case BAM_CEQUAL: row.nM += length; break;
            case BAM_CDIFF: row.nMM += length; break;
            case BAM_CINS: ++row.nInsOps; break;
            case BAM_CDEL: ++row.nDelOps; break;
            default: break;
        }
    }
}

// An RG tag whose value is empty is looked up as the empty string. When the record has no RG tag,
// or its header read group has an empty id, the id is derived from the movie name and the record
// type instead.
std::int32_t ReadGroupNumber(const BamRecord& record, RecordType type)
{
    // The "RG" text, checked against the header as BamRecord::ReadGroup does, but without
    // copying the read group for every row.
    std::string id;
    if (record.Raw().HasTag("RG")) {
        const auto value = record.Raw().TagValue("RG");
        id = record.Header().ReadGroupRef(value.IsEmpty() ? std::string{} : value.ToString()).Id();
    }
    if (id.empty()) id = ReadGroupIdOf(record.MovieName(), RecordTypeName(type));
    return ReadGroupIdNumber(id);
}

}  // namespace

VkiRow VkiRowOf(const BamRecord& record, std::uint64_t offset)
{
    const RawBamRecord& raw = record.Raw();
    const bam1_t& htsRecord = *raw.HtslibRecord();

    VkiRow row;
    const RecordType type = record.Type();
    row.rgId = ReadGroupNumber(record, type);
    // Record types that keep no query range in tags span the whole stored sequence, from 0 to
    // l_qseq.
    if (!QueryRangeInTags(type)) {
        row.qStart = 0;
        row.qEnd = htsRecord.core.l_qseq;
    } else {
        row.qStart = record.QueryStart();
        row.qEnd = record.QueryEnd();
    }
    // zm and rq are read only when their values are non-empty, and cx only when present. Otherwise
    // holeNumber, readQual and ctxtFlag keep their zero defaults.
    if (!raw.TagValue("zm").IsEmpty()) row.holeNumber = record.HoleNumber();
    if (!raw.TagValue("rq").IsEmpty()) row.readQual = record.ReadAccuracy();
    if (raw.HasTag("cx")) row.ctxtFlag = record.LocalContextFlags();
    row.fileOffset = offset;

    row.tId = htsRecord.core.tid;
    row.tStart = static_cast<std::uint32_t>(htsRecord.core.pos);
    // Unmapped records get tEnd 0xffffffff. Because tStart is pos cast to unsigned, a pos of -1
    // also becomes 0xffffffff.
    row.tEnd =
        (htsRecord.core.flag & BAM_FUNMAP) != 0 ? 0xffffffffU : static_cast<std::uint32_t>(bam_endpos(&htsRecord));
    const auto [alignedStart, alignedEnd] = record.CalculateAlignedPositions();
    row.aStart = static_cast<std::uint32_t>(alignedStart);
    row.aEnd = static_cast<std::uint32_t>(alignedEnd);
    row.revStrand = (htsRecord.core.flag & BAM_FREVERSE) != 0 ? 1 : 0;
    AddCigarCounts(htsRecord, row);
    row.mapQV = htsRecord.core.qual;

    if (raw.HasTag("bc") && raw.HasTag("bq")) {
        const auto [forward, reverse] = record.Barcodes();
        const auto quality = static_cast<std::int8_t>(record.BarcodeQuality());
        // When forward, reverse and quality are all negative, the row keeps the default -1 values
        // and hasBarcode stays false.
        if (forward >= 0 || reverse >= 0 || quality >= 0) {
            row.bcForward = forward;
            row.bcReverse = reverse;
            row.bcQual = quality;
            row.hasBarcode = true;
        }
    }
    return row;
}

}  // namespace Veskor::BAM
