#pragma once

#include <htslib/sam.h>

#include <string>

namespace Veskor::BAM {

// Appends the bytes of one record as a BAM file holds them: block size, the 32-byte core, then
// the name without its padding NULs, CIGAR, bases, qualities and tags. A CIGAR of more than
// 65,535 operations goes into a "CG" tag behind a two-operation placeholder. The bytes are those
// htslib's BAM writer makes of the record, so a file reads back the same through either path.
// Returns false, leaving `out` as it was, for a record BAM cannot hold (a name of
// more than 254 characters (errno EOVERFLOW), a position beyond 32 bits, a long CIGAR spanning
// 2^28 bases or more).
bool AppendBamRecordBytes(const bam1_t& record, std::string& out);

}  // namespace Veskor::BAM
