/*
 * Parses an in-memory BGZF block index and maps offsets of the uncompressed stream to virtual
 * offsets. ParseGziIndex copies the native-endian count and entry pairs out of the bytes.
 * VirtualOffsetMapper sorts the entries and keeps a forward-only cursor, so ascending lookups cost
 * amortised constant time.
 */
#include "bam/io/GziIndex.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "bam/io/IndexExceptions.h"

namespace Veskor::BAM {

std::vector<GziEntry> ParseGziIndex(std::string_view bytes, const std::string& bamFileName)
{
    std::uint64_t count = 0;
    errno = 0;
    if (bytes.size() < sizeof(count)) throw IndexedBamWriterException{bamFileName, "block index is cut short"};
    std::memcpy(&count, bytes.data(), sizeof(count));
    const std::size_t entryBytes = bytes.size() - sizeof(count);
    // Checked before reserving, so a corrupt count cannot ask for a huge allocation.
    if (count > entryBytes / sizeof(GziEntry) || entryBytes != count * sizeof(GziEntry)) {
        throw IndexedBamWriterException{bamFileName, "block index size does not match its block count"};
    }
    std::vector<GziEntry> entries(count);
    if (count > 0) std::memcpy(entries.data(), bytes.data() + sizeof(count), entryBytes);
    return entries;
}

VirtualOffsetMapper::VirtualOffsetMapper(std::vector<GziEntry> blocks) : blocks_{std::move(blocks)}
{
    // The implied {0, 0} block sorts first, so offsets before the first listed block map to block
    // 0.
    blocks_.push_back(GziEntry{0, 0});
    std::sort(blocks_.begin(), blocks_.end(),
              [](const GziEntry& a, const GziEntry& b) { return a.uncompressed < b.uncompressed; });
}

std::uint64_t VirtualOffsetMapper::Map(std::uint64_t uncompressed)
{
    while (block_ + 1 < blocks_.size() && uncompressed >= blocks_[block_ + 1].uncompressed) {
        ++block_;
    }
    const GziEntry& block = blocks_[block_];
    // Example: with blocks {0, 0} and {1000, 65280}, Map(65300) lands in the second block and
    // returns (1000 << 16) | 20.
    return (block.compressed << 16) | (uncompressed - block.uncompressed);
}

}  // namespace Veskor::BAM
