/*
 * CompleteIdentities fills in or replaces a dataset's identity attributes, and
 * IsWellFormedIdentity tells whether one attribute's value has the form the schema asks. Documents
 * with missing or ill-formed identity are completed, written and validated by xmllint against the
 * dataset schema; another test shows which values are kept and which are made. The shared strings
 * give a well-formed root identity and a resource with an index but no identity of its own.
 */
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "bam/dataset/DataSet.h"
#include "bam/dataset/EntityIdentity.h"
#include "tests/bam/dataset/DataSetTestSupport.h"

namespace Veskor::BAM::test {
namespace {

using IdentityTest = DataSetFileTest;

// Five attributes, each in a form IsWellFormedIdentity accepts, so cases using it exercise only
// the elements below the root.
const std::string kIdentity =
    "CreatedAt=\"2024-03-05T07:08:09Z\" MetaType=\"Veskor.DataSet.SubreadSet\" "
    "TimeStampedName=\"veskor_dataset_subreadset-240305_070809\" "
    "UniqueId=\"8a1c2b3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\" Version=\"3.0.1\"";

const std::string kResources =
    "<ExternalResources><ExternalResource ResourceId=\"movie.bam\"><FileIndices><FileIndex "
    "ResourceId=\"movie.bam.vki\"/></FileIndices></ExternalResource></ExternalResources>";

// Documents that go without some identity, or carry it ill-formed, become datasets the schema
// accepts; what they carry well-formed is kept.
TEST_F(IdentityTest, EveryDocumentBecomesADataSetTheSchemaAccepts)
{
    struct Case
    {
        std::string name;
        std::string text;
    };
    const std::vector<Case> cases{
        {"bare root", "<SubreadSet/>"},
        {"no CreatedAt", "<SubreadSet MetaType=\"Veskor.DataSet.SubreadSet\" Version=\"3.0.1\"/>"},
        {"no time stamps",
         "<ConsensusReadSet MetaType=\"Veskor.DataSet.ConsensusReadSet\" "
         "UniqueId=\"8a1c2b3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\" Version=\"3.0.1\"/>"},
        {"ill-formed values",
         "<SubreadSet CreatedAt=\"yesterday\" MetaType=\"SubreadSet\" TimeStampedName=\"\" UniqueId=\"X\" "
         "Version=\"3\"/>"},
        {"generic", "<DataSet Name=\"n\"/>"},
        {"prefixed", "<vkds:AlignmentSet xmlns:vkds=\"http://veskor.com/VeskorDatasets.xsd\"/>"},
        {"resources without identity", "<SubreadSet " + kIdentity + ">" + kResources + "</SubreadSet>"},
        {"supplemental without identity",
         "<SubreadSet " + kIdentity +
             "><SupplementalResources><ExternalResource ResourceId=\"r.csv\" MetaType=\"csv\"/>"
             "</SupplementalResources></SubreadSet>"},
        {"sub-datasets", "<SubreadSet " + kIdentity + "><DataSets><SubreadSet CreatedAt=\"then\">" + kResources +
                             "<DataSets><SubreadSet UniqueId=\"no\"/></DataSets></SubreadSet></DataSets></SubreadSet>"},
    };
    // Each case is completed in place, written with resource names as stored, and must pass the
    // schema check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dataset = FromText(c.text);
        CompleteIdentities(*dataset);
        const std::string path = Path("written.xml");
        XmlWriter::ToFile(*dataset, path, ResourcePathMode::AS_STORED);
        ExpectGoodXml(path);
    }
}

// The root keeps its well-formed CreatedAt and Version; the missing MetaType and TimeStampedName
// are made from its label, lower-cased in the name, and UniqueId "x" is replaced by a well-formed
// one. The resource gets the unknown file type and version 3.0.1, not the root's 4.1.0, and the
// index ends with six attributes, five beyond its ResourceId.
TEST_F(IdentityTest, WellFormedValuesAreKeptAndMissingOnesMadeAsInCode)
{
    auto dataset = FromText(
        "<ConsensusReadSet CreatedAt=\"2024-03-05T07:08:09.004Z\" Version=\"4.1.0\" UniqueId=\"x\">" + kResources +
        "<DataSets><SubreadSet MetaType=\"bad\" Version=\"3.0.1\"/></DataSets></ConsensusReadSet>");
    CompleteIdentities(*dataset);
    const auto& root = *dataset;
    EXPECT_EQ(root.Attribute("CreatedAt"), "2024-03-05T07:08:09.004Z");
    EXPECT_EQ(root.Attribute("Version"), "4.1.0");
    EXPECT_EQ(root.Attribute("MetaType"), "Veskor.DataSet.ConsensusReadSet");
    EXPECT_TRUE(root.Attribute("TimeStampedName").starts_with("veskor_dataset_consensusreadset-"));
    EXPECT_TRUE(IsWellFormedIdentity("UniqueId", root.Attribute("UniqueId"))) << root.Attribute("UniqueId");

    const auto& resource = root.Child<ExternalResources>(0).Child<ExternalResource>(0);
    EXPECT_EQ(resource.MetaType(), "Veskor.FileTypes.unknown");
    EXPECT_EQ(resource.Attribute("Version"), "3.0.1");
    EXPECT_EQ(resource.Child<FileIndices>(0).Child<FileIndex>(0).Attributes().size(), 6U);

    // A sub-dataset may go without identity; only what it has must be well formed.
    const auto& sub = root.Child<SubDataSets>(1).Child<DataSetBase>(0);
    // The sub-dataset's MetaType "bad" is replaced from its label, yet nothing it lacked is added,
    // leaving exactly two attributes.
    EXPECT_EQ(sub.Attributes(), (internal::DataSetElement::Attributes_t{{"MetaType", "Veskor.DataSet.SubreadSet"},
                                                                        {"Version", "3.0.1"}}));
}

// In these cases CreatedAt needs a T and a final Z, with no fraction or exactly three digits; a
// MetaType without dots or with an empty part fails; TimeStampedName needs the lower-case prefix;
// UniqueId fails in upper case or with 1 leading its third group; Version needs three numbers;
// Name is not an identity attribute.
TEST(IdentityFormTest, ValuesOfTheSchemasForms)
{
    const std::vector<std::tuple<std::string, std::string, bool>> cases{
        {"CreatedAt", "2024-03-05T07:08:09Z", true},
        {"CreatedAt", "2024-03-05T07:08:09.004Z", true},
        {"CreatedAt", "2024-03-05T07:08:09.04Z", false},
        {"CreatedAt", "2024-03-05 07:08:09Z", false},
        {"MetaType", "Veskor.DataSet.SubreadSet", true},
        {"MetaType", "SubreadSet", false},
        {"MetaType", "Veskor..Set", false},
        {"TimeStampedName", "veskor_dataset_subreadset-240305_0708094", true},
        {"TimeStampedName", "Veskor-240305_070809", false},
        {"UniqueId", "8a1c2b3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", true},
        {"UniqueId", "8A1C2B3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", false},
        {"UniqueId", "8a1c2b3d-4e5f-1a6b-8c7d-9e0f1a2b3c4d", false},
        {"Version", "3.0.1", true},
        {"Version", "3.0", false},
        {"Name", "anything", false},
    };
    for (const auto& [attribute, value, good] : cases) {
        EXPECT_EQ(IsWellFormedIdentity(attribute, value), good) << attribute << "=" << value;
    }
}

}  // namespace
}  // namespace Veskor::BAM::test
