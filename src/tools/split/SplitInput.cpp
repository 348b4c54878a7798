#include "src/tools/split/SplitInput.h"

#include <cerrno>
#include <fstream>
#include <stdexcept>

#include "bam/dataset/DataSet.h"
#include "bam/dataset/DataSetTypes.h"
#include "bam/dataset/XmlWriter.h"
#include "core/logging/Logger.h"
#include "core/utility/Uuid.h"

namespace Veskor::Deconcat {
namespace {

constexpr char kSegmentBamMetaType[] = "Veskor.ConsensusReadFile.ConsensusReadBamFile";
constexpr char kIndexMetaType[] = "Veskor.Index.VeskorIndex";
constexpr char kCsvMetaType[] = "Veskor.FileTypes.csv";
constexpr char kJsonMetaType[] = "Veskor.FileTypes.json";

BAM::ExternalResource BamResource(const std::string& bamName)
{
    BAM::ExternalResource resource{kSegmentBamMetaType, bamName};
    resource.FileIndices().Add(BAM::FileIndex{kIndexMetaType, bamName + ".vki"});
    return resource;
}

}  // namespace

SplitInput OpenSplitInput(const std::string& inputName)
{
    SplitInput input;
    input.name = inputName;
    input.dataset = std::make_shared<BAM::DataSet>(inputName);
    // Opening checks every listed BAM file, the ones that are not split included.
    for (const BAM::BamFile& file : input.dataset->BamFiles()) input.bamFiles.push_back(file.Filename());
    if (input.bamFiles.empty()) {
        throw std::runtime_error{"input dataset lists no BAM file:\n  file: " + inputName};
    }
    if (input.bamFiles.size() > 1) {
        std::string skipped;
        for (std::size_t i = 1; i < input.bamFiles.size(); ++i) skipped += (i > 1 ? ", " : "") + input.bamFiles[i];
        VK_LOG(Logging::LogLevel::WARN) << "only the first BAM file of the input dataset is split ("
                                        << input.bamFiles.front() << "); not split: " << skipped;
    }
    input.files = {inputName};
    input.files.insert(input.files.end(), input.bamFiles.begin(), input.bamFiles.end());
    return input;
}

Utility::PendingOutput WriteSplitDataSetXml(const SplitInput& input, const SplitOutputNames& names,
                                            const SplitSummary& summary)
{
    const BAM::DataSetBase& original = input.dataset->Root();
    const std::unique_ptr<BAM::DataSetBase> copy = BAM::DataSetIO::Copy(original);
    BAM::DataSetBase& dataset = *copy;

    dataset.UniqueId(Utility::GenerateUuid());
    dataset.Attributes()["Name"] = original.Attribute("Name") + " Segmented Reads";
    std::string& tags = dataset.Attributes()["Tags"];
    tags = tags.empty() ? "segment" : tags + ",segment";

    BAM::ExternalResources resources;
    resources.Add(BamResource(names.segmentBam));
    // Supplemental resources first, so that a dataset lacking the lists gains them in this order.
    BAM::SupplementalResources& supplemental = dataset.SupplementalResources();
    supplemental.Add(BamResource(names.nonPassingBam));
    supplemental.Add(BAM::ExternalResource{kCsvMetaType, summary.ligationsCsvPath});
    supplemental.Add(BAM::ExternalResource{kCsvMetaType, summary.summaryCsvPath});
    supplemental.Add(BAM::ExternalResource{kJsonMetaType, summary.summaryJsonPath});
    dataset.ExternalResources() = resources;

    BAM::DataSetMetadata& metadata = dataset.Metadata();
    metadata.NumRecords(std::to_string(summary.segmentReads));
    metadata.TotalLength(std::to_string(summary.totalSegmentLength));

    Utility::PendingOutput output{names.xml};
    errno = 0;
    std::ofstream out{output.TemporaryName(), std::ios::binary | std::ios::trunc};
    if (!out) throw BAM::DataSetFileException{names.xml, "could not open XML file for writing"};
    BAM::XmlWriter::ToStream(dataset, out, BAM::ResourcePathMode::RESOLVE);
    out.close();
    if (!out) throw BAM::DataSetFileException{names.xml, "could not write XML file"};
    return output;
}

}  // namespace Veskor::Deconcat
