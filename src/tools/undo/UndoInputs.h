#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bam/header/BamHeader.h"
#include "bam/io/VkiRawData.h"
#include "core/runfiles/PinnedInput.h"

namespace Veskor::Deconcat {

// The four inputs of an undo run on the segment reads `input`: the file, its non-passing companion
// and the indexes of both, each opened through its pin every time it is read, so that a split
// that writes over them while the run reads them is refused (Utility::PinnedInput). Opens nothing.
struct UndoInputFiles
{
    explicit UndoInputFiles(const std::string& input);

    std::shared_ptr<const Utility::PinnedInput> input;
    std::shared_ptr<const Utility::PinnedInput> nonPassing;
    Utility::PinnedInput inputIndex;
    Utility::PinnedInput nonPassingIndex;
};

// Checks that the segment reads and their non-passing companion come from one split run: both
// headers hold the same "tarno-split" program line (command line and run id included; files
// written before runs had an id have none) and the same read groups. Throws std::runtime_error naming both files otherwise, and naming the input when it has
// no such program line.
void RequireOneSplitRun(const BAM::BamHeader& input, const std::string& inputName, const BAM::BamHeader& nonPassing,
                        const std::string& nonPassingName);

// The rows of the index `index` and whether their hole numbers ascend (never fall), read in one
// pass. Throws the index's errors.
struct IndexOrder
{
    uint32_t rows = 0;
    bool ascending = true;
};
IndexOrder ReadIndexOrder(const Utility::PinnedInput& index);

// Checks, from its index (`index`, whose order `indexOrder` tells; loaded whole only for a file out
// of order), that no two segment reads of the file `file` of one read group, ZMW and strand overlap
// (a segment stored twice, or two splits merged); the strand comes from the names of the reads of
// ZMWs that hold overlapping ones. A file whose ZMWs come in ascending order passes at once: each
// ZMW is then read as one group, whose reads are checked as they are stitched. Throws
// std::runtime_error naming the ranges, the read (movie and hole number, from `header`) and the
// file, and the index's and the reader's errors.
void RequireEachSegmentOnce(const IndexOrder& indexOrder, const BAM::BamHeader& header,
                            const std::shared_ptr<const Utility::PinnedInput>& file, const Utility::PinnedInput& index);

// A read group's index number and a hole number.
using ReadGroupZmw = std::pair<int32_t, int32_t>;

// The read groups' ZMWs whose rows in the index `index` lie in more than one run of rows of one
// hole number, ascending: ZMWs whose records are not next to each other in the file, as split
// writes them, and which a query by hole number hands out in pieces. Throws the index's errors.
std::vector<ReadGroupZmw> ZmwsNotTogether(const Utility::PinnedInput& index);

}  // namespace Veskor::Deconcat
