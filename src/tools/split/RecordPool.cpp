#include "src/tools/split/RecordPool.h"

#include <utility>

namespace Veskor::Deconcat {

void RecordPool::Give(std::vector<BAM::BamRecord>& records)
{
    {
        std::lock_guard guard{mutex_};
        for (BAM::BamRecord& record : records) {
            if (records_.size() >= capacity_) break;
            records_.push_back(std::move(record));
        }
    }
    // The rest are freed here, outside the lock.
    records.clear();
}

bool RecordPool::Take(BAM::BamRecord& record)
{
    std::lock_guard guard{mutex_};
    if (records_.empty()) return false;
    record = std::move(records_.back());
    records_.pop_back();
    return true;
}

}  // namespace Veskor::Deconcat
