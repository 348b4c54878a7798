#include "src/tools/split/SplitDataSetXml.h"

#include <filesystem>

#include "bam/dataset/DataSet.h"
#include "bam/dataset/DataSetTypes.h"
#include "bam/dataset/EntityIdentity.h"
#include "bam/dataset/XmlWriter.h"
#include "bam/header/IndexFileName.h"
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
    resource.FileIndices().Add(BAM::FileIndex{kIndexMetaType, Absolute(BAM::IndexFileName(bamName))});
    return resource;
}

}  // namespace

Utility::PendingOutput WriteSplitDataSetXml(const SplitInput& input, const SplitOutputNames& names,
                                            const SplitStatistics& statistics)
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
    supplemental.Add(BAM::ExternalResource{kCsvMetaType, Absolute(names.ligationsCsv)}, directory);
    supplemental.Add(BAM::ExternalResource{kCsvMetaType, Absolute(names.summaryCsv)}, directory);
    supplemental.Add(BAM::ExternalResource{kJsonMetaType, Absolute(names.summaryJson)}, directory);
    dataset.ExternalResources() = resources;

    BAM::DataSetMetadata& metadata = dataset.Metadata();
    metadata.NumRecords(std::to_string(statistics.segments));
    metadata.TotalLength(std::to_string(statistics.segmentLengthSum));

    // Resource names relative to the target's folder; the errors name the target.
    return BAM::XmlWriter::ToPendingFile(dataset, names.xml);
}

}  // namespace Veskor::Deconcat
