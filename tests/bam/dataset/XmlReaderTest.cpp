/*
 * Checks how XmlReader turns text into a dataset tree: which documents it refuses and with what
 * message, which class each root and child label becomes and what attributes each class gets on
 * creation, how declarations on the root change that dataset's namespace table and default
 * namespace, and the limit on nesting. Most checks go through FromText, and refusals are compared
 * as message text through ReadError.
 */
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/dataset/DataSet.h"
#include "tests/bam/dataset/DataSetTestSupport.h"

namespace Veskor::BAM::test {
namespace {

// Returns the message of the exception FromText throws for the text.
std::string ReadError(const std::string& text)
{
    return TestSupport::ErrorMessageOf([&text] { FromText(text); });
}

// The root is matched by its local name, case-sensitively: "vkds:subreadset" is refused, and the
// message shows only the local name. An element label such as ExternalResource is not a dataset
// kind, and "xmlns:a:b" has one colon too many.
TEST(XmlReaderTest, RefusesWhatIsNoDataSetDocument)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "could not read XML document\n  reason: No document element found"},
        {"<SubreadSet><a></b></SubreadSet>", "could not read XML document\n  reason: Start-end tags mismatch"},
        {"<!-- only a comment -->", "could not read XML document\n  reason: No document element found"},
        {"<DataSets/>", "unknown data set label: DataSets"},
        {"<vkbase:ExternalResource/>", "unknown data set label: ExternalResource"},
        {"<vkds:subreadset/>", "unknown data set label: subreadset"},
        {"<SubreadSet xmlns:a:b=\"x\"/>", "malformed xmlns attribute: xmlns:a:b"},
    };
    for (const auto& [text, message] : cases) {
        // Each message starts with the same reader prefix, so only the part after it differs per
        // case.
        EXPECT_EQ(ReadError(text), "[vkbam] XML reader ERROR: " + message) << text;
    }
    // A stream that has already failed is refused with std::runtime_error even though its text is
    // a valid document.
    std::istringstream failed{"<SubreadSet/>"};
    failed.setstate(std::ios::failbit);
    EXPECT_THROW(XmlReader::FromStream(failed), std::runtime_error);
}

// Each kind, with and without a prefix, becomes its own class; AdapterSet and the generic DataSet
// both become DataSetBase.
TEST(XmlReaderTest, EveryDataSetKindIsReadAsItsClass)
{
    const std::vector<std::pair<std::string, const std::type_info*>> kinds{
        {"DataSet", &typeid(DataSetBase)},
        {"AlignmentSet", &typeid(AlignmentSet)},
        {"BarcodeSet", &typeid(BarcodeSet)},
        {"ConsensusAlignmentSet", &typeid(ConsensusAlignmentSet)},
        {"ConsensusReadSet", &typeid(ConsensusReadSet)},
        {"ContigSet", &typeid(ContigSet)},
        {"HdfSubreadSet", &typeid(HdfSubreadSet)},
        {"ReferenceSet", &typeid(ReferenceSet)},
        {"SubreadSet", &typeid(SubreadSet)},
        {"TranscriptSet", &typeid(TranscriptSet)},
        {"TranscriptAlignmentSet", &typeid(TranscriptAlignmentSet)},
        // The usual adapters dataset, of no kind of its own.
        {"AdapterSet", &typeid(DataSetBase)},
    };
    for (const auto& [name, type] : kinds) {
        // The "p:" prefix is never declared and is still accepted, so the kind follows the local
        // name alone.
        for (const std::string& label : {name, "p:" + name}) {
            const auto dataset = FromText("<" + label + "/>");
            EXPECT_EQ(TypeOf(*dataset), *type) << label;
            EXPECT_EQ(dataset->Label(), label);
            EXPECT_TRUE(dataset->IsVerbatim());
            EXPECT_EQ(dataset->Xsd(), XsdType::DATASETS);
            // A dataset read from text gets no generated identity attributes; the empty element
            // comes back with none.
            EXPECT_TRUE(dataset->Attributes().empty()) << "no identity attributes for " << label;
            // Text input leaves LoadedFromXml false, unlike a dataset read from a file (compare
            // the copy test in XmlFileTest).
            EXPECT_FALSE(dataset->LoadedFromXml());
        }
    }
}

