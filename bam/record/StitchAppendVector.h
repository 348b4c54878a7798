#pragma once

#include <vector>

namespace Veskor::BAM::internal {

// Moves every element of source to the end of destination and leaves source empty; an empty
// destination takes the source's storage whole.
template <typename T>
void AppendVector(std::vector<T>& source, std::vector<T>& destination)
{
    if (destination.empty()) {
        destination.swap(source);
    } else {
        destination.insert(destination.end(), source.begin(), source.end());
    }
    source.clear();
}

}  // namespace Veskor::BAM::internal
