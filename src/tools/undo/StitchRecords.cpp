#include "src/tools/undo/StitchRecords.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "bam/header/BamErrors.h"
#include "bam/record/PerBaseLengths.h"
#include "bam/record/RecordError.h"
#include "bam/record/RecordType.h"
#include "bam/record/VirtualZmwBamRecord.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"
#include "src/tools/undo/FlankPayload.h"
#include "src/tools/undo/FlankPiece.h"
#include "src/tools/undo/PerReadBaseTags.h"
#include "src/tools/undo/PieceTiling.h"

namespace Veskor::Deconcat {
namespace {

// Checks each piece's bases against its query range and per-base tags, and that all pieces
// hold the same per-base tags; appends each piece's place.
void PlacePieces(const std::vector<BAM::BamRecord>& pieces, const std::vector<PiecePlace>& roles,
                 std::vector<PiecePlace>& places)
{
    uint32_t firstTags = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const BAM::BamRecord& piece = pieces[i];
        const int32_t start = piece.QueryStart();
        const int32_t end = piece.QueryEnd();
        BAM::internal::CheckQueryRangeMatchesBases(piece.Raw(), start, end);
        const uint32_t tags = BAM::CheckPerBaseLengths(piece.Raw());
        if (i == 0) firstTags = tags;
        if (tags != firstTags) {
            throw std::runtime_error{Utility::ErrorText{BAM::BamErrors::BamRecord,
                                                        "the pieces of a read do not hold the same per-base "
                                                        "tags"}
                                         .Read(piece.Raw().Name())};
        }
        places.push_back({start, end, roles[i].segment, roles[i].role});
    }
}

// Whether two segment reads of one strand key lie in read groups of two strands: the strand is
// then in their read groups alone, and not in their names, by which undo tells strands apart.
bool OfTwoStrandReadGroups(const BAM::BamRecord& a, const BAM::BamRecord& b)
{
    const auto strandOf = [](const BAM::BamRecord& record) -> std::optional<BAM::Strand> {
        const auto id = record.Raw().TagText("RG");
        if (!id || !record.Header().HasReadGroup(std::string{*id})) return std::nullopt;
        return record.Header().ReadGroupRef(std::string{*id}).Strand();
    };
    const std::optional<BAM::Strand> first = strandOf(a);
    const std::optional<BAM::Strand> second = strandOf(b);
    return first && second && *first != *second && StrandOfName(a.Raw().NameView()) == NameStrand::OTHER;
}

// The fields of a segment read lie far apart in its record, which the worker stitching it has not
// read yet: their headers are fetched all at once before the walks over them, instead of one
// cache miss after another.
void PrefetchFieldHeaders(const BAM::RawBamRecord& raw)
{
    const uint8_t* block = raw.AuxBlock().data();
    for (const BAM::TagIndexEntry& entry : raw.TagIndex()) __builtin_prefetch(block + entry.offset - 2);
}

}  // namespace

void SortByQueryStartEnd(std::vector<BAM::BamRecord>& records) { BAM::SortByQueryRange(records); }

std::string_view StrandKey(std::string_view name)
{
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(0, slash);
}

NameStrand StrandOfName(std::string_view name)
{
    const std::string_view key = StrandKey(name);
    if (key.ends_with("fwd")) return NameStrand::FORWARD;
    if (key.ends_with("rev")) return NameStrand::REVERSE;
    return NameStrand::OTHER;
}

std::optional<BAM::RecordType> SourceTypeOf(const BAM::BamRecord& segmentRead)
{
    const auto id = segmentRead.Raw().TagText("RG");
    if (!id || !segmentRead.Header().HasReadGroup(std::string{*id})) return std::nullopt;
    const auto& source = segmentRead.Header().ReadGroupRef(std::string{*id}).SourceReadType();
    if (!source) return std::nullopt;
    return BAM::RecordTypeFromReadType(*source);
}

bool CutAtQueryPositions(BAM::RecordType sourceType) { return BAM::QueryRangeInTags(sourceType); }

