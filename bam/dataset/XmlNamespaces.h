#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace Veskor::BAM {

// The schema a dataset element belongs to.
enum class XsdType : int32_t
{
    NONE = 0,
    AUTOMATION_CONSTRAINTS,
    BASE_DATA_MODEL,
    COLLECTION_METADATA,
    COMMON_MESSAGES,
    DATA_MODEL,
    DATA_STORE,
    DATASETS,
    DECL_DATA,
    PART_NUMBERS,
    PRIMARY_METRICS,
    REAGENT_KIT,
    RIGHTS_AND_ROLES,
    SAMPLE_INFO,
    SEEDING_DATA,
};

// Scheme and host of every schema namespace URI; the schema paths follow it.
inline constexpr std::string_view SchemaBaseUri = "http://veskor.com";

// The Version attribute of every element tarno builds in code.
inline constexpr std::string_view DataSetFormatVersion = "3.0.1";

// Prefix (may be empty) and namespace URI of one schema.
struct XmlNamespaceEntry
{
    XmlNamespaceEntry(std::string prefix, std::string uri) : prefix{std::move(prefix)}, uri{std::move(uri)} {}

    std::string prefix;
    std::string uri;
};

// Per-dataset map from schema to its prefix and URI.
using XmlNamespaceTable = std::map<XsdType, XmlNamespaceEntry>;

// A new table with the 15 default entries (NONE with empty prefix and URI).
XmlNamespaceTable DefaultXmlNamespaceTable();

// The namespace URI of a schema in the default table ("" for NONE).
std::string DefaultSchemaUri(XsdType type);

}  // namespace Veskor::BAM