TEST(XmlReaderTest, RootNamespaceDeclarationsChangeOnlyThisDataSetsTable)
{
    struct Case
    {
        std::string attributes;
        XsdType defaultNamespace;
        XsdType changed;
        std::string prefix;
        std::string uri;
    };
    // A known schema URI on xmlns sets the default namespace and an unknown one gives NONE. A
    // prefixed declaration of a known schema rebinds that schema's entry, and for unknown URIs the
    // NONE entry takes the last prefix declared, v rather than u.
    const std::vector<Case> cases{
        {"xmlns=\"" + Uri("/VeskorDatasets.xsd") + "\"", XsdType::DATASETS, XsdType::NONE, "", ""},
        {"xmlns=\"urn:other\"", XsdType::NONE, XsdType::NONE, "", ""},
        {"xmlns:=\"" + Uri("/VeskorBaseDataModel.xsd") + "\"", XsdType::BASE_DATA_MODEL, XsdType::NONE, "", ""},
        {"xmlnsX=\"" + Uri("/VeskorSampleInfo.xsd") + "\"", XsdType::SAMPLE_INFO, XsdType::NONE, "", ""},
        {"xmlns:b=\"" + Uri("/VeskorBaseDataModel.xsd") + "\"", XsdType::DATASETS, XsdType::BASE_DATA_MODEL, "b",
         Uri("/VeskorBaseDataModel.xsd")},
        {"xmlns:u=\"urn:first\" xmlns:v=\"urn:second\"", XsdType::DATASETS, XsdType::NONE, "v", "urn:second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const auto dataset = FromText("<SubreadSet " + c.attributes + "/>");
        EXPECT_EQ(dataset->DefaultNamespace(), c.defaultNamespace);
        // The expected table is the default one with at most one entry replaced; the size check
        // shows that declarations never add entries.
        auto expected = DefaultXmlNamespaceTable();
        if (!c.prefix.empty()) {
            expected.insert_or_assign(c.changed, XmlNamespaceEntry{c.prefix, c.uri});
        }
        ASSERT_EQ(dataset->Namespaces().size(), expected.size());
        for (const auto& [xsd, entry] : expected) {
            EXPECT_EQ(dataset->Namespaces().at(xsd).prefix, entry.prefix);
            EXPECT_EQ(dataset->Namespaces().at(xsd).uri, entry.uri);
        }
    }
    // A rebinding goes into that dataset's own copy: a dataset read later, and the default table,
    // still use "vkbase".
    const auto declared = FromText("<SubreadSet xmlns:b=\"" + Uri("/VeskorBaseDataModel.xsd") + "\"/>");
    const auto plain = FromText("<SubreadSet/>");
    EXPECT_EQ(declared->Namespaces().at(XsdType::BASE_DATA_MODEL).prefix, "b");
    EXPECT_EQ(plain->Namespaces().at(XsdType::BASE_DATA_MODEL).prefix, "vkbase");
    EXPECT_EQ(DefaultXmlNamespaceTable().at(XsdType::BASE_DATA_MODEL).prefix, "vkbase");
}

// Child classes follow the local name whatever the prefix ("a:FileIndex"), unknown names become
// plain DataSetElement, and each known class gets its preset attributes, such as an empty
// ResourceId, Name "" on BioSample, Operator and Value beside a read Name on Property, and a
// generated UniqueId on DNABarcode.
TEST(XmlReaderTest, ElementClassesFollowLocalNamesAndKeepTheirPresets)
{
    const auto dataset = FromText(
        "<SubreadSet><ExternalResources><ExternalResource/><a:FileIndex/><Other/></"
        "ExternalResources>"
        "<DataSetMetadata><NumRecords>5</NumRecords><Collections/>"
        "<BioSamples><BioSample/><DNABarcodes><DNABarcode/></DNABarcodes></BioSamples>"
        "</DataSetMetadata><Filters><Filter><Properties><Property Name=\"zm\"/></Properties>"
        "</Filter></Filters></SubreadSet>");
    const auto& resources = dataset->Child<ExternalResources>(0);
    EXPECT_EQ(resources.Child<ExternalResource>(0).ResourceId(), "");
    EXPECT_EQ(resources.Child<ExternalResource>(0).Attributes().count("ResourceId"), 1U);
    EXPECT_EQ(resources.Child<FileIndex>(1).Label(), "a:FileIndex");
    EXPECT_EQ(TypeOf(resources.Child<internal::DataSetElement>(2)), typeid(internal::DataSetElement));
    // Child<T> throws std::bad_cast when the child at that index is not a T.
    EXPECT_THROW(resources.Child<ExternalResource>(2), std::bad_cast);

    const auto& metadata = dataset->Child<DataSetMetadata>(1);
    // NumRecords read from a document without declarations has XsdType::NONE.
    EXPECT_EQ(metadata.Child<internal::DataSetElement>(0).Xsd(), XsdType::NONE);
    // Collections is given its schema's URI as an xmlns attribute on creation.
    EXPECT_EQ(metadata.Child<Collections>(1).Attribute("xmlns"), Uri("/VeskorCollectionMetadata.xsd"));
    const auto& samples = metadata.Child<BioSamples>(2);
    EXPECT_EQ(samples.Child<BioSample>(0).Attributes(), (internal::DataSetElement::Attributes_t{{"Name", ""}}));
    const auto& barcode = samples.Child<DNABarcodes>(1).Child<DNABarcode>(0);
    // 36 characters is the length of a hyphenated UUID in text form, generated because the element
    // had none.
    EXPECT_EQ(barcode.Attribute("UniqueId").size(), 36U);
    const auto& property = dataset->Child<Filters>(2).Child<Filter>(0).Child<Properties>(0).Child<Property>(0);
    EXPECT_EQ(property.Attributes(),
              (internal::DataSetElement::Attributes_t{{"Name", "zm"}, {"Operator", ""}, {"Value", ""}}));

    const auto again = FromText(ToText(*dataset));
    const auto& barcodeAgain =
        again->Child<DataSetMetadata>(1).Child<BioSamples>(2).Child<DNABarcodes>(1).Child<DNABarcode>(0);
    // A written UniqueId is read back rather than generated again, while a separate read of
    // another document generates a different one.
    EXPECT_EQ(barcodeAgain.Attribute("UniqueId"), barcode.Attribute("UniqueId"));
    EXPECT_NE(FromText("<SubreadSet><DNABarcode/></SubreadSet>")->Child<DNABarcode>(0).Attribute("UniqueId"),
              barcode.Attribute("UniqueId"));
}

// Nesting is limited so that neither reading nor what follows can exhaust the stack.
TEST(XmlReaderTest, NestingDeeperThanTheLimitIsAnError)
{
    // nested(n) adds n - 1 "<a>" levels under the root, so the depth is n; nested(3) gives
    // "<SubreadSet><a><a></a></a></SubreadSet>".
    const auto nested = [](std::size_t levels) {
        std::string text = "<SubreadSet>";
        for (std::size_t i = 1; i < levels; ++i) text += "<a>";
        for (std::size_t i = 1; i < levels; ++i) text += "</a>";
        return text + "</SubreadSet>";
    };
    EXPECT_EQ(ReadError(nested(XmlReader::MaxDepth + 1)),
              "[vkbam] XML reader ERROR: document nests elements deeper than 10000 levels");
    // Exactly MaxDepth levels are accepted, and the tree must also survive writing and reading
    // again.
    const auto deepest = FromText(nested(XmlReader::MaxDepth));
    // xmllint itself stops at a few thousand levels, so this text is not shown to it.
    const std::string written = ToTextUnchecked(*deepest);
    const auto again = FromText(written);
    ExpectSameTree(*deepest, *again);
}

}  // namespace
}  // namespace Veskor::BAM::test
