#pragma once

#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "bam/dataset/DataSetElement.h"

namespace Veskor::BAM {

class FileIndices;

namespace internal {

class BaseEntityType : public DataSetElement
{
public:
    using DataSetElement::DataSetElement;
};

// An element with the identity attributes. Built in code it gets CreatedAt, MetaType,
// TimeStampedName, UniqueId and Version; made for a document node it gets none.
class StrictEntityType : public BaseEntityType
{
public:
    StrictEntityType(const std::string& metaType, std::string label, XsdType xsd);
    StrictEntityType(std::string label, FromDocument, XsdType xsd);

    // The MetaType attribute; empty when absent.
    const std::string& MetaType() const { return Attribute("MetaType"); }
    void UniqueId(const std::string& id) { Attributes()["UniqueId"] = id; }
};

// An element naming a file in its ResourceId attribute.
class InputOutputDataType : public StrictEntityType
{
public:
    InputOutputDataType(const std::string& metaType, const std::string& fileName, std::string label, XsdType xsd);
    InputOutputDataType(const std::string& fileName, std::string label, FromDocument, XsdType xsd);

    // The ResourceId attribute; empty when absent.
    const std::string& ResourceId() const { return Attribute("ResourceId"); }
    void ResourceId(const std::string& id) { Attributes()["ResourceId"] = id; }
};

class IndexedDataType : public InputOutputDataType
{
public:
    using InputOutputDataType::InputOutputDataType;
};

// The CreatedAt text of a moment: "%FT%T", ".mmm" when the milliseconds are not 0, "Z".
std::string FormatCreatedAt(const timespec& time);
// The TimeStampedName text: the MetaType lower-cased with '.' as '_', "-", "%y%m%d_%H%M%S" and
// the milliseconds in decimal when not 0.
std::string FormatTimeStampedName(std::string_view metaType, const timespec& time);

}  // namespace internal

// A random version-4 UUID, 36 lower-case characters.
std::string MakeUuid();

// One file of a dataset.
class ExternalResource : public internal::IndexedDataType
{
public:
    ExternalResource(const std::string& metaType, const std::string& fileName);
    ExternalResource(const std::string& metaType, const std::string& fileName, internal::FromDocument);

    // The resource's index list, created empty when missing.
    BAM::FileIndices& FileIndices();
};

// One index file of a resource.
class FileIndex : public internal::InputOutputDataType
{
public:
    FileIndex(const std::string& metaType, const std::string& fileName);
    FileIndex(const std::string& metaType, const std::string& fileName, internal::FromDocument);
};

// Resource lists. Add appends a copy unless a resource with the same ResourceId (exact text)
// is present; with a directory, unless a present resource names the same file, every name
// taken from that directory (ResourceIdentity). Throw std::bad_cast when a present child is
// not an ExternalResource.
class ExternalResources : public internal::DataSetElement
{
public:
    ExternalResources();
    explicit ExternalResources(internal::FromDocument);
    void Add(const ExternalResource& resource);
    void Add(const ExternalResource& resource, const std::string& directory);
};

class SupplementalResources : public internal::DataSetElement
{
public:
    SupplementalResources();
    explicit SupplementalResources(internal::FromDocument);
    void Add(const ExternalResource& resource);
    void Add(const ExternalResource& resource, const std::string& directory);
};

namespace internal {

// What each resource of the resource list `list` names (ResourceIdentity), its names taken from
// `directory`. Throws std::bad_cast when a child is not an ExternalResource, and the errors of
// ResourceIdentity.
std::set<std::string, std::less<>> ListedFiles(const DataSetElement& list, const std::string& directory);

}  // namespace internal

class FileIndices : public internal::DataSetElement
{
public:
    FileIndices();
    explicit FileIndices(internal::FromDocument);
    // Appends a copy; duplicates are kept.
    void Add(const FileIndex& index);
};

class Filters : public internal::DataSetElement
{
public:
    Filters();
    explicit Filters(internal::FromDocument);
};

// The nested datasets of a merged dataset, labelled "DataSets".
class SubDataSets : public internal::DataSetElement
{
public:
    SubDataSets();
    explicit SubDataSets(internal::FromDocument);
};

// Record count and total length of a dataset, as the texts of its NumRecords and TotalLength
// children.
class DataSetMetadata : public internal::DataSetElement
{
public:
    DataSetMetadata(const std::string& numRecords, const std::string& totalLength);
    explicit DataSetMetadata(internal::FromDocument);

