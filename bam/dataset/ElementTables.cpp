/*
 * Holds the fixed lookup data for dataset XML: the prefix and schema URI of each XsdType, the
 * element class to build for a local name, and the schema each listed local name belongs to.
 * DefaultXmlNamespaceTable builds a new table on every call. The other tables are function-local
 * statics, built once on first use and only read afterwards. Lookups take the bare local name and
 * fall back to GENERIC or to no schema for names not listed. The Init functions exist only to
 * force that first build early.
 */
#include "bam/dataset/ElementTables.h"

#include <initializer_list>
#include <utility>

namespace Veskor::BAM {

XmlNamespaceTable DefaultXmlNamespaceTable()
{
    // Each row pairs a type with a prefix and a schema path. An empty prefix leaves the type with
    // no short name, and NONE has both parts empty.
    static constexpr std::pair<XsdType, std::pair<std::string_view, std::string_view>> Rows[] = {
        {XsdType::NONE, {"", ""}},
        {XsdType::AUTOMATION_CONSTRAINTS, {"", "/VeskorAutomationConstraints.xsd"}},
        {XsdType::BASE_DATA_MODEL, {"vkbase", "/VeskorBaseDataModel.xsd"}},
        {XsdType::COLLECTION_METADATA, {"vkmeta", "/VeskorCollectionMetadata.xsd"}},
        {XsdType::COMMON_MESSAGES, {"", "/VeskorCommonMessages.xsd"}},
        {XsdType::DATA_MODEL, {"vkdm", "/VeskorDataModel.xsd"}},
        {XsdType::DATA_STORE, {"", "/VeskorDataStore.xsd"}},
        {XsdType::DATASETS, {"vkds", "/VeskorDatasets.xsd"}},
        {XsdType::DECL_DATA, {"", "/VeskorDeclData.xsd"}},
        {XsdType::PART_NUMBERS, {"vkpn", "/VeskorPartNumbers.xsd"}},
        {XsdType::PRIMARY_METRICS, {"", "/VeskorPrimaryMetrics.xsd"}},
        {XsdType::REAGENT_KIT, {"vkrk", "/VeskorReagentKit.xsd"}},
        {XsdType::RIGHTS_AND_ROLES, {"", "/VeskorRightsAndRoles.xsd"}},
        {XsdType::SAMPLE_INFO, {"vksample", "/VeskorSampleInfo.xsd"}},
        {XsdType::SEEDING_DATA, {"", "/VeskorSeedingData.xsd"}},
    };
    XmlNamespaceTable table;
    for (const auto& [type, entry] : Rows) {
        std::string uri;
        // The URI is SchemaBaseUri followed by the path; for example, DATASETS gives SchemaBaseUri
        // + "/VeskorDatasets.xsd". NONE keeps an empty URI rather than the bare base.
        if (type != XsdType::NONE) uri = std::string{SchemaBaseUri} + std::string{entry.second};
        // emplace keeps the first entry, so if a type appeared in two rows the later row would be
        // ignored.
        table.emplace(type, XmlNamespaceEntry{std::string{entry.first}, std::move(uri)});
    }
    return table;
}

std::string DefaultSchemaUri(XsdType type)
{
    // Built once on the first call, since C++ initialises a function-local static once even across
    // threads, then reused. Changes made to a table returned by DefaultXmlNamespaceTable do not
    // reach this cached copy.
    static const XmlNamespaceTable table = DefaultXmlNamespaceTable();
    const auto found = table.find(type);
    // A type without a row gives an empty string, the same result as NONE.
    return found == table.end() ? std::string{} : found->second.uri;
}

}  // namespace Veskor::BAM

