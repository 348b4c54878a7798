/*
 * Builds the dataset element classes declared alongside. An element made in code gets a creation
 * time, a format version, its meta type, a time-stamped name and a fresh UUID. The FromDocument
 * constructors set only the attributes they are handed. Time text comes from the realtime clock,
 * formatted in UTC by the helpers at the top. Resource lists append ExternalResource copies after
 * checking what is already there, either by exact ResourceId text or by what ResourceIdentity
 * makes of each id within a directory. DataSetMetadata and ExternalResource create missing
 * children on demand, so their accessors can grow the tree.
 */
#include "bam/dataset/DataSetTypes.h"

#include <array>
#include <cctype>
#include <set>

#include "bam/dataset/ResourceNames.h"
#include "core/utility/Uuid.h"

namespace Veskor::BAM {
namespace internal {
namespace {

// Reads the wall clock. The return value of clock_gettime is not checked, so a failed call leaves
// the zero-initialised timespec.
timespec Now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// Breaks the seconds down as UTC and formats them into a 50-character buffer. strftime returns the
// count written without the terminating NUL, or 0 when the text does not fit, which gives an empty
// string. The formats used here need far fewer than 50 characters.
std::string FormatUtc(const timespec& time, const char* format)
{
    tm broken{};
    gmtime_r(&time.tv_sec, &broken);
    std::array<char, 50> buffer{};
    const auto length = std::strftime(buffer.data(), buffer.size(), format, &broken);
    return std::string(buffer.data(), length);
}

// Truncates rather than rounds, so 123,999,999 ns gives 123. Because tv_nsec stays below one
// billion, the result is 0 to 999.
long Milliseconds(const timespec& time) { return time.tv_nsec / 1'000'000; }

}  // namespace

std::string FormatCreatedAt(const timespec& time)
{
    // "%FT%T" gives the YYYY-MM-DDTHH:MM:SS shape.
    std::string text = FormatUtc(time, "%FT%T");
    // Whole seconds get no fraction, so the text ends either in SSZ or in SS.mmmZ.
    if (const long ms = Milliseconds(time); ms != 0) {
        const std::string digits = std::to_string(ms);
        text += '.';
        // Pads to three digits: ms 7 gives digits "7", two zeros are added and the tail reads
        // ".007". Since ms is at most 999, 3 - size never wraps.
        text.append(3 - digits.size(), '0');
        text += digits;
    }
    return text + "Z";
}

std::string FormatTimeStampedName(std::string_view metaType, const timespec& time)
{
    std::string text;
    // The extra 24 covers '-', the 13 characters of "%y%m%d_%H%M%S" and up to 3 millisecond
    // digits.
    text.reserve(metaType.size() + 24);
    for (const char c : metaType) {
        // Casting to unsigned char before tolower keeps bytes above 127 out of undefined
        // behaviour. For example, "A.Bc" becomes "a_bc".
        text.push_back(c == '.' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    text += '-';
    text += FormatUtc(time, "%y%m%d_%H%M%S");
    // The milliseconds are appended without padding, unlike in FormatCreatedAt.
    if (const long ms = Milliseconds(time); ms != 0) text += std::to_string(ms);
    return text;
}

// Writes the five identity attributes, overwriting any existing ones with the same keys. UniqueId
// is a new UUID on each construction, so two elements built from equal arguments still differ.
StrictEntityType::StrictEntityType(const std::string& metaType, std::string label, XsdType xsd)
    : BaseEntityType{std::move(label), xsd}
{
    auto& attributes = Attributes();
    attributes["CreatedAt"] = FormatCreatedAt(Now());
    attributes["Version"] = std::string{DataSetFormatVersion};
    attributes["MetaType"] = metaType;
    attributes["TimeStampedName"] = FormatTimeStampedName(metaType, Now());
    UniqueId(MakeUuid());
}

// Sets no attributes and leaves the map as the base constructor makes it.
StrictEntityType::StrictEntityType(std::string label, FromDocument, XsdType xsd)
    : BaseEntityType{std::move(label), FromDocument{}, xsd}
{}

InputOutputDataType::InputOutputDataType(const std::string& metaType, const std::string& fileName, std::string label,
                                         XsdType xsd)
    : StrictEntityType{metaType, std::move(label), xsd}
{
    // The id is stored as given, with no path normalisation; the resource lists' Add methods
    // compare it later.
    ResourceId(fileName);
}

InputOutputDataType::InputOutputDataType(const std::string& fileName, std::string label, FromDocument, XsdType xsd)
    : StrictEntityType{std::move(label), FromDocument{}, xsd}
{
    ResourceId(fileName);
}

}  // namespace internal

std::string MakeUuid() { return Utility::GenerateUuid(); }

ExternalResource::ExternalResource(const std::string& metaType, const std::string& fileName)
    : IndexedDataType{metaType, fileName, "ExternalResource", XsdType::BASE_DATA_MODEL}
{}

ExternalResource::ExternalResource(const std::string&, const std::string& fileName, internal::FromDocument)
    : IndexedDataType{fileName, "ExternalResource", internal::FromDocument{}, XsdType::BASE_DATA_MODEL}
{}

// The name BAM::FileIndices must be qualified because this member function hides the class name
// inside the class scope. IndexOf is called again after AddChild so that the returned reference
// points at the stored child. A second call returns that same child.
FileIndices& ExternalResource::FileIndices()
{
    if (IndexOf("FileIndices") < 0) AddChild(BAM::FileIndices{});
    return Child<BAM::FileIndices>(static_cast<std::size_t>(IndexOf("FileIndices")));
}

FileIndex::FileIndex(const std::string& metaType, const std::string& fileName)
    : InputOutputDataType{metaType, fileName, "FileIndex", XsdType::BASE_DATA_MODEL}
{}

FileIndex::FileIndex(const std::string&, const std::string& fileName, internal::FromDocument)
    : InputOutputDataType{fileName, "FileIndex", internal::FromDocument{}, XsdType::BASE_DATA_MODEL}
{}

namespace {

// Appends a copy of `resource` to `list` unless one with its ResourceId is there; every present
// child must be an ExternalResource.
void AddResourceOnce(internal::DataSetElement& list, const ExternalResource& resource)
{
    // Collects every present ResourceId, so the check is on exact text: "a.bam" and "./a.bam"
    // count as different resources.
    std::set<std::string, std::less<>> present;
    for (std::size_t i = 0; i < list.NumChildren(); ++i) {
        present.insert(list.Child<ExternalResource>(i).ResourceId());
    }
    if (present.contains(resource.ResourceId())) return;
    list.AddChild(resource);
}

// The same comparing the files named, every name taken from `directory`.
void AddResourceNamingNewFile(internal::DataSetElement& list, const ExternalResource& resource,
                              const std::string& directory)
{
    // Both the present ids and the new one pass through ResourceIdentity with the same directory,
    // so ids that map to the same text count as duplicates even when spelled differently.
    if (internal::ListedFiles(list, directory).contains(ResourceIdentity(resource.ResourceId(), directory))) return;
    list.AddChild(resource);
}

}  // namespace

// Every child is read as an ExternalResource. Ids that map to the same identity collapse into one
// entry of the set.
std::set<std::string, std::less<>> internal::ListedFiles(const DataSetElement& list, const std::string& directory)
{
    std::set<std::string, std::less<>> files;
    for (std::size_t i = 0; i < list.NumChildren(); ++i) {
        files.insert(ResourceIdentity(list.Child<ExternalResource>(i).ResourceId(), directory));
    }
    return files;
}

ExternalResources::ExternalResources() : DataSetElement{"ExternalResources", XsdType::BASE_DATA_MODEL} {}

ExternalResources::ExternalResources(internal::FromDocument)
    : DataSetElement{"", internal::FromDocument{}, XsdType::BASE_DATA_MODEL}
{}

// Both Add overloads append a copy only when the duplicate check finds no match; otherwise the
// list is left unchanged.
void ExternalResources::Add(const ExternalResource& resource) { AddResourceOnce(*this, resource); }

void ExternalResources::Add(const ExternalResource& resource, const std::string& directory)
{
    AddResourceNamingNewFile(*this, resource, directory);
}

SupplementalResources::SupplementalResources() : DataSetElement{"SupplementalResources", XsdType::BASE_DATA_MODEL} {}

SupplementalResources::SupplementalResources(internal::FromDocument)
    : DataSetElement{"", internal::FromDocument{}, XsdType::BASE_DATA_MODEL}
{}

// Same rules as ExternalResources::Add; the two lists differ in label.
void SupplementalResources::Add(const ExternalResource& resource) { AddResourceOnce(*this, resource); }

void SupplementalResources::Add(const ExternalResource& resource, const std::string& directory)
{
    AddResourceNamingNewFile(*this, resource, directory);
}

FileIndices::FileIndices() : DataSetElement{"FileIndices", XsdType::BASE_DATA_MODEL} {}

FileIndices::FileIndices(internal::FromDocument)
    : DataSetElement{"", internal::FromDocument{}, XsdType::BASE_DATA_MODEL}
{}

void FileIndices::Add(const FileIndex& index) { AddChild(index); }

Filters::Filters() : DataSetElement{"Filters", XsdType::DATASETS} {}

Filters::Filters(internal::FromDocument) : DataSetElement{"", internal::FromDocument{}, XsdType::DATASETS} {}

SubDataSets::SubDataSets() : DataSetElement{"DataSets", XsdType::DATASETS} {}

SubDataSets::SubDataSets(internal::FromDocument) : DataSetElement{"", internal::FromDocument{}, XsdType::DATASETS} {}

DataSetMetadata::DataSetMetadata(const std::string& numRecords, const std::string& totalLength)
    : DataSetElement{"DataSetMetadata", XsdType::DATASETS}
{
    // TotalLength is set first, so a fresh element lists its TotalLength child before NumRecords.
    TotalLength(totalLength);
    NumRecords(numRecords);
}

DataSetMetadata::DataSetMetadata(internal::FromDocument)
    : DataSetElement{"", internal::FromDocument{}, XsdType::DATASETS}
{}

std::string& DataSetMetadata::ChildText(std::string_view name)
{
    // A negative IndexOf means the child is missing, the same test ExternalResource::FileIndices
    // uses.
    int32_t index = IndexOf(name);
    if (index < 0) {
        AddChild(internal::DataSetElement{std::string{name}, XsdType::NONE});
        // The new child is the last one, because AddChild appends.
        index = static_cast<int32_t>(NumChildren() - 1);
    }
    return Child<internal::DataSetElement>(static_cast<std::size_t>(index)).Text();
}

void DataSetMetadata::NumRecords(const std::string& text) { ChildText("NumRecords") = text; }
void DataSetMetadata::TotalLength(const std::string& text) { ChildText("TotalLength") = text; }
// These getters also create the child when it is missing, so a mere read can add a NumRecords or
// TotalLength child to an element taken from a document.
std::string& DataSetMetadata::NumRecords() { return ChildText("NumRecords"); }
std::string& DataSetMetadata::TotalLength() { return ChildText("TotalLength"); }

CollectionMetadata::CollectionMetadata(internal::FromDocument)
    : StrictEntityType{"CollectionMetadata", internal::FromDocument{}, XsdType::COLLECTION_METADATA}
{}

ParentTool::ParentTool(internal::FromDocument) : BaseEntityType{"", internal::FromDocument{}, XsdType::DATASETS} {}

Property::Property(const std::string& name, const std::string& value, const std::string& op, internal::FromDocument)
    : DataSetElement{"", internal::FromDocument{}, XsdType::BASE_DATA_MODEL}
{
    Attributes()["Name"] = name;
    Attributes()["Value"] = value;
    Attributes()["Operator"] = op;
}

Collections::Collections(internal::FromDocument) : DataSetElement{"", internal::FromDocument{}, XsdType::NONE}
{
    // COLLECTION_METADATA has a row in the namespace table, so this gets SchemaBaseUri followed by
    // "/VeskorCollectionMetadata.xsd", not an empty string.
    Attributes()["xmlns"] = DefaultSchemaUri(XsdType::COLLECTION_METADATA);
}

BioSample::BioSample(const std::string& name, internal::FromDocument)
    : DataSetElement{"", internal::FromDocument{}, XsdType::SAMPLE_INFO}
{
    Attributes()["Name"] = name;
}

DNABarcode::DNABarcode(const std::string& name, internal::FromDocument)
    : DataSetElement{"", internal::FromDocument{}, XsdType::SAMPLE_INFO}
{
    Attributes()["Name"] = name;
    // A new UUID is generated on each construction, stored next to whatever Name the caller
    // passes.
    Attributes()["UniqueId"] = MakeUuid();
}

}  // namespace Veskor::BAM