std::vector<std::vector<BAM::BamRecord>> ReadsOfStrand(std::vector<BAM::BamRecord> segmentReads)
{
    std::vector<std::vector<BAM::BamRecord>> reads;
    if (segmentReads.empty()) return reads;
    SortByQueryStartEnd(segmentReads);
    const BAM::BamRecord* before = nullptr;
    for (BAM::BamRecord& segmentRead : segmentReads) {
        if (before != nullptr && segmentRead.QueryStart() < before->QueryEnd()) {
            const std::string why =
                OfTwoStrandReadGroups(*before, segmentRead)
                    ? ": their read groups are of two strands, but their names carry no strand (\"/fwd\" or "
                      "\"/rev\"), by which undo tells the strands of a ZMW apart"
                    : " (a segment stored twice?)";
            throw std::runtime_error{Utility::ErrorText{
                BAM::BamErrors::BamRecord, "segment reads '" + Utility::EscapedText(before->Raw().Name()) + "' and '" +
                                               Utility::EscapedText(segmentRead.Raw().Name()) + "' overlap" + why}
                                         .Read(std::string{StrandKey(segmentRead.Raw().Name())})};
        }
        if (reads.empty() || SegmentNumber(segmentRead) == 0) reads.emplace_back();
        reads.back().push_back(std::move(segmentRead));
        before = &reads.back().back();
    }
    return reads;
}

std::unique_ptr<BAM::BamRecord> StitchRecords(std::vector<BAM::BamRecord> segmentReads, const BAM::BamHeader& header)
{
    // The flank pieces go behind the segment reads, which are moved, not copied, into the join.
    std::vector<BAM::BamRecord> flanks;
    std::vector<PiecePlace> roles;  // segment number and role of each piece, in piece order
    std::vector<PiecePlace> flankRoles;
    roles.reserve(segmentReads.size());
    for (const BAM::BamRecord& segmentRead : segmentReads) PrefetchFieldHeaders(segmentRead.Raw());
    for (const BAM::BamRecord& segmentRead : segmentReads) {
        const int32_t segment = SegmentNumber(segmentRead);
        roles.push_back({0, 0, segment, PieceRole::SEGMENT});
        const SegmentFlanks payload = ReadFlankPayload(segmentRead);
        if (segment == 0) {
            for (const FlankPieceFields& piece : payload.left)
                flanks.push_back(FlankPieceToBamRecord(piece, segmentRead));
        }
        flankRoles.resize(flanks.size(), {0, 0, segment, PieceRole::LEFT_FLANK});
        for (const FlankPieceFields& piece : payload.right) flanks.push_back(FlankPieceToBamRecord(piece, segmentRead));
        flankRoles.resize(flanks.size(), {0, 0, segment, PieceRole::RIGHT_FLANK});
    }
    std::vector<BAM::BamRecord> pieces = std::move(segmentReads);
    pieces.reserve(pieces.size() + flanks.size());
    for (BAM::BamRecord& flank : flanks) pieces.push_back(std::move(flank));
    flanks.clear();
    roles.insert(roles.end(), flankRoles.begin(), flankRoles.end());

    // A read is written only when its pieces give it back whole: each base once, in order.
    const BAM::BamRecord& first = pieces.front();
    const std::string read{StrandKey(first.Raw().NameView())};
    const std::optional<BAM::RecordType> sourceType = SourceTypeOf(first);
    std::vector<PiecePlace> places;
    places.reserve(pieces.size());
    PlacePieces(pieces, roles, places);
    const bool cutAtQueryPositions = sourceType && CutAtQueryPositions(*sourceType);
    CheckTiling(places, sourceType && !cutAtQueryPositions ? std::optional<int32_t>{0} : std::nullopt, read);
    const int32_t queryStart = places.front().start;
    const int32_t queryEnd = places.back().end;

    // The join sorts its sources; they are the sorted pieces the tags and the name are taken from.
    BAM::VirtualZmwBamRecord stitched{std::move(pieces), header};
    const std::vector<BAM::BamRecord>& sorted = stitched.Sources();
    // Named after its first piece; the caller rebuilds the name by the rules of the reverted read
    // group, which keeps the "/fwd" or "/rev" of this one. Named before the joined tags are added,
    // which a new name of another length would move.
    stitched.Raw().SetName(sorted.front().Raw().NameView());
    StitchTags(stitched, sorted);
    // A read split cut at its own query positions gets them back, and with them its name.
    if (cutAtQueryPositions) {
        stitched.Raw().CreateOrEditTag(BAM::RecordTagId::qs, BAM::AuxTagValue{queryStart});
        stitched.Raw().CreateOrEditTag(BAM::RecordTagId::qe, BAM::AuxTagValue{queryEnd});
    }
    // A plain record: the sources and regions of the join are not needed any more.
    return std::make_unique<BAM::BamRecord>(std::move(static_cast<BAM::BamRecord&>(stitched)));
}

}  // namespace Veskor::Deconcat
