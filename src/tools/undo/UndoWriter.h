#pragma once

#include <memory>
#include <string>
#include <vector>

#include <tsl/robin_map.h>

#include "bam/header/BamHeader.h"
#include "bam/io/IndexedBamWriter.h"
#include "bam/record/BamRecord.h"
#include "core/parallel/WorkQueue.h"

namespace Veskor::Deconcat {

// What one undo task gives the writer: stitched reads or non-passing copies, in output order.
using UndoResult = std::vector<std::unique_ptr<BAM::BamRecord>>;
using UndoWorkQueue = Parallel::WorkQueue<UndoResult>;

// Finishes records for the output file and writes them: the record's read group reverted from
// SEGMENT (worked out once per read-group id), the output header, the reverted id and the name
// rebuilt by the rules of the reverted read type. Used by one thread at a time.
class UndoRecordWriter
{
public:
    UndoRecordWriter(BAM::IndexedBamWriter& writer, BAM::BamHeader outputHeader);

    // Throws the header's "read group ID not found" error, the read group's "cannot revert from
    // SEGMENT" error and the writer's errors.
    void Write(BAM::BamRecord& record);

private:
    const std::string& RevertedId(const BAM::BamRecord& record);

    BAM::IndexedBamWriter& writer_;
    BAM::BamHeader outputHeader_;
    tsl::robin_map<std::string, std::string> revertedIds_;
};

// The consumer of the parallel path: writes every result of the queue in submission order, with a
// progress line about once a second, then logs the output reads, yield and throughput. A failed
// task or write is stored in the queue, which stops it; never throws.
void UndoWorkerThread(UndoWorkQueue& queue, UndoRecordWriter& writer, bool stderrJsonLog);

}  // namespace Veskor::Deconcat
