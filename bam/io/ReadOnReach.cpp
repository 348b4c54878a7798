#include "bam/io/ReadOnReach.h"

namespace Veskor::BAM {

namespace {

// A BGZF block holds at most 64 kB, compressed or not.
constexpr std::uint64_t kLargestBlock = 64 << 10;
// Blocks a threaded reader holds besides its queue of two per thread: a seek at 1, 4 and 8 threads
// threw away some 170 kB, 600 kB and 1.05 MB read ahead, 3, 9 and 17 blocks of 64 kB, so one in
// hand, and one more as a margin (bench-query StreamedQueryGaps).
constexpr std::uint64_t kBlocksInHand = 2;

}  // namespace

ReadOnReach::ReadOnReach(ReaderThreads threads) noexcept
    : bytes_{threads.count > 0 ? kLargestBlock * (2 * static_cast<std::uint64_t>(threads.count) + kBlocksInHand)
                               : kLargestBlock}
{}

int ReadOver(BGZF* stream, std::uint64_t count, bam1_t* scratch, std::uint64_t& read)
{
    for (read = 0; read < count; ++read) {
        const int status = bam_read1(stream, scratch);
        if (status == -1 && stream->errcode != 0) return -2;
        if (status < 0) return status;
    }
    return 0;
}

}  // namespace Veskor::BAM
