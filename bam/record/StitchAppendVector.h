#pragma once

#include <vector>

namespace Veskor::BAM::internal {

// Moves every element of `source` to the end of `destination` and leaves `source` empty; an empty
// destination takes the source's storage whole. The source is taken as an rvalue, so the two
// arguments cannot be swapped by mistake: AppendVector(destination, std::move(source)).
template <typename T>
void AppendVector(std::vector<T>& destination, std::vector<T>&& source)
{
    if (destination.empty()) {
        destination.swap(source);
    } else {
        destination.insert(destination.end(), source.begin(), source.end());
    }
    source.clear();
}

}  // namespace Veskor::BAM::internal
