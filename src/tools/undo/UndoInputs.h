#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bam/header/BamHeader.h"
#include "bam/io/VkiRawData.h"
#include "core/utility/RunFileChecks.h"

namespace Veskor::Deconcat {

// The files of an undo run on these positional arguments (input, output): as inputs the segment
// reads, their non-passing companion and the indexes of both; as outputs the output and its
// index. Opens nothing. For another number of arguments, which the run refuses, every word
// counts as an input.
Utility::RunFiles UndoRunFiles(const std::vector<std::string>& arguments);

// Checks that the segment reads and their non-passing companion come from one split run: both
// headers hold the same "tarno-split" program line (command line and run id included; files
// written before runs had an id have none) and the same read groups. Throws std::runtime_error naming both files otherwise, and naming the input when it has
// no such program line.
void RequireOneSplitRun(const BAM::BamHeader& input, const std::string& inputName, const BAM::BamHeader& nonPassing,
                        const std::string& nonPassingName);

// The rows of the index `vkiFileName` and whether their hole numbers ascend (never fall), read
// in one pass. Throws the index's errors.
struct IndexOrder
{
    uint32_t rows = 0;
    bool ascending = true;
};
IndexOrder ReadIndexOrder(const std::string& vkiFileName);

// Checks, from its index (`fileName` followed by ".vki", whose order `indexOrder` tells; loaded whole
// only for a file out of order), that no two segment reads of one read group, ZMW and strand overlap (a
// segment stored twice, or two splits merged); the strand comes from the names of the reads of
// ZMWs that hold overlapping ones. A file whose ZMWs come in ascending order passes at once: each
// ZMW is then read as one group, whose reads are checked as they are stitched. Throws
// std::runtime_error naming the ranges, the read (movie and hole number, from `header`) and the
// file, and the index's and the reader's errors.
void RequireEachSegmentOnce(const IndexOrder& indexOrder, const BAM::BamHeader& header, const std::string& fileName);

}  // namespace Veskor::Deconcat
