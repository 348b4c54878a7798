#pragma once

#include "core/runfiles/OutputFile.h"
#include "src/tools/split/SplitInput.h"
#include "src/tools/split/SplitOutputNames.h"
#include "src/tools/split/SplitStatistics.h"

namespace Veskor::Deconcat {

// Writes the output dataset XML, which lists the segment reads and the reports and counts the
// segment reads and their bases of `statistics`, under a temporary name beside names.xml and returns it, to be
// renamed into place. Throws the dataset errors and, naming names.xml, "[vkbam] dataset I/O
// ERROR: could not open XML file for writing:" or "... could not write XML file:".
Utility::PendingOutput WriteSplitDataSetXml(const SplitInput& input, const SplitOutputNames& names,
                                            const SplitStatistics& statistics);

}  // namespace Veskor::Deconcat
