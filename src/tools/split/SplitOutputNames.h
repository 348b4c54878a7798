#pragma once

#include <string>
#include <vector>

namespace Veskor::Deconcat {

// Every file name a split run derives from its output name.
struct SplitOutputNames
{
    explicit SplitOutputNames(const std::string& outputName);

    bool writesXml = false;  // the output name ends in ".xml" (exactly, letter case counts)
    std::string xml;
    std::string segmentBam;
    std::string nonPassingBam;
    std::string summaryJson;
    std::string summaryCsv;
    std::string ligationsCsv;
    std::string readLengthsCsv;

    // Every file the run may write, indexes included.
    std::vector<std::string> All() const;
};

}  // namespace Veskor::Deconcat
