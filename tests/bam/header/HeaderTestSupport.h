#pragma once

#include <string>
#include <vector>

namespace Veskor::BAM::test {

// The ids of read groups or programs, in the order given.
template <typename Record>
std::vector<std::string> IdsOf(const std::vector<Record>& records)
{
    std::vector<std::string> ids;
    ids.reserve(records.size());
    for (const auto& record : records) ids.push_back(record.Id());
    return ids;
}

}  // namespace Veskor::BAM::test
