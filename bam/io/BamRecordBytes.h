#pragma once

#include <htslib/sam.h>

#include <string>
#include <string_view>

namespace Veskor::BAM {

// Appends the bytes of one record as a BAM file holds them: block size, the 32-byte core, then
// the name without its padding NULs, CIGAR, bases, qualities and tags. A CIGAR of more than
// 65,535 operations goes into a "CG" tag behind a two-operation placeholder. The bytes are those
// htslib's BAM writer makes of the record, so a file reads back the same through either path.
// Returns false, leaving `out` as it was, for a record BAM cannot hold (a name of
// more than 254 characters (errno EOVERFLOW), a position beyond 32 bits, a long CIGAR spanning
// 2^28 bases or more).
bool AppendBamRecordBytes(const bam1_t& record, std::string& out);

// As AppendBamRecordBytes, but a record whose CIGAR BAM holds in place leaves its own CIGAR,
// bases, qualities and tags, which follow the name unchanged, out of `out`: `rest` views them in
// the record, for the caller to write behind without a copy. `rest` is empty for a long CIGAR,
// whose bytes all go to `out`.
bool AppendBamRecordHead(const bam1_t& record, std::string& out, std::string_view& rest);

}  // namespace Veskor::BAM
