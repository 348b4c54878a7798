/*
 * Checks that a read's segment reads and flank pieces fit together end to end. SegmentNumber reads
 * the "di" number of a segment read. CheckTiling sorts the places and walks them once, tracking
 * the last segment met to check role order and segment numbering, and comparing each piece with
 * the one before it for gaps and overlaps. Every problem throws: UntiledRead for a bad tiling,
 * std::runtime_error for a bad segment number.
 */
#include "src/tools/undo/PieceTiling.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <tuple>

#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"
#include "src/tools/payload/SplitTags.h"

namespace Veskor::Deconcat {
namespace {

[[noreturn]] void ThrowUntiled(std::string_view read, const std::string& problem)
{
    // The distinct UntiledRead type can be caught apart from the std::runtime_error of a malformed
    // record.
    throw UntiledRead{Utility::ErrorText{BAM::BamErrors::BamRecord,
                                         "the segment reads and flank pieces of a read do not tile it: " + problem}
                          .Read(std::string{read})};
}

[[noreturn]] void ThrowBadPiece(const BAM::RawBamRecord& piece, const std::string& problem)
{
    throw std::runtime_error{Utility::ErrorText{BAM::BamErrors::BamRecord, problem}.Read(piece.Name())};
}

std::string PieceRangeText(const PiecePlace& place)
{
    return std::to_string(place.start) + "_" + std::to_string(place.end);
}

}  // namespace

int32_t SegmentNumber(const BAM::BamRecord& segmentRead)
{
    const BAM::AuxTagValue value = segmentRead.Raw().TagValue(kSegmentNumberTag);
    int64_t number = 0;
    // An absent tag is reported apart from one of the wrong type.
    if (value.IsEmpty()) ThrowBadPiece(segmentRead.Raw(), "segment read has no segment number (di)");
    // Read as int64 so that any integer subtype fits, then narrowed only when it lies within the
    // int32 range.
    if (!value.IntegerValue(number) || number < INT32_MIN || number > INT32_MAX)
        ThrowBadPiece(segmentRead.Raw(), "segment read's segment number (di) is not a 32-bit integer");
    return static_cast<int32_t>(number);
}

void CheckTiling(std::vector<PiecePlace>& places, std::optional<int32_t> readStart, std::string_view read)
{
    // Ties (empty pieces at one position) in the order split cut them.
    std::sort(places.begin(), places.end(), [](const PiecePlace& a, const PiecePlace& b) {
        // Among equal starts, pieces are ordered by end, then segment, then role in enum order. An
        // empty right flank of segment 0 at [20,20) thus sorts before segment 1 at [20,35).
        return std::tie(a.start, a.end, a.segment, a.role) < std::tie(b.start, b.end, b.segment, b.role);
    });
    // Checked after sorting; front() and back() below need a non-empty vector.
    if (places.empty()) ThrowUntiled(read, "no pieces");
    if (readStart && places.front().start != *readStart)
        ThrowUntiled(read,
                     "it starts at " + std::to_string(places.front().start) + ", not at " + std::to_string(*readStart));
    if (places.front().role != PieceRole::LEFT_FLANK)
        ThrowUntiled(read, "no flank piece in front of its first segment");
    // Starting at -1 forces the first segment to be number 0 and lets a left flank pass only
    // before any segment.
    int32_t segment = -1;  // the last segment met
    for (std::size_t i = 0; i < places.size(); ++i) {
        const PiecePlace& place = places[i];
        if (i > 0) {
            const PiecePlace& before = places[i - 1];
            // With pieces [0,5) and [7,9) this reports "nothing covers 5_7"; with [0,5) and [4,9)
            // they overlap.
            if (place.start > before.end)
                ThrowUntiled(read, "nothing covers " + std::to_string(before.end) + "_" + std::to_string(place.start));
            if (place.start < before.end)
                ThrowUntiled(read,
                             "the pieces " + PieceRangeText(before) + " and " + PieceRangeText(place) + " overlap");
        }
        switch (place.role) {
            case PieceRole::LEFT_FLANK:
                if (segment != -1)
                    ThrowUntiled(read, "the left flank piece " + PieceRangeText(place) + " lies behind a segment");
                break;
            case PieceRole::SEGMENT:
                // Numbers must rise by exactly one: after segment 1, a second 1 is reported as
                // coming twice, and a 3 as segment 2 missing.
                if (place.segment <= segment)
                    ThrowUntiled(read, "segment number " + std::to_string(place.segment) + " comes twice");
                if (place.segment != segment + 1)
                    ThrowUntiled(read, "segment number " + std::to_string(segment + 1) + " is missing");
                segment = place.segment;
                break;
            case PieceRole::RIGHT_FLANK:
                // A right flank must carry the number of the segment just before it, so one sorted
                // after segment 2 but numbered 1 fails.
                if (place.segment != segment)
                    ThrowUntiled(read, "the right flank piece " + PieceRangeText(place) + " of segment " +
                                           std::to_string(place.segment) + " lies behind segment " +
                                           std::to_string(segment));
                break;
        }
    }
    if (places.back().role != PieceRole::RIGHT_FLANK) ThrowUntiled(read, "no flank piece behind its last segment");
}

}  // namespace Veskor::Deconcat
