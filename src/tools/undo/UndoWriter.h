#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bam/header/BamHeader.h"
#include "bam/io/IndexedBamWriter.h"
#include "bam/record/BamRecord.h"
#include "src/tools/run/OutputReadGroups.h"
#include "src/tools/run/RunReport.h"

namespace Veskor::Deconcat {

// What one undo task gives the writer: stitched reads or non-passing copies, in output order.
using UndoResult = std::vector<std::unique_ptr<BAM::BamRecord>>;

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

    // Writes and releases every record of the result; returns their number and bases. Throws as
    // Write.
    WrittenCount Write(UndoResult& result);

private:
    BAM::IndexedBamWriter& writer_;
    OutputReadGroups readGroups_;
};

}  // namespace Veskor::Deconcat
