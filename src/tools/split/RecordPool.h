#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "bam/record/BamRecord.h"

namespace Veskor::Deconcat {

// Input records whose reads are done, handed back to the reader so that the next reads are
// read into buffers already grown to a read's size, instead of into fresh memory for every read
// (whose first touch costs page faults that cost more than the copy). Holds at most `capacity`
// records; more are freed. Safe to use from several threads.
class RecordPool
{
public:
    explicit RecordPool(std::size_t capacity) : capacity_{capacity} {}

    // Keeps records for reuse while there is room; empties `records`.
    void Give(std::vector<BAM::BamRecord>& records);

    // Moves a kept record into `record`; false when none is kept.
    bool Take(BAM::BamRecord& record);

private:
    std::mutex mutex_;
    std::vector<BAM::BamRecord> records_;
    const std::size_t capacity_;
};

}  // namespace Veskor::Deconcat
