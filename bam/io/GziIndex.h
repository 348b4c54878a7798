#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Veskor::BAM {

// One BGZF block start: its offset in the compressed file and in the uncompressed stream.
struct GziEntry
{
    std::uint64_t compressed = 0;
    std::uint64_t uncompressed = 0;
};

// Reads a BGZF block index as htslib dumps it (count, then pairs). Throws
// IndexedBamWriterException naming `bamFileName` when its size does not match its count.
std::vector<GziEntry> ParseGziIndex(std::string_view bytes, const std::string& bamFileName);

// Turns offsets of the uncompressed stream, given in ascending order, into BGZF virtual
// offsets (block start << 16 | offset in block).
class VirtualOffsetMapper
{
public:
    // Takes the block starts in any order; the first block (offset 0) is implied.
    explicit VirtualOffsetMapper(std::vector<GziEntry> blocks);

    // Virtual offset of `uncompressed`; callers pass non-decreasing values.
    std::uint64_t Map(std::uint64_t uncompressed);

private:
    std::vector<GziEntry> blocks_;
    std::size_t block_ = 0;
};

}  // namespace Veskor::BAM
