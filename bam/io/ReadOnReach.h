#pragma once

#include <htslib/bgzf.h>
#include <htslib/sam.h>

#include <cstdint>

#include "bam/io/BamReader.h"

namespace Veskor::BAM {

// How far a reader that follows an index reads on, over records nobody asked for, to the next
// record it wants instead of seeking to it. A seek throws away the blocks the reader threads have
// read and inflated ahead, and reads again those behind its target; reading on inflates the
// blocks between, most of them read already. Reading on as far as the threads can have read ahead
// reads no byte twice; measured over gaps of 0.1 to 3.4 MB at 0 to 8 threads it takes about as long
// as seeking or less, but where reading on is slow and the gap lies near the reach, up to 1.8 times
// as long (bench/README.md, "Reading on or seeking").
class ReadOnReach
{
public:
    // As far as `threads` can have read ahead when the reader falls behind them: four blocks per
    // thread and two more, counted at the largest block size. Without threads nothing is read
    // ahead, and a seek costs less than inflating any block beyond the next.
    explicit ReadOnReach(ReaderThreads threads) noexcept;
    // Reads on to targets at most `bytes` of compressed file past the start of the block in hand.
    static ReadOnReach Bytes(std::uint64_t bytes) noexcept { return ReadOnReach{bytes}; }

    // Whether a reader that stands at virtual offset `here` reads on to a record at `target`.
    bool Reaches(std::uint64_t here, std::uint64_t target) const noexcept
    {
        return target >= here && (target >> 16) - (here >> 16) <= bytes_;
    }

private:
    explicit ReadOnReach(std::uint64_t bytes) noexcept : bytes_{bytes} {}

    std::uint64_t bytes_;
};

// Reads over `count` records of `stream` into `scratch`. Returns 0, or the status of the read that
// failed, with `read` the records read before it: -1 where the data ends, -2 for a failed block
// (which htslib's threaded reader reports as the end).
int ReadOver(BGZF* stream, std::uint64_t count, bam1_t* scratch, std::uint64_t& read);

}  // namespace Veskor::BAM
