#include "bam/record/RecordError.h"

#include <stdexcept>

namespace Veskor::BAM::internal {

void ThrowRecordError(const std::string& problem) { throw std::runtime_error{std::string{RECORD_ERROR} + problem}; }

}  // namespace Veskor::BAM::internal