    // Set the child's text, appending the child when missing.
    void NumRecords(const std::string& text);
    void TotalLength(const std::string& text);
    // The child's text, appending the child with an empty text when missing.
    std::string& NumRecords();
    std::string& TotalLength();

private:
    std::string& ChildText(std::string_view name);
};

// Elements made only for document nodes: they fix the class and schema of the node.
class CollectionMetadata : public internal::StrictEntityType
{
public:
    explicit CollectionMetadata(internal::FromDocument);
};

class ParentTool : public internal::BaseEntityType
{
public:
    explicit ParentTool(internal::FromDocument);
};

// Property: Name, Value and Operator preset (empty); BioSample: Name; DNABarcode: Name and a
// fresh UniqueId; Collections: xmlns = the collection-metadata schema URI.
class Property : public internal::DataSetElement
{
public:
    Property(const std::string& name, const std::string& value, const std::string& op, internal::FromDocument);
};

class Collections : public internal::DataSetElement
{
public:
    explicit Collections(internal::FromDocument);
};

class BioSample : public internal::DataSetElement
{
public:
    BioSample(const std::string& name, internal::FromDocument);
};

class DNABarcode : public internal::DataSetElement
{
public:
    DNABarcode(const std::string& name, internal::FromDocument);
};

#define VK_DATASET_DOCUMENT_ELEMENT(Name, Label, Schema)                                                            \
    class Name : public internal::DataSetElement                                                                    \
    {                                                                                                               \
    public:                                                                                                         \
        explicit Name(internal::FromDocument) : DataSetElement{Label, internal::FromDocument{}, XsdType::Schema} {} \
    };

VK_DATASET_DOCUMENT_ELEMENT(Filter, "Filter", DATASETS)
VK_DATASET_DOCUMENT_ELEMENT(Properties, "", BASE_DATA_MODEL)
VK_DATASET_DOCUMENT_ELEMENT(Provenance, "", DATASETS)
VK_DATASET_DOCUMENT_ELEMENT(BioSamples, "", SAMPLE_INFO)
VK_DATASET_DOCUMENT_ELEMENT(DNABarcodes, "", SAMPLE_INFO)
VK_DATASET_DOCUMENT_ELEMENT(Extensions, "", BASE_DATA_MODEL)
VK_DATASET_DOCUMENT_ELEMENT(ExtensionElement, "", BASE_DATA_MODEL)
VK_DATASET_DOCUMENT_ELEMENT(Automation, "", COLLECTION_METADATA)
VK_DATASET_DOCUMENT_ELEMENT(AutomationParameters, "", BASE_DATA_MODEL)
VK_DATASET_DOCUMENT_ELEMENT(AutomationParameter, "", BASE_DATA_MODEL)
VK_DATASET_DOCUMENT_ELEMENT(BindingKit, "", COLLECTION_METADATA)
VK_DATASET_DOCUMENT_ELEMENT(ControlKit, "", COLLECTION_METADATA)
VK_DATASET_DOCUMENT_ELEMENT(PPAConfig, "", COLLECTION_METADATA)
VK_DATASET_DOCUMENT_ELEMENT(SequencingKitPlate, "", COLLECTION_METADATA)
VK_DATASET_DOCUMENT_ELEMENT(TemplatePrepKit, "", COLLECTION_METADATA)

#undef VK_DATASET_DOCUMENT_ELEMENT

}  // namespace Veskor::BAM
