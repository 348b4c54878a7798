/*
 * Derives every output file name from the one output name, each by replacing the name's extension.
 * All lists them for the run-file checks, with each BAM's index name right after it.
 */
#include "src/tools/split/SplitOutputNames.h"

#include "bam/header/IndexFileName.h"
#include "core/utility/StringUtils.h"
#include "src/tools/payload/CompanionName.h"

namespace Veskor::Deconcat {

SplitOutputNames::SplitOutputNames(const std::string& outputName)
    : writesXml{outputName.size() >= 4 && outputName.compare(outputName.size() - 4, 4, ".xml") == 0}
    , xml{Utility::ReplaceExtension(outputName, "xml")}
    , segmentBam{Utility::ReplaceExtension(outputName, "bam")}
    , nonPassingBam{NonPassingName(outputName)}
    , summaryJson{Utility::ReplaceExtension(outputName, "summary.json")}
    , summaryCsv{Utility::ReplaceExtension(outputName, "summary.csv")}
    , ligationsCsv{Utility::ReplaceExtension(outputName, "ligations.csv")}
    , readLengthsCsv{Utility::ReplaceExtension(outputName, "read_lengths.csv")}
{}

std::vector<std::string> SplitOutputNames::All() const
{
    std::vector<std::string> names{segmentBam,    BAM::IndexFileName(segmentBam),
                                   nonPassingBam, BAM::IndexFileName(nonPassingBam),
                                   summaryJson,   summaryCsv,
                                   ligationsCsv,  readLengthsCsv};
    // The xml name is always computed but is listed only when the run writes it.
    if (writesXml) names.push_back(xml);
    return names;
}

}  // namespace Veskor::Deconcat
