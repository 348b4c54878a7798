#include "src/tools/split/SplitOutputNames.h"

#include <filesystem>
#include <stdexcept>

namespace Veskor::Deconcat {

std::string ReplaceExtension(const std::string& name, const std::string& suffix)
{
    const std::size_t slash = name.rfind('/');
    const std::size_t componentStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string component = name.substr(componentStart);
    const std::size_t dot = component.rfind('.');
    if (component == "." || component == ".." || dot == std::string::npos || dot == 0) return name + "." + suffix;
    return name.substr(0, componentStart + dot) + "." + suffix;
}

SplitOutputNames::SplitOutputNames(const std::string& outputName)
    : writesXml{outputName.size() >= 4 && outputName.compare(outputName.size() - 4, 4, ".xml") == 0}
    , xml{ReplaceExtension(outputName, "xml")}
    , segmentBam{ReplaceExtension(outputName, "bam")}
    , nonPassingBam{ReplaceExtension(outputName, "non_passing.bam")}
    , summaryJson{ReplaceExtension(outputName, "summary.json")}
    , summaryCsv{ReplaceExtension(outputName, "summary.csv")}
    , ligationsCsv{ReplaceExtension(outputName, "ligations.csv")}
    , readLengthsCsv{ReplaceExtension(outputName, "read_lengths.csv")}
{}

std::vector<std::string> SplitOutputNames::All() const
{
    std::vector<std::string> names{segmentBam,  segmentBam + ".vki", nonPassingBam, nonPassingBam + ".vki",
                                   summaryJson, summaryCsv,          ligationsCsv,  readLengthsCsv};
    if (writesXml) names.push_back(xml);
    return names;
}

void RefuseNonRegularOutputs(const std::vector<std::string>& outputs)
{
    namespace fs = std::filesystem;
    for (const std::string& output : outputs) {
        std::error_code error;
        const fs::file_status status = fs::status(output, error);
        if (!fs::exists(status) || fs::is_regular_file(status)) continue;
        throw std::runtime_error{"[vkcore] output file ERROR: output exists and is not a regular file:\n  file: " +
                                 output};
    }
}

}  // namespace Veskor::Deconcat
