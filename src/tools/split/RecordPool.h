#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "bam/record/BamRecord.h"

namespace Veskor::Deconcat {

// Records that are done, handed back so that the next reads are read, and the next segment reads
// cut, into buffers already grown to their size. Fresh memory for each costs page faults that
// cost more than the copy, and records freed on the writer's thread left the heaps of the
// threads that made them holding more the longer the run. Holds at most `capacity` records;
// more are freed, and so is a record whose buffer is more than twice what it holds, so that
// kept buffers follow the records passing now, not the largest of the run. Safe to use from
// several threads.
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
