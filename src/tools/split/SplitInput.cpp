#include "src/tools/split/SplitInput.h"

#include <filesystem>
#include <stdexcept>

#include "bam/dataset/DataSet.h"
#include "bam/dataset/DataSetTypes.h"
#include "bam/dataset/EntityIdentity.h"
#include "bam/dataset/XmlWriter.h"
#include "core/logging/Logger.h"
#include "core/utility/Uuid.h"

namespace Veskor::Deconcat {
namespace {

constexpr char kSegmentBamMetaType[] = "Veskor.ConsensusReadFile.ConsensusReadBamFile";
constexpr char kIndexMetaType[] = "Veskor.Index.VeskorIndex";
constexpr char kCsvMetaType[] = "Veskor.FileTypes.csv";
constexpr char kJsonMetaType[] = "Veskor.FileTypes.json";

// Names the run derives are relative to the working directory, the copied dataset's to its own
// directory: written absolute into the tree, every name is then written relative to the XML's
// own folder.
std::string Absolute(const std::string& name) { return std::filesystem::absolute(name).string(); }

BAM::ExternalResource BamResource(const std::string& bamName)
{
    BAM::ExternalResource resource{kSegmentBamMetaType, Absolute(bamName)};
    resource.FileIndices().Add(BAM::FileIndex{kIndexMetaType, Absolute(bamName + ".vki")});
    return resource;
}

}  // namespace

SplitInput OpenSplitInput(const std::string& inputName)
{
    SplitInput input;
    input.name = inputName;
    input.dataset = std::make_shared<BAM::DataSet>(inputName);
    // Every listed BAM file is checked, the ones that are not split included. A BAM input was
    // checked as the dataset was made of it: opened again it would repeat its warnings.
    if (inputName.ends_with(".bam")) {
        input.bamFiles = input.dataset->BamFilenames();
    } else {
        for (const BAM::BamFile& file : input.dataset->BamFiles()) input.bamFiles.push_back(file.Filename());
    }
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
    // A new dataset: whatever identity the input went without, the output has, so it validates.
    BAM::CompleteIdentities(dataset);
    dataset.Attributes()["Name"] = original.Attribute("Name") + " Segmented Reads";
    std::string& tags = dataset.Attributes()["Tags"];
    tags = tags.empty() ? "segment" : tags + ",segment";

    BAM::ExternalResources resources;
    resources.Add(BamResource(names.segmentBam));
    // Supplemental resources first, so that a dataset lacking the lists gains them in this order.
    // Files the input already lists as supplemental, under whatever name, are not listed twice.
    BAM::SupplementalResources& supplemental = dataset.SupplementalResources();
    const std::string& directory = dataset.Directory();
    supplemental.Add(BamResource(names.nonPassingBam), directory);
    supplemental.Add(BAM::ExternalResource{kCsvMetaType, Absolute(summary.ligationsCsvPath)}, directory);
    supplemental.Add(BAM::ExternalResource{kCsvMetaType, Absolute(summary.summaryCsvPath)}, directory);
    supplemental.Add(BAM::ExternalResource{kJsonMetaType, Absolute(summary.summaryJsonPath)}, directory);
    dataset.ExternalResources() = resources;

    BAM::DataSetMetadata& metadata = dataset.Metadata();
    metadata.NumRecords(std::to_string(summary.segmentReads));
    metadata.TotalLength(std::to_string(summary.totalSegmentLength));

    // Resource names relative to the target's folder; the errors name the target.
    return BAM::XmlWriter::ToPendingFile(dataset, names.xml);
}

}  // namespace Veskor::Deconcat
