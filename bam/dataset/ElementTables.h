#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bam/dataset/XmlNamespaces.h"

namespace Veskor::BAM::internal {

// The element class the reader makes for a local name.
enum class ElementType : int32_t
{
    GENERIC = 0,
    DATASET_METADATA,
    AUTOMATION,
    AUTOMATION_PARAMETER,
    AUTOMATION_PARAMETERS,
    BINDING_KIT,
    BIO_SAMPLE,
    BIO_SAMPLES,
    DNA_BARCODE,
    DNA_BARCODES,
    COLLECTIONS,
    COLLECTION_METADATA,
    CONTROL_KIT,
    EXTENSION_ELEMENT,
    EXTENSIONS,
    EXTERNAL_RESOURCE,
    EXTERNAL_RESOURCES,
    FILE_INDEX,
    FILE_INDICES,
    FILTER,
    FILTERS,
    PARENT_TOOL,
    PPA_CONFIG,
    PROPERTY,
    PROPERTIES,
    PROVENANCE,
    SEQUENCING_KIT_PLATE,
    SUPPLEMENTAL_RESOURCES,
    TEMPLATE_PREP_KIT,
    GENERIC_DATASET,
    ALIGNMENT_SET,
    BARCODE_SET,
    CONSENSUS_ALIGNMENT_SET,
    CONSENSUS_READ_SET,
    CONTIG_SET,
    HDF_SUBREAD_SET,
    REFERENCE_SET,
    SUBREAD_SET,
    TRANSCRIPT_SET,
    TRANSCRIPT_ALIGNMENT_SET,
    SUBDATASETS,
};

// True for the eleven dataset root codes.
constexpr bool IsDataSetType(ElementType type)
{
    return type >= ElementType::GENERIC_DATASET && type <= ElementType::TRANSCRIPT_ALIGNMENT_SET;
}

using ElementTypeMap = std::unordered_map<std::string, ElementType>;
using ElementNamespaceMap = std::unordered_map<std::string, XsdType>;

// Local name to element class: the 40 known names. Built once, read-only afterwards.
const ElementTypeMap& ElementTypeTable();

// Local name to schema: the 94 names written in a schema other than their own. Built once,
// read-only afterwards.
const ElementNamespaceMap& ElementNamespaceTable();

// Exact, case-sensitive lookups of a local name (no prefix).
ElementType LookUpElementType(std::string_view localName);
std::optional<XsdType> LookUpElementNamespace(std::string_view localName);

// Build the two tables; run by the start-up routine so no lookup builds them later.
void InitElementNamespaceTable();
void InitElementTypeTable();

}  // namespace Veskor::BAM::internal
