/*
 * Checks the element lookup tables that the startup routine fills: their sizes, exact lookup of
 * element type and schema by local name, and the default XML namespace table. The first test runs
 * the startup routine before checking sizes. The lookup test reads the same tables but does not
 * call the routine itself.
 */
#include <string>

#include <gtest/gtest.h>

#include "bam/dataset/ElementTables.h"
#include "src/tools/Startup.h"

namespace Veskor::BAM::internal {
namespace {

TEST(ElementTablesTest, TheStartUpRoutineFillsBothNameTables)
{
    // Must run before the size checks, since the expected counts of 40 types and 94 namespace
    // entries are what the tables hold after it.
    Veskor::Deconcat::RunStartupRoutine();
    EXPECT_EQ(ElementTypeTable().size(), 40U);
    EXPECT_EQ(ElementNamespaceTable().size(), 94U);
}

TEST(ElementTablesTest, LookupsAreExactOnTheLocalName)
{
    struct Case
    {
        std::string name;
        ElementType type;
        std::optional<XsdType> schema;
    };
    // The lowercase, prefixed and empty names show how matching works: it is case-sensitive,
    // ignores no namespace prefix, and falls back to GENERIC with no schema. TemplatePrepKit has
    // its own type but no schema entry.
    const std::vector<Case> cases{
        {"SubreadSet", ElementType::SUBREAD_SET, XsdType::DATASETS},
        {"DataSet", ElementType::GENERIC_DATASET, XsdType::DATASETS},
        {"DataSets", ElementType::SUBDATASETS, XsdType::DATASETS},
        {"NumRecords", ElementType::GENERIC, XsdType::DATASETS},
        {"TotalLength", ElementType::GENERIC, XsdType::DATASETS},
        {"Name", ElementType::GENERIC, XsdType::COLLECTION_METADATA},
        {"Property", ElementType::PROPERTY, XsdType::BASE_DATA_MODEL},
        {"Properties", ElementType::PROPERTIES, XsdType::BASE_DATA_MODEL},
        {"Filter", ElementType::FILTER, XsdType::DATASETS},
        {"BioSamplePointer", ElementType::GENERIC, XsdType::SAMPLE_INFO},
        {"Collections", ElementType::COLLECTIONS, XsdType::COLLECTION_METADATA},
        {"TemplatePrepKit", ElementType::TEMPLATE_PREP_KIT, std::nullopt},
        {"subreadset", ElementType::GENERIC, std::nullopt},
        {"vkds:SubreadSet", ElementType::GENERIC, std::nullopt},
        {"SomeElement", ElementType::GENERIC, std::nullopt},
        {"", ElementType::GENERIC, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LookUpElementType(c.name), c.type) << c.name;
        EXPECT_EQ(LookUpElementNamespace(c.name), c.schema) << c.name;
    }
    // Every registered type is checked, so IsDataSetType must be true for exactly the enum values
    // 29 through 39; a new type inside or outside that range changes the outcome.
    for (const auto& [name, type] : ElementTypeTable()) {
        EXPECT_EQ(IsDataSetType(type), static_cast<int>(type) >= 29 && static_cast<int>(type) <= 39) << name;
    }
}

TEST(ElementTablesTest, TheDefaultNamespaceTableHasFifteenIndependentEntries)
{
    // Taken by value so the edit further down can show that each call returns its own table, not a
    // shared one.
    auto table = DefaultXmlNamespaceTable();
    ASSERT_EQ(table.size(), 15U);
    EXPECT_EQ(table.at(XsdType::NONE).prefix, "");
    EXPECT_EQ(table.at(XsdType::NONE).uri, "");
    // These schemas have no prefix but still carry a URI with the common base, unlike NONE, which
    // has neither.
    for (const XsdType bare :
         {XsdType::AUTOMATION_CONSTRAINTS, XsdType::COMMON_MESSAGES, XsdType::DATA_STORE, XsdType::DECL_DATA,
          XsdType::PRIMARY_METRICS, XsdType::RIGHTS_AND_ROLES, XsdType::SEEDING_DATA}) {
        EXPECT_EQ(table.at(bare).prefix, "");
        EXPECT_TRUE(table.at(bare).uri.starts_with("http://veskor.com/Veskor"));
    }
    EXPECT_EQ(table.at(XsdType::DATASETS).prefix, "vkds");
    EXPECT_EQ(table.at(XsdType::DATASETS).uri, "http://veskor.com/VeskorDatasets.xsd");
    EXPECT_EQ(table.at(XsdType::SAMPLE_INFO).prefix, "vksample");
    table.at(XsdType::DATASETS).prefix = "changed";
    EXPECT_EQ(DefaultXmlNamespaceTable().at(XsdType::DATASETS).prefix, "vkds");
}

}  // namespace
}  // namespace Veskor::BAM::internal
