#include "bam/record/RecordError.h"

#include <stdexcept>

#include "bam/record/RawBamRecord.h"

namespace Veskor::BAM::internal {

void ThrowRecordError(const std::string& problem) { throw std::runtime_error{std::string{RECORD_ERROR} + problem}; }

}  // namespace Veskor::BAM::internal

namespace Veskor::BAM::internal {

void CheckQueryRangeMatchesBases(const RawBamRecord& record, int32_t start, int32_t end)
{
    const int64_t length = record.SequenceLength();
    if (static_cast<int64_t>(end) - start == length) return;
    ThrowRecordError("query range " + std::to_string(start) + "_" + std::to_string(end) + " of '" + record.Name() +
                     "' does not match its " + std::to_string(length) + " bases");
}

}  // namespace Veskor::BAM::internal
