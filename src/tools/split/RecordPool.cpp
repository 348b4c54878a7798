#include "src/tools/split/RecordPool.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace Veskor::Deconcat {
namespace {

// Whether the record's buffer is at most twice what it holds.
bool WorthKeeping(const BAM::BamRecord& record)
{
    const bam1_t* raw = record.Raw().HtslibRecord();
    return raw->m_data > 0 && raw->m_data / 2 <= static_cast<uint32_t>(std::max(raw->l_data, 0));
}

}  // namespace

void RecordPool::Give(std::vector<BAM::BamRecord>& records)
{
    {
        std::lock_guard guard{mutex_};
        for (BAM::BamRecord& record : records) {
            if (records_.size() >= capacity_) break;
            if (!WorthKeeping(record)) continue;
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
