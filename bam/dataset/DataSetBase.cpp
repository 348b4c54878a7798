/*
 * Builds dataset roots and reaches their list children, ExternalResources, SupplementalResources
 * and DataSetMetadata. Each list is looked up by local name and appended the first time it is
 * needed.
 */
#include "bam/dataset/DataSetBase.h"

#include "bam/header/FileUtils.h"

namespace Veskor::BAM {
namespace {

// The list child found by its local name, appended as a new empty T when missing.
template <typename T, typename... Args>
T& GetOrCreate(internal::DataSetElement& parent, std::string_view name, const Args&... args)
{
    // T's label must have `name` as its local name or whole text, or the second IndexOf finds
    // nothing. An existing child of another class throws std::bad_cast in Child<T>.
    if (parent.IndexOf(name) < 0) parent.Children().push_back(std::make_shared<T>(args...));
    return parent.Child<T>(static_cast<std::size_t>(parent.IndexOf(name)));
}

}  // namespace

DataSetBase::DataSetBase(const std::string& metaType, std::string label, XsdType xsd)
    : StrictEntityType{metaType, std::move(label), xsd}
    , namespaces_{DefaultXmlNamespaceTable()}
    , directory_{FileUtils::CurrentWorkingDirectory()}
{}

DataSetBase::DataSetBase(std::string label, internal::FromDocument, XsdType xsd)
    : StrictEntityType{std::move(label), internal::FromDocument{}, xsd}
    , namespaces_{DefaultXmlNamespaceTable()}
    , directory_{FileUtils::CurrentWorkingDirectory()}
{}

DataSetBase::DataSetBase(internal::FromDocument) : DataSetBase{"DataSet", internal::FromDocument{}, XsdType::DATASETS}
{}

ExternalResources& DataSetBase::ExternalResources()
{
    return GetOrCreate<BAM::ExternalResources>(*this, "ExternalResources");
}

SupplementalResources& DataSetBase::SupplementalResources()
{
    return GetOrCreate<BAM::SupplementalResources>(*this, "SupplementalResources");
}

DataSetMetadata& DataSetBase::Metadata()
{
    // A new metadata child is built with two empty texts.
    return GetOrCreate<DataSetMetadata>(*this, "DataSetMetadata", std::string{}, std::string{});
}

const DataSetMetadata& DataSetBase::Metadata() const
{
    // This one static object is shared by every const caller, so the const overload can return a
    // reference without adding a child.
    static const DataSetMetadata empty{"", ""};
    const int32_t index = IndexOf("DataSetMetadata");
    if (index < 0) return empty;
    return Child<DataSetMetadata>(static_cast<std::size_t>(index));
}

}  // namespace Veskor::BAM
