/*
 * Merges one dataset root into another. It sums the numeric totals, adds external and supplemental
 * resources that are not yet listed, appends the other's filters, and records a copy of the other
 * dataset among the sub-datasets. Resources are compared by the identity of the file they name,
 * each resolved from its own dataset's directory. The kind check comes first, so a refused merge
 * changes nothing.
 */
#include <charconv>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "bam/dataset/DataSetBase.h"
#include "bam/dataset/ResourceNames.h"
#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::BAM {
namespace {

std::optional<uint64_t> ParseCount(const std::string& text)
{
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Only plain decimal digits filling the whole text parse. "12" gives 12. "12a", "-1", " 5", ""
    // and values above UINT64_MAX give no value.
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

// An empty text counts as absent; two counts give their sum; anything else keeps this
// dataset's text.
std::string CombinedTotal(const std::string& mine, const std::string& theirs)
{
    // For example, ("10","5") gives "15", ("","5") gives "5", ("10","x") gives "10", ("x","5")
    // gives "x". A sum that would overflow keeps "10".
    if (theirs.empty()) return mine;
    if (mine.empty()) return theirs;
    const auto a = ParseCount(mine);
    const auto b = ParseCount(theirs);
    if (!a || !b || *a > UINT64_MAX - *b) return mine;
    return std::to_string(*a + *b);
}

const std::string& ChildText(const internal::DataSetElement& element, std::string_view name)
{
    static const std::string empty;
    const int32_t index = element.IndexOf(name);
    if (index < 0) return empty;
    return element.Child<internal::DataSetElement>(static_cast<std::size_t>(index)).Text();
}

// Adds to `mine` the resources of `theirs` that name a file `mine` does not list yet, each
// list's names taken from its own dataset's directory; a file `theirs` lists twice comes once.
void AddResources(internal::DataSetElement& mine, const std::string& myDirectory,
                  const internal::DataSetElement& theirs, const std::string& theirDirectory)
{
    // present is filled with the identities of this list's files. Inserting each of theirs into
    // the same set also drops a file that theirs lists twice.
    auto present = internal::ListedFiles(mine, myDirectory);
    std::vector<const ExternalResource*> noted;
    for (std::size_t i = 0; i < theirs.NumChildren(); ++i) {
        // Each child of theirs must be an ExternalResource, or std::bad_cast is thrown before
        // anything is added.
        const auto& resource = theirs.Child<ExternalResource>(i);
        if (present.insert(ResourceIdentity(resource.ResourceId(), theirDirectory)).second) noted.push_back(&resource);
    }
    // Resources are collected before any is added, so the loop never walks a list it is appending
    // to, as when both lists are one element. Each added child is a copy that shares the source's
    // children.
    for (const auto* resource : noted) mine.AddChild(*resource);
}

}  // namespace

DataSetBase& DataSetBase::operator+=(const DataSetBase& other)
{
    // The generic "DataSet" merges into any kind, but not the reverse. SubreadSet += DataSet
    // works; DataSet += SubreadSet throws.
    if (LocalName() != other.LocalName() && other.LocalName() != "DataSet") {
        throw std::runtime_error{Utility::ErrorText{BamErrors::DataSet, "cannot merge different dataset types"}};
    }

    DataSetMetadata& metadata = Metadata();
    const DataSetMetadata& theirMetadata = other.Metadata();
    // The other side's totals are read as child texts, because its const Metadata may be the
    // shared empty object. Calling Metadata here always leaves a metadata child on this dataset.
    metadata.TotalLength(CombinedTotal(metadata.TotalLength(), ChildText(theirMetadata, "TotalLength")));
    metadata.NumRecords(CombinedTotal(metadata.NumRecords(), ChildText(theirMetadata, "NumRecords")));

    const int32_t theirResources = other.IndexOf("ExternalResources");
    // ExternalResources() is called even when the other has none, so the merged dataset always has
    // a resource list.
    auto& resources = ExternalResources();
    if (theirResources >= 0) {
        AddResources(resources, Directory(),
                     other.Child<internal::DataSetElement>(static_cast<std::size_t>(theirResources)),
                     other.Directory());
    }

    // Filters{} must carry the label "Filters" for the lookup on the next line to find it. Each of
    // the other's filters must be a Filter.
    if (IndexOf("Filters") < 0) AddChild(Filters{});
    auto& filters = Child<internal::DataSetElement>(static_cast<std::size_t>(IndexOf("Filters")));
    if (const int32_t theirFilters = other.IndexOf("Filters"); theirFilters >= 0) {
        const auto& list = other.Child<internal::DataSetElement>(static_cast<std::size_t>(theirFilters));
        for (std::size_t i = 0; i < list.NumChildren(); ++i) {
            filters.AddChild(list.Child<Filter>(i));
        }
    }

    if (IndexOf("DataSets") < 0) AddChild(SubDataSets{});
    auto& subDataSets = Child<internal::DataSetElement>(static_cast<std::size_t>(IndexOf("DataSets")));
    // other is added as a DataSetBase copy that shares other's children.
    subDataSets.AddChild(other);

    const int32_t theirSupplemental = other.IndexOf("SupplementalResources");
    // A supplemental list is created only when one side has one, so two datasets without any gain
    // no empty list.
    if (theirSupplemental < 0 && IndexOf("SupplementalResources") < 0) return *this;
    auto& supplemental = SupplementalResources();
    if (theirSupplemental >= 0) {
        AddResources(supplemental, Directory(),
                     other.Child<internal::DataSetElement>(static_cast<std::size_t>(theirSupplemental)),
                     other.Directory());
    }
    return *this;
}

}  // namespace Veskor::BAM
