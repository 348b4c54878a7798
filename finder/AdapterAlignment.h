#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace Veskor::Deconcat {

// Scores of the homopolymer-aware adapter alignment of the "align" finder.
struct AlignmentScores
{
    int32_t match = 4;
    int32_t mismatch = -4;
    int32_t deletion = -3;
    int32_t insertion = -3;
    int32_t homopolymerInsertion = -2;
    int32_t homopolymerDeletion = -2;
};

struct AdapterAlignmentResult
{
    int32_t score = 0;
    int32_t readPosition = -1;  // read position of the adapter's last aligned base; -1 for an empty read
};

// Best score of the whole adapter against any stretch of the read, and the first read
// position where it ends. `rows` is scratch reused between calls. An empty read gives
// {0, -1}. Never throws but for memory.
AdapterAlignmentResult AlignAdapterToRead(std::string_view adapter, std::string_view read,
                                          const AlignmentScores& scores, std::vector<int32_t>& rows);

}  // namespace Veskor::Deconcat
