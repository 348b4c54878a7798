/*
 * Reads fixture XML files, writes them back and checks that the tree, the labels with their
 * prefixes, the texts and the namespace bindings survive. Further tests show that elements added
 * in code take the prefixes a document bound, that nested datasets keep namespace tables of their
 * own, and that entity references stay literal text. ReadFixture opens a file from the fixture
 * folder and hands the stream to XmlReader::FromStream, which throws std::runtime_error for a
 * stream that failed to open.
 */
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/dataset/DataSet.h"
#include "tests/bam/dataset/DataSetTestSupport.h"

namespace Veskor::BAM::test {
namespace {

using XmlRoundTripTest = DataSetFileTest;

std::unique_ptr<DataSetBase> ReadFixture(const std::string& name)
{
    std::ifstream in{Fixture(name)};
    return XmlReader::FromStream(in);
}

// Read, write, read gives the same tree; from then on the written text no longer changes.
TEST_F(XmlRoundTripTest, FixturesComeBackAsTheSameTree)
{
    for (const std::string name : {"prefixed.xml", "unprefixed.xml", "rebinding.xml", "nested.xml", "entities.xml"}) {
        SCOPED_TRACE(name);
        const auto first = ReadFixture(name);
        const std::string written = ToText(*first);
        ExpectGoodXmlText(written, Path(name));
        const auto second = FromText(written);
        ExpectSameTree(*first, *second);
        const std::string again = ToText(*second);
        // The check starts from the second text, so the first write may still change how the
        // fixture was spelled.
        EXPECT_EQ(ToText(*FromText(again)), again);
    }
}

// Elements read from a document keep their labels and count as verbatim; an element no table knows
// keeps its prefixed label with XsdType::NONE, and texts are held unescaped.
TEST_F(XmlRoundTripTest, ElementNamesPrefixesAndTextsAreKeptAsWritten)
{
    const auto prefixed = ReadFixture("prefixed.xml");
    EXPECT_EQ(TypeOf(*prefixed), typeid(SubreadSet));
    EXPECT_EQ(prefixed->Label(), "vkds:SubreadSet");
    const auto& resources = prefixed->Child<ExternalResources>(0);
    EXPECT_EQ(resources.Label(), "vkbase:ExternalResources");
    EXPECT_TRUE(resources.IsVerbatim());
    const auto& resource = resources.Child<ExternalResource>(0);
    EXPECT_EQ(resource.ResourceId(), "movie.bam");
    EXPECT_EQ(resource.Child<FileIndices>(0).Child<FileIndex>(0).ResourceId(), "movie.bam.vki");
    const auto& property = prefixed->Child<Filters>(1).Child<Filter>(0).Child<Properties>(0).Child<Property>(0);
    EXPECT_EQ(property.Attribute("Operator"), ">=");
    const auto& metadata = prefixed->Child<DataSetMetadata>(2);
    EXPECT_EQ(metadata.Child<internal::DataSetElement>(2).Label(), "vkds:Custom");
    EXPECT_EQ(metadata.Child<internal::DataSetElement>(2).Xsd(), XsdType::NONE);
    EXPECT_EQ(metadata.Child<internal::DataSetElement>(2).Text(), "an element no table knows <here>");

    const auto unprefixed = ReadFixture("unprefixed.xml");
    EXPECT_EQ(TypeOf(*unprefixed), typeid(ConsensusReadSet));
    EXPECT_EQ(unprefixed->Label(), "ConsensusReadSet");
    // The root holds no text of its own; only its elements are children.
    EXPECT_EQ(unprefixed->Text(), "");
    EXPECT_EQ(unprefixed->DefaultNamespace(), XsdType::DATASETS);
    ASSERT_EQ(unprefixed->NumChildren(), 3U);
    const auto& details = unprefixed->Child<DataSetMetadata>(1);
    EXPECT_EQ(details.Child<internal::DataSetElement>(2).Text(), "a <CDATA> section & more");
    // Mixed content: the element's Text is its own text, while the inner element's text stays on
    // that child.
    const auto& mixed = details.Child<internal::DataSetElement>(3);
    EXPECT_EQ(mixed.Text(), "first piece");
    ASSERT_EQ(mixed.NumChildren(), 1U);
    EXPECT_EQ(mixed.Child<internal::DataSetElement>(0).Text(), "inner text");
    // An xmlns with an unknown URI on an inner element is kept as an ordinary attribute.
    EXPECT_EQ(unprefixed->Child<internal::DataSetElement>(2).Attribute("xmlns"), "urn:example:unknown");
}

// The fixture binds base model, datasets and unknown namespaces to its own prefixes, and elements
// built in code afterwards must be written with those prefixes and declared by them.
TEST_F(XmlRoundTripTest, NamespaceRebindingCarriesOverToElementsBuiltInCode)
{
    auto dataset = ReadFixture("rebinding.xml");
    EXPECT_EQ(dataset->Namespaces().at(XsdType::BASE_DATA_MODEL).prefix, "bm");
    EXPECT_EQ(dataset->Namespaces().at(XsdType::DATASETS).prefix, "ds");
    EXPECT_EQ(dataset->Namespaces().at(XsdType::NONE).prefix, "x");
    EXPECT_EQ(dataset->Namespaces().at(XsdType::NONE).uri, "urn:example:extra");

    ExternalResource added{"Veskor.SubreadFile.SubreadBamFile", "new.bam"};
    added.FileIndices().Add(FileIndex{"Veskor.Index.VeskorIndex", "new.bam.vki"});
    dataset->ExternalResources().Add(added);
    const std::string written = ToText(*dataset);
    // CreatedAt right after the name shows that the element built in code carries generated
    // attributes, written first.
    EXPECT_NE(written.find("<bm:ExternalResource CreatedAt"), std::string::npos) << written;
    EXPECT_NE(written.find("<bm:FileIndices>"), std::string::npos) << written;
    EXPECT_NE(written.find("<bm:FileIndex "), std::string::npos) << written;
    ExpectGoodXmlText(written, Path("rebound.xml"));
}

// The root of nested.xml is a generic DataSet, and each SubreadSet under SubDataSets is read as a
// whole dataset with its own children and attributes.
TEST_F(XmlRoundTripTest, NestedDataSetsAreWholeDataSetsOfTheirOwn)
{
    const auto dataset = ReadFixture("nested.xml");
    EXPECT_EQ(TypeOf(*dataset), typeid(DataSetBase));
    const auto& subsets = dataset->Child<SubDataSets>(1);
    const auto& inner = subsets.Child<SubreadSet>(0);
    EXPECT_EQ(inner.Attribute("xmlns:inner"), "http://veskor.com/VeskorBaseDataModel.xsd");
    // The inner declaration is kept as an attribute, while the inner table's base model entry
    // still reads "vkbase".
    EXPECT_EQ(inner.Namespaces().at(XsdType::BASE_DATA_MODEL).prefix, "vkbase");
    EXPECT_EQ(inner.Child<ExternalResources>(0).Child<ExternalResource>(0).ResourceId(), "b.bam");
    EXPECT_EQ(inner.Child<SubDataSets>(1).Child<SubreadSet>(0).Attribute("Name"), "two levels down");
}

// The parser does no DTD processing: neither entity is expanded and the file an external
// entity names is never read.
TEST_F(XmlRoundTripTest, EntitiesAreNeitherExpandedNorFetched)
{
    const auto dataset = ReadFixture("entities.xml");
    // The entity reference is kept as the literal text "&internal;".
    EXPECT_EQ(dataset->Attribute("Name"), "&internal;");
    const auto& metadata = dataset->Child<DataSetMetadata>(0);
    EXPECT_EQ(metadata.Child<internal::DataSetElement>(2).Text(), "&external;");
    EXPECT_EQ(metadata.Child<internal::DataSetElement>(3).Text(), "<&A");
    const std::string written = ToText(*dataset);
    // Neither the named file's content nor the DOCTYPE reaches the written text.
    EXPECT_EQ(written.find("SECRET"), std::string::npos);
    EXPECT_EQ(written.find("DOCTYPE"), std::string::npos);
    // The ampersand is escaped on writing, so the reference reads back as text and is never
    // expanded.
    EXPECT_NE(written.find("&amp;external;"), std::string::npos) << written;
}

}  // namespace
}  // namespace Veskor::BAM::test
