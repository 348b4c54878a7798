#include "src/tools/run/OutputHeader.h"

#include <utility>
#include <vector>

#include "bam/header/ProgramRecord.h"
#include "core/utility/StringUtils.h"
#include "src/tools/ToolVersion.h"

namespace Veskor::Deconcat {

BAM::BamHeader OutputHeader(const BAM::BamHeader& input, ReadGroupChange change, const OutputProgram& program)
{
    BAM::BamHeader header = input.DeepCopy();
    std::vector<BAM::ReadGroupRecord> readGroups = header.ReadGroups();
    for (BAM::ReadGroupRecord& readGroup : readGroups) {
        if (change == ReadGroupChange::TO_SEGMENT) {
            readGroup.ConvertToSegment();
        } else {
            readGroup.RevertFromSegment();
        }
    }
    header.SetReadGroups(std::move(readGroups));
    BAM::ProgramRecord record;
    // A file name may hold a tab or newline, which no header line can, or a control character that
    // would reach the terminal of whoever prints the header.
    record.SetId(program.programId)
        .SetVersion(FormattedVersion())
        .SetCommandLine(Utility::EscapedText("tarno " + program.commandLine));
    if (!program.description.empty()) record.SetDescription(program.description);
    header.AddProgram(std::move(record));
    return header;
}

}  // namespace Veskor::Deconcat
