#pragma once

#include <cstdint>
#include <vector>

#include "finder/AdapterLocation.h"
#include "finder/Segment.h"

namespace Veskor::Deconcat {

// Cuts a read of `readLength` bases at the adapter locations into pieces in read order: a
// leading piece, then adapter pieces and the inserts between them, then a trailing piece; each
// "PASSED" insert names as its flanks the pieces up to its passed neighbours. `adapterCount`, the
// length of the adapter list, tells which adapters are first and last. Two overlapping locations
// give an empty "FAILED" piece between them, so that the read is never split as if its bases
// were whole. A piece that would start outside the read is left out. An empty location list
// gives no pieces. Throws only for exhausted memory.
std::vector<Segment> BuildSegments(std::vector<AdapterLocation> locations, int64_t readLength, int32_t adapterCount);

// The same into `pieces`, which is cleared first, so that a caller cutting many reads reuses its
// room; sorts `locations`.
void BuildSegments(std::vector<AdapterLocation>& locations, int64_t readLength, int32_t adapterCount,
                   std::vector<Segment>& pieces);

}  // namespace Veskor::Deconcat
