/*
 * Clips a CIGAR to a range of query bases and reports how far the alignment start moves. ClipCigar
 * turns native front and back clips into genomic ones, cuts the front with CutEnd over forward
 * iterators, and cuts the back with CutEnd over reverse iterators that stop at the kept front.
 * Only the front cut's reference length is returned.
 */
#include "bam/record/ClipCigar.h"

#include <algorithm>

namespace Veskor::BAM::internal {

using Data::CigarOperation;
using Data::CigarOperationType;

bool ConsumesQuery(CigarOperationType type) noexcept
{
    switch (type) {
        case CigarOperationType::ALIGNMENT_MATCH:
        case CigarOperationType::INSERTION:
        case CigarOperationType::SOFT_CLIP:
        case CigarOperationType::SEQUENCE_MATCH:
        case CigarOperationType::SEQUENCE_MISMATCH: return true;
        default: return false;
    }
}

bool ConsumesReference(CigarOperationType type) noexcept
{
    switch (type) {
        case CigarOperationType::ALIGNMENT_MATCH:
        case CigarOperationType::DELETION:
        case CigarOperationType::REFERENCE_SKIP:
        case CigarOperationType::SEQUENCE_MATCH:
        case CigarOperationType::SEQUENCE_MISMATCH: return true;
        default: return false;
    }
}

namespace {

// Removes `remaining` query bases from the front of ops[first, last) and returns the index of the
// first operation kept; the reference length removed is added to refShift.
template <typename Iterator>
Iterator CutEnd(Iterator first, Iterator last, uint64_t remaining, int64_t& refShift)
{
    while (remaining > 0 && first != last) {
        const CigarOperationType type = first->Type();
        const uint64_t length = first->Length();
        const bool query = ConsumesQuery(type);
        // A query operation longer than what remains is shortened in place, packed as length << 4
        // | type: cutting 3 bases from 10M leaves 7M and adds 3 to refShift.
        if (query && remaining < length) {
            *first =
                CigarOperation::FromRaw(static_cast<uint32_t>((length - remaining) << 4) | static_cast<uint32_t>(type));
            if (ConsumesReference(type)) refShift += static_cast<int64_t>(remaining);
            break;
        }
        // Whole operations are dropped; ones that consume no query bases go while bases remain to
        // be cut.
        if (query) remaining -= length;
        if (ConsumesReference(type)) refShift += static_cast<int64_t>(length);
        ++first;
    }
    return first;
}

}  // namespace

int64_t ClipCigar(std::vector<CigarOperation>& ops, bool reverseStrand, uint64_t clipFront, uint64_t clipBack)
{
    // On the reverse strand the native front is the genomic back.
    const uint64_t genomicFront = reverseStrand ? clipBack : clipFront;
    const uint64_t genomicBack = reverseStrand ? clipFront : clipBack;

    int64_t refShift = 0;
    const auto keptBegin = CutEnd(ops.begin(), ops.end(), genomicFront, refShift);
    // Cuts at the genomic back leave the alignment start in place, so this shift is discarded.
    int64_t backShift = 0;
    // The back cut stops at keptBegin, so the two cuts never take the same operation.
    const auto keptRend = CutEnd(ops.rbegin(), std::make_reverse_iterator(keptBegin), genomicBack, backShift);
    const auto keptEnd = keptRend.base();

    // The back is erased first, so keptBegin still points at the first kept operation.
    ops.erase(keptEnd, ops.end());
    ops.erase(ops.begin(), keptBegin);
    return refShift;
}

}  // namespace Veskor::BAM::internal
