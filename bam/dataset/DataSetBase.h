#pragma once

#include <string>

#include "bam/dataset/DataSetTypes.h"
#include "bam/dataset/XmlNamespaces.h"

namespace Veskor::BAM {

// The root element of a dataset: one of the ten kinds, or a generic "DataSet". Besides its
// element part it holds its own namespace table, the schema of the document's default
// namespace, the directory that relative ResourceId values are relative to, and whether it was
// read from a dataset XML file.
class DataSetBase : public internal::StrictEntityType
{
public:
    // Built in code: identity attributes, default namespace table, default namespace DATASETS,
    // directory = the current working directory.
    DataSetBase(const std::string& metaType, std::string label, XsdType xsd);
    // For a document root: no attributes; label verbatim.
    DataSetBase(std::string label, internal::FromDocument, XsdType xsd);
    // The generic dataset "DataSet" for a document root.
    explicit DataSetBase(internal::FromDocument);

    DataSetBase(const DataSetBase&) = default;
    DataSetBase& operator=(const DataSetBase&) = default;
    ~DataSetBase() override = default;

    // The list children, created on first access and the same child afterwards. A child read
    // as vkbase:ExternalResources is found by its local name.
    BAM::ExternalResources& ExternalResources();
    BAM::SupplementalResources& SupplementalResources();
    DataSetMetadata& Metadata();
    // The metadata child, or a shared empty one when there is none; never changes the tree.
    const DataSetMetadata& Metadata() const;

    XmlNamespaceTable& Namespaces() { return namespaces_; }
    const XmlNamespaceTable& Namespaces() const { return namespaces_; }
    XsdType DefaultNamespace() const { return defaultNamespace_; }
    void DefaultNamespace(XsdType xsd) { defaultNamespace_ = xsd; }
    // Relative ResourceId values of this dataset name files from this directory.
    const std::string& Directory() const { return directory_; }
    void Directory(std::string directory) { directory_ = std::move(directory); }
    bool LoadedFromXml() const { return loadedFromXml_; }
    void LoadedFromXml(bool loaded) { loadedFromXml_ = loaded; }

    // Merges `other` into this dataset: resources, filters and supplemental resources of both
    // (a resource of `other` only when it names a file this one does not list, each name taken
    // from its own dataset's directory), a copy of `other` among the sub-datasets, combined
    // totals. Only datasets of the same kind merge, apart from a generic "DataSet" merged into
    // any kind; otherwise throws std::runtime_error before anything changes.
    DataSetBase& operator+=(const DataSetBase& other);

private:
    XmlNamespaceTable namespaces_;
    XsdType defaultNamespace_ = XsdType::DATASETS;
    std::string directory_;
    bool loadedFromXml_ = false;
};

// The ten kinds differ only in class and label. The code-built ones carry the MetaType
// "Veskor.DataSet." followed by the kind's name.
#define VK_DATASET_KIND(Kind)                                                                                      \
    class Kind : public DataSetBase                                                                                \
    {                                                                                                              \
    public:                                                                                                        \
        Kind() : DataSetBase{"Veskor.DataSet." #Kind, #Kind, XsdType::DATASETS} {}                                 \
        explicit Kind(internal::FromDocument) : DataSetBase{#Kind, internal::FromDocument{}, XsdType::DATASETS} {} \
    };

VK_DATASET_KIND(AlignmentSet)
VK_DATASET_KIND(BarcodeSet)
VK_DATASET_KIND(ConsensusAlignmentSet)
VK_DATASET_KIND(ConsensusReadSet)
VK_DATASET_KIND(ContigSet)
VK_DATASET_KIND(HdfSubreadSet)
VK_DATASET_KIND(ReferenceSet)
VK_DATASET_KIND(SubreadSet)
VK_DATASET_KIND(TranscriptSet)
VK_DATASET_KIND(TranscriptAlignmentSet)

#undef VK_DATASET_KIND

}  // namespace Veskor::BAM
