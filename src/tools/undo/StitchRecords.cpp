#include "src/tools/undo/StitchRecords.h"

#include <algorithm>
#include <cstdint>

#include "bam/record/VirtualZmwBamRecord.h"
#include "src/tools/undo/FlankPayload.h"
#include "src/tools/undo/FlankPiece.h"
#include "src/tools/undo/PerReadBaseTags.h"

namespace Veskor::Deconcat {
namespace {

bool IsFirstSegment(const BAM::BamRecord& segmentRead)
{
    return segmentRead.Raw().TagValue("di") == BAM::AuxTagValue{int32_t{0}};
}

}  // namespace

void SortByQueryStartEnd(std::vector<BAM::BamRecord>& records)
{
    std::sort(records.begin(), records.end(), BAM::LessByQueryStartEnd);
}

std::string_view StrandKey(std::string_view name)
{
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(0, slash);
}

std::unique_ptr<BAM::BamRecord> StitchRecords(std::vector<BAM::BamRecord> segmentReads, const BAM::BamHeader& header)
{
    // The flank pieces go behind the segment reads, which are moved, not copied, into the join.
    std::vector<BAM::BamRecord> flanks;
    for (const BAM::BamRecord& segmentRead : segmentReads) {
        const SegmentFlanks payload = ReadFlankPayload(segmentRead);
        if (IsFirstSegment(segmentRead)) {
            for (const FlankPieceFields& piece : payload.left)
                flanks.push_back(FlankPieceToBamRecord(piece, segmentRead));
        }
        for (const FlankPieceFields& piece : payload.right) flanks.push_back(FlankPieceToBamRecord(piece, segmentRead));
    }
    std::vector<BAM::BamRecord> pieces = std::move(segmentReads);
    pieces.reserve(pieces.size() + flanks.size());
    for (BAM::BamRecord& flank : flanks) pieces.push_back(std::move(flank));
    flanks.clear();

    // The join sorts its sources; they are the sorted pieces the tags and the name are taken from.
    BAM::VirtualZmwBamRecord stitched{std::move(pieces), header};
    const std::vector<BAM::BamRecord>& sorted = stitched.Sources();
    StitchTags(stitched, sorted);
    // Named after its first piece; the caller rebuilds the name by the rules of the reverted read
    // group, which keeps the "/fwd" or "/rev" of this one.
    stitched.Raw().SetName(sorted.front().Raw().Name());
    // A plain record: the sources and regions of the join are not needed any more.
    return std::make_unique<BAM::BamRecord>(std::move(static_cast<BAM::BamRecord&>(stitched)));
}

}  // namespace Veskor::Deconcat
