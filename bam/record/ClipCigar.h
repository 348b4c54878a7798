#pragma once

#include <cstdint>
#include <vector>

#include "core/data/CigarOperation.h"

namespace Veskor::BAM::internal {

// Cuts clipFront query bases off the native front and clipBack off the native back of `ops`,
// given in genomic order (reversed against native order when `reverseStrand`). Operations that
// consume no query bases are dropped whole while bases remain to be cut at their end; query
// operations are shortened. Returns how far the alignment start moves on the reference.
int64_t ClipCigar(std::vector<Data::CigarOperation>& ops, bool reverseStrand, uint64_t clipFront, uint64_t clipBack);

// True for operations that consume query bases (M, I, S, =, X).
bool ConsumesQuery(Data::CigarOperationType type) noexcept;

// True for operations that consume reference bases (M, D, N, =, X).
bool ConsumesReference(Data::CigarOperationType type) noexcept;

}  // namespace Veskor::BAM::internal
