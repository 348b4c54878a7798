/*
 * Checks identity attributes against whole-value regular expressions and fills in those that are
 * missing or ill formed. CompleteIdentities completes the root first. It then walks nested
 * "DataSets" children with an explicit stack and passes each resource list it meets to
 * CompleteResources, which completes every ExternalResource and every FileIndex under its
 * FileIndices. Each element gets its own clock reading, shared by its CreatedAt and its
 * TimeStampedName.
 */
#include "bam/dataset/EntityIdentity.h"

#include <array>
#include <ctime>
#include <regex>
#include <string_view>
#include <utility>
#include <vector>

#include "bam/dataset/XmlNamespaces.h"

namespace Veskor::BAM {
namespace {

using internal::DataSetElement;

// MetaType given to resources and index files when theirs is absent or fails the MetaType form.
constexpr const char* UnknownResourceMetaType = "Veskor.FileTypes.unknown";

// The patterns of bam/dataset/DataSetXml.rng, whole-value matches.
const std::array<std::pair<std::string_view, std::regex>, 5>& IdentityForms()
{
    // Built once, on the first call, and reused. std::regex_match needs the whole value to match,
    // so "1.2.3" is a Version while "1.2" and "1.2.3x" are not.
    static const std::array<std::pair<std::string_view, std::regex>, 5> forms{{
        {"CreatedAt", std::regex{R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]{3})?Z)"}},
        {"MetaType", std::regex{R"([A-Za-z][A-Za-z0-9]*(\.[A-Za-z0-9]+)+)"}},
        {"TimeStampedName", std::regex{R"([a-z0-9_]+-[0-9]{6}_[0-9]{6}[0-9]{0,3})"}},
        {"UniqueId", std::regex{R"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})"}},
        {"Version", std::regex{R"([0-9]+\.[0-9]+\.[0-9]+)"}},
    }};
    return forms;
}

// Sets each identity attribute that is ill-formed, or absent when `addMissing`, as a code-built
// element gets it.
void CompleteIdentity(DataSetElement& element, const std::string& metaType, bool addMissing)
{
    auto& attributes = element.Attributes();
    // True when the attribute is absent and `addMissing` is set, or when it is present but fails
    // its form. With `addMissing` false, a Version of "3.0" is still replaced, while an absent one
    // stays absent.
    const auto needs = [&attributes, addMissing](const std::string& name) {
        const auto found = attributes.find(name);
        if (found == attributes.end()) return addMissing;
        return !IsWellFormedIdentity(name, found->second);
    };
    // One reading serves both CreatedAt and TimeStampedName, so the two name the same instant.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // MetaType goes first because the TimeStampedName below is built from the MetaType as it
    // stands after this step.
    if (needs("MetaType")) attributes["MetaType"] = metaType;
    if (needs("CreatedAt")) attributes["CreatedAt"] = internal::FormatCreatedAt(now);
    if (needs("TimeStampedName")) {
        const auto type = attributes.find("MetaType");
        // The element's MetaType is absent here only when `addMissing` is false and it was never
        // set; then the caller's `metaType` is used instead.
        const std::string_view typeText = type == attributes.end() ? std::string_view{metaType} : type->second;
        attributes["TimeStampedName"] = internal::FormatTimeStampedName(typeText, now);
    }
    if (needs("UniqueId")) attributes["UniqueId"] = MakeUuid();
    if (needs("Version")) attributes["Version"] = std::string{DataSetFormatVersion};
}

std::string DataSetMetaType(const DataSetElement& dataset)
{
    return "Veskor.DataSet." + std::string{dataset.LocalName()};
}

// The resources of one resource list and their index files.
void CompleteResources(DataSetElement& list)
{
    // Null children and children of any other local name are skipped. FileIndex elements count
    // only when they sit inside a FileIndices child of a resource.
    for (const auto& resource : list.Children()) {
        if (!resource || resource->LocalName() != "ExternalResource") continue;
        // Resources are completed fully, with missing attributes added and not just ill-formed
        // ones replaced.
        CompleteIdentity(*resource, UnknownResourceMetaType, true);
        for (const auto& indices : resource->Children()) {
            if (!indices || indices->LocalName() != "FileIndices") continue;
            for (const auto& index : indices->Children()) {
                if (index && index->LocalName() == "FileIndex") CompleteIdentity(*index, UnknownResourceMetaType, true);
            }
        }
    }
}

}  // namespace

// Linear search over the five forms. A name that matches none of them gives false.
bool IsWellFormedIdentity(const std::string& attribute, const std::string& value)
{
    for (const auto& [name, form] : IdentityForms()) {
        if (name == attribute) return std::regex_match(value, form);
    }
    return false;
}

void CompleteIdentities(DataSetBase& dataset)
{
    // The root is always completed with missing attributes added, and its MetaType is derived from
    // its own local name.
    CompleteIdentity(dataset, DataSetMetaType(dataset), true);
    // Sub-datasets may hold sub-datasets; walked without recursion.
    std::vector<DataSetElement*> pending{&dataset};
    // Only children named "DataSets" push anything onto the stack, so resource lists are found on
    // the root and on each nested sub-dataset, and not in other branches such as metadata.
    while (!pending.empty()) {
        DataSetElement& current = *pending.back();
        pending.pop_back();
        for (const auto& child : current.Children()) {
            if (!child) continue;
            const std::string_view name = child->LocalName();
            if (name == "ExternalResources" || name == "SupplementalResources") {
                CompleteResources(*child);
            } else if (name == "DataSets") {
                for (const auto& sub : child->Children()) {
                    if (!sub) continue;
                    // With `addMissing` false, a sub-dataset's absent attributes stay absent and
                    // only its ill-formed ones are rewritten.
                    CompleteIdentity(*sub, DataSetMetaType(*sub), false);
                    // A raw pointer is enough because the walk adds or removes no children, so the
                    // shared_ptr owned by `child` keeps `sub` alive.
                    pending.push_back(sub.get());
                }
            }
        }
    }
}

}  // namespace Veskor::BAM