namespace Veskor::BAM::internal {

const ElementTypeMap& ElementTypeTable()
{
    // The immediately invoked lambda lets the map be const yet built in one expression. `using
    // enum` (C++20) lets the codes appear without the ElementType:: prefix.
    static const ElementTypeMap table = [] {
        using enum ElementType;
        // Keys are exact, case-sensitive local names. The dataset root names map to codes from
        // GENERIC_DATASET to TRANSCRIPT_ALIGNMENT_SET, which is the range IsDataSetType tests, so
        // a new root type needs its code inside that range. "DataSets" maps to SUBDATASETS, which
        // lies outside the range.
        return ElementTypeMap{
            {"DataSetMetadata", DATASET_METADATA},
            {"Automation", AUTOMATION},
            {"AutomationParameter", AUTOMATION_PARAMETER},
            {"AutomationParameters", AUTOMATION_PARAMETERS},
            {"BindingKit", BINDING_KIT},
            {"BioSample", BIO_SAMPLE},
            {"BioSamples", BIO_SAMPLES},
            {"DNABarcode", DNA_BARCODE},
            {"DNABarcodes", DNA_BARCODES},
            {"Collections", COLLECTIONS},
            {"CollectionMetadata", COLLECTION_METADATA},
            {"ControlKit", CONTROL_KIT},
            {"ExtensionElement", EXTENSION_ELEMENT},
            {"Extensions", EXTENSIONS},
            {"ExternalResource", EXTERNAL_RESOURCE},
            {"ExternalResources", EXTERNAL_RESOURCES},
            {"FileIndex", FILE_INDEX},
            {"FileIndices", FILE_INDICES},
            {"Filter", FILTER},
            {"Filters", FILTERS},
            {"ParentTool", PARENT_TOOL},
            {"PPAConfig", PPA_CONFIG},
            {"Property", PROPERTY},
            {"Properties", PROPERTIES},
            {"Provenance", PROVENANCE},
            {"SequencingKitPlate", SEQUENCING_KIT_PLATE},
            {"SupplementalResources", SUPPLEMENTAL_RESOURCES},
            {"TemplatePrepKit", TEMPLATE_PREP_KIT},
            {"DataSet", GENERIC_DATASET},
            {"AlignmentSet", ALIGNMENT_SET},
            {"BarcodeSet", BARCODE_SET},
            {"ConsensusAlignmentSet", CONSENSUS_ALIGNMENT_SET},
            {"ConsensusReadSet", CONSENSUS_READ_SET},
            {"ContigSet", CONTIG_SET},
            {"HdfSubreadSet", HDF_SUBREAD_SET},
            {"ReferenceSet", REFERENCE_SET},
            {"SubreadSet", SUBREAD_SET},
            {"TranscriptSet", TRANSCRIPT_SET},
            {"TranscriptAlignmentSet", TRANSCRIPT_ALIGNMENT_SET},
            {"DataSets", SUBDATASETS},
        };
    }();
    return table;
}

const ElementNamespaceMap& ElementNamespaceTable()
{
    static const ElementNamespaceMap table = [] {
        ElementNamespaceMap map;
        // Gives each listed name the schema passed in. emplace keeps an existing key, so a name
        // listed under two schemas would stay with the first add call.
        const auto add = [&map](XsdType type, std::initializer_list<const char*> names) {
            for (const char* name : names) map.emplace(name, type);
        };
        // Lookup is by local name alone, so any element called "Property" gets BASE_DATA_MODEL
        // whatever its parent.
        add(XsdType::BASE_DATA_MODEL, {"AutomationParameter",
                                       "AutomationParameters",
                                       "BinCount",
                                       "BinCounts",
                                       "BinLabel",
                                       "BinLabels",
                                       "BinWidth",
                                       "ExternalResource",
                                       "ExternalResources",
                                       "FileIndex",
                                       "FileIndices",
                                       "MaxBinValue",
                                       "MaxOutlierValue",
                                       "MetricDescription",
                                       "NumBins",
                                       "Properties",
                                       "Property",
                                       "Sample95thPct",
                                       "SampleMean",
                                       "SampleMed",
                                       "SampleSize",
                                       "SampleStd"});
        // Every dataset root name from ElementTypeTable appears in this group, so a root gets its
        // schema here and its class from the other table.
        add(XsdType::DATASETS, {"AdapterDimerFraction",
                                "AlignmentSet",
                                "BarcodeConstruction",
                                "BarcodeSet",
                                "ConsensusAlignmentSet",
                                "ConsensusReadSet",
                                "Contig",
                                "Contigs",
                                "ContigSet",
                                "ControlReadLenDist",
                                "ControlReadQualDist",
                                "DataSetMetadata",
                                "DataSet",
                                "DataSets",
                                "Filter",
                                "Filters",
                                "HdfSubreadSet",
                                "InsertReadLenDist",
                                "InsertReadQualDist",
                                "MedianInsertDist",
                                "NumRecords",
                                "NumSequencingZmws",
                                "Organism",
                                "ParentTool",
                                "Ploidy",
                                "ProdDist",
                                "Provenance",
                                "ReadLenDist",
                                "ReadQualDist",
                                "ReadTypeDist",
                                "ReferenceSet",
                                "ShortInsertFraction",
                                "SubreadSet",
                                "SummaryStats",
                                "TotalLength",
                                "TranscriptSet",
                                "TranscriptAlignmentSet"});
        // Generic names such as "Name" are listed here too, so every element with that local name
        // is put in COLLECTION_METADATA.
        add(XsdType::COLLECTION_METADATA, {"Automation",
                                           "AutomationName",
                                           "CellIndex",
                                           "CellPac",
                                           "CollectionFileCopy",
                                           "CollectionMetadata",
                                           "CollectionNumber",
                                           "CollectionPathUri",
                                           "Collections",
                                           "Concentration",
                                           "ConfigFileName",
                                           "CopyFiles",
                                           "InstCtrlVer",
                                           "MetricsVerbosity",
                                           "Name",
                                           "OutputOptions",
                                           "PlateId",
                                           "PPAConfig",
                                           "Primary",
                                           "Readout",
                                           "ResultsFolder",
                                           "RunDetails",
                                           "RunId",
                                           "SampleReuseEnabled",
                                           "SequencingCondition",
                                           "SigProcVer",
                                           "SizeSelectionEnabled",
                                           "StageHotstartEnabled",
                                           "UseCount",
                                           "WellName",
                                           "WellSample"});
        add(XsdType::SAMPLE_INFO, {"BioSample", "BioSamplePointer", "BioSamplePointers", "BioSamples"});
        return map;
    }();
    return table;
}

ElementType LookUpElementType(std::string_view localName)
{
    const auto& table = ElementTypeTable();
    // The map's key type is std::string with no transparent hash, so the view is copied into a
    // string for find. Unlisted names, including case variants such as "dataset", give GENERIC.
    const auto found = table.find(std::string{localName});
    return found == table.end() ? ElementType::GENERIC : found->second;
}

std::optional<XsdType> LookUpElementNamespace(std::string_view localName)
{
    const auto& table = ElementNamespaceTable();
    const auto found = table.find(std::string{localName});
    // "SubreadSet" gives DATASETS, while a name absent from all four groups gives nullopt.
    if (found == table.end()) return std::nullopt;
    return found->second;
}

// The only effect of this call is the first-use construction of the static table; the returned
// reference is discarded.
void InitElementNamespaceTable() { ElementNamespaceTable(); }

// The same applies to the element type table. Later calls only return the table already built.
void InitElementTypeTable() { ElementTypeTable(); }

}  // namespace Veskor::BAM::internal
