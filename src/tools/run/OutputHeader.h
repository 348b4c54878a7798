#pragma once

#include <string>

#include "bam/header/BamHeader.h"

namespace Veskor::Deconcat {

// What a tool does to each read group of its input in its output.
enum class ReadGroupChange
{
    TO_SEGMENT,    // split
    FROM_SEGMENT,  // undo
};

// The program line a tool adds to its output header: id `programId`, the tool's version, command
// line "tarno " + `commandLine` escaped as messages escape names (Utility::EscapedText), and
// `description` when it is not empty.
struct OutputProgram
{
    std::string programId;
    std::string commandLine;
    std::string description;
};

// The header of a tool's output: a deep copy of `input` with every read group changed by `change`
// (which gives it its new id) and `program` added (in place of a program line of its id). Throws
// the read group's error for one that cannot be changed.
BAM::BamHeader OutputHeader(const BAM::BamHeader& input, ReadGroupChange change, const OutputProgram& program);

}  // namespace Veskor::Deconcat
