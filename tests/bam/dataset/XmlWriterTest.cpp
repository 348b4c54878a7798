/*
 * Checks what XmlWriter produces and refuses: the root tag, generated attributes and namespace
 * declarations of a dataset built in code, how QualifiedName picks an element's written name from
 * its label and the namespace table, the fixed order of collection metadata children, the
 * declaration of every prefix used, the names and texts XML cannot carry, and file writes that
 * fail. WriteError turns a failed write into its message, and RootTag picks the root's start tag
 * out of written text.
 */
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/dataset/DataSet.h"
#include "tests/bam/dataset/DataSetTestSupport.h"

namespace Veskor::BAM::test {
namespace {

namespace fs = std::filesystem;
using internal::DataSetElement;

using XmlWriterTest = DataSetFileTest;

std::string WriteError(const DataSetBase& dataset)
{
    // Catches any std::exception from writing and returns its message.
    return TestSupport::ErrorMessageOf<std::exception>([&dataset] { ToTextUnchecked(dataset); });
}

// The root's start tag of a written document.
std::string RootTag(const std::string& text)
{
    // Looks for the first '<' after the declaration's "?>" and cuts up to the next '>'; for "<?xml
    // ...?>\n<vkds:SubreadSet a=\"1\">..." it gives "<vkds:SubreadSet a=\"1\">". It relies on the
    // declaration line that written text begins with.
    const auto start = text.find('<', text.find("?>"));
    return text.substr(start, text.find('>', start) - start + 1);
}

TEST_F(XmlWriterTest, ADataSetBuiltInCodeGetsPrefixesAndDeclarations)
{
    fs::create_directories(dir_ / "in");
    const WorkingDirectory cwd{dir_};
    const std::string here = fs::current_path().string();
    SubreadSet dataset;
    dataset.Directory(here);
    dataset.ExternalResources().Add(ExternalResource{"Veskor.SubreadFile.SubreadBamFile", "in/movie.bam"});
    // ResourceId on the root is an ordinary attribute, not a resource, so RESOLVE leaves it as
    // "in/root-level".
    dataset.Attributes()["ResourceId"] = "in/root-level";

    const std::string resolved = ToText(dataset, ResourcePathMode::RESOLVE);
    const std::string root = RootTag(resolved);
    EXPECT_TRUE(root.starts_with("<vkds:SubreadSet CreatedAt=")) << root;
    const std::string declarations =
        " xmlns=\"" + Uri("/VeskorDatasets.xsd") +
        "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" +
        Uri("/VeskorDatasets.xsd") + "\" xmlns:vkbase=\"" + Uri("/VeskorBaseDataModel.xsd") + "\" xmlns:vkds=\"" +
        Uri("/VeskorDatasets.xsd") + "\">";
    // The generated attributes end with Version, then the declarations follow in a fixed order:
    // default xmlns, xsi, schemaLocation, vkbase, vkds.
    EXPECT_TRUE(root.ends_with("Version=\"3.0.1\"" + declarations)) << root;
    EXPECT_NE(root.find(" ResourceId=\"in/root-level\""), std::string::npos);
    // Children are indented with one tab per level under the root.
    EXPECT_NE(resolved.find("\n\t<vkbase:ExternalResources>\n\t\t<vkbase:ExternalResource "), std::string::npos)
        << resolved;
    // RESOLVE joins the stored "in/movie.bam" to the dataset's directory, giving an absolute path.
    EXPECT_NE(resolved.find("ResourceId=\"" + here + "/in/movie.bam\""), std::string::npos);
    EXPECT_TRUE(resolved.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"));
    ExpectGoodXmlText(resolved, Path("resolved.xml"));

    const std::string stored = ToText(dataset, ResourcePathMode::AS_STORED);
    EXPECT_NE(stored.find("ResourceId=\"in/movie.bam\""), std::string::npos);
    dataset.LoadedFromXml(true);
    // Once LoadedFromXml is true, RESOLVE on a stream writes ids as stored, so it matches the
    // AS_STORED text.
    EXPECT_EQ(ToText(dataset, ResourcePathMode::RESOLVE), stored);
}

TEST_F(XmlWriterTest, QualifiedNamesFollowTheLabelAndTheTable)
{
    const XmlNamespaceTable table = DefaultXmlNamespaceTable();
    struct Case
    {
        DataSetElement element;
        std::string name;
    };
    // A label read from a document is written as it stands, and so is a NONE label with its own
    // prefix. Otherwise the prefix comes from the table by schema, or by the local name for NONE
    // ("TotalLength" gets vkds:), and some schemas write no prefix ("vkmeta:Collections" becomes
    // "Collections").
    const std::vector<Case> cases{
        {DataSetElement{"x:ExternalResource", internal::FromDocument{}, XsdType::BASE_DATA_MODEL},
         "x:ExternalResource"},
        {DataSetElement{"vkmeta:Collections", XsdType::COLLECTION_METADATA}, "Collections"},
        {DataSetElement{"mine:Thing", XsdType::NONE}, "mine:Thing"},
        {DataSetElement{"TotalLength", XsdType::NONE}, "vkds:TotalLength"},
        {DataSetElement{"BioSample", XsdType::NONE}, "vksample:BioSample"},
        {DataSetElement{"Unlisted", XsdType::NONE}, "Unlisted"},
        {DataSetElement{"Rules", XsdType::DATA_STORE}, "Rules"},
        {DataSetElement{"Kit", XsdType::REAGENT_KIT}, "vkrk:Kit"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XmlWriter::QualifiedName(c.element, table), c.name) << c.element.Label();
    }
    XmlNamespaceTable partial;
    // An empty table has no entry for the schema, so the lookup throws std::out_of_range.
    EXPECT_THROW(XmlWriter::QualifiedName(DataSetElement{"Kit", XsdType::REAGENT_KIT}, partial), std::out_of_range);
}

TEST_F(XmlWriterTest, CollectionMetadataChildrenComeInTheirFixedOrder)
{
    // Children of CollectionMetadata are written in a fixed order by label, Movie, Primary,
    // Secondary, with unknown labels after them, and only the first child of each label is kept.
    auto dataset = FromText(
        "<SubreadSet><DataSetMetadata><Collections><CollectionMetadata>"
        "<Secondary/><Primary/><Zebra/><Movie/><Primary n=\"2\"/>"
        "</CollectionMetadata></Collections></DataSetMetadata></SubreadSet>");
    const std::string written = ToText(*dataset);
    const auto movie = written.find("<Movie");
    const auto primary = written.find("<Primary");
    const auto secondary = written.find("<Secondary");
    const auto zebra = written.find("<Zebra");
    EXPECT_LT(movie, primary);
    EXPECT_LT(primary, secondary);
    EXPECT_LT(secondary, zebra);
    EXPECT_EQ(written.find("n=\"2\""), std::string::npos) << "a second child of one label is left out";
    EXPECT_NE(RootTag(written).find("xmlns:vkmeta=\"" + Uri("/VeskorCollectionMetadata.xsd") + "\""),
              std::string::npos);

    const auto plain = FromText("<SubreadSet><DataSetMetadata/></SubreadSet>");
    // The vkmeta declaration appears on the root only when the dataset holds collection metadata.
    EXPECT_EQ(ToText(*plain).find("xmlns:vkmeta"), std::string::npos);
}

// Every prefix written is declared, even when elements of one schema come with two prefixes
// after a merge of documents that bound it differently.
TEST_F(XmlWriterTest, EveryPrefixUsedIsDeclared)
{
    const WorkingDirectory cwd{dir_};
    SubreadSet built;
    built.ExternalResources().Add(ExternalResource{"Veskor.SubreadFile.SubreadBamFile", "a.bam"});
    const auto other = FromText(
        "<a:SubreadSet xmlns:a=\"urn:other-datasets\" xmlns:b=\"urn:other-base\">"
        "<b:ExternalResources><b:ExternalResource ResourceId=\"b.bam\" "
        "MetaType=\"Veskor.SubreadFile.SubreadBamFile\"/></b:ExternalResources>"
        "<Extra xmlns:q=\"urn:q\"><q:Item q:at=\"1\"/></Extra></a:SubreadSet>");
    // The merge brings in the b-prefixed resource from the other document, so both vkbase and b
    // must be declared on the root.
    built += *other;
    const std::string written = ToText(built);
    const std::string root = RootTag(written);
    EXPECT_NE(root.find("xmlns:vkbase=\"" + Uri("/VeskorBaseDataModel.xsd") + "\""), std::string::npos) << root;
    EXPECT_NE(root.find("xmlns:b="), std::string::npos) << root;
}

TEST_F(XmlWriterTest, NamesAndTextsXmlCannotCarryAreRefused)
{
    const auto refused = [](auto change) {
        SubreadSet dataset;
        change(dataset);
        return WriteError(dataset);
    };
    const std::string prefix = "[vkbam] XML writer ERROR: ";
    // A control character in an attribute is refused, naming the element by its written name and
    // the attribute.
    EXPECT_EQ(refused([](SubreadSet& d) {
                  d.ExternalResources().Add(ExternalResource{"Veskor.SubreadFile.SubreadBamFile", "bad\x01name.bam"});
              }),
              prefix +
                  "text XML cannot carry (control character or invalid UTF-8):\n"
                  "  element: vkbase:ExternalResource\n  attribute: ResourceId");
    // "\xff\xfe" is not valid UTF-8, so the Name attribute is refused.
    EXPECT_EQ(refused([](SubreadSet& d) { d.Attributes()["Name"] = "\xff\xfe"; }),
              prefix +
                  "text XML cannot carry (control character or invalid UTF-8):\n"
                  "  element: vkds:SubreadSet\n  attribute: Name");
    EXPECT_EQ(refused([](SubreadSet& d) {
                  // The length argument keeps the NUL inside the string; built from the plain
                  // literal, the string would end before it.
                  d.Metadata().NumRecords(std::string{"1\0", 2});
              }),
              prefix +
                  "text XML cannot carry (control character or invalid UTF-8):\n"
                  "  element: vkds:NumRecords");
    EXPECT_EQ(refused([](SubreadSet& d) { d.Attributes()["two words"] = "x"; }),
              prefix + "not a name XML can carry:\n  element: vkds:SubreadSet\n  attribute: two words");
    EXPECT_EQ(refused([](SubreadSet& d) {
                  // An empty prefix before the colon is not a valid XML name.
                  d.AddChild(DataSetElement{":x", XsdType::NONE});
              }),
              prefix + "not a name XML can carry:\n  element: :x");
    EXPECT_EQ(refused([](SubreadSet& d) {
                  // No table entry or declaration binds zz, so the prefix cannot be declared.
                  d.AddChild(DataSetElement{"zz:Thing", XsdType::NONE});
              }),
              prefix + "namespace prefix without a namespace: zz\n  element: zz:Thing");
    EXPECT_EQ(refused([](SubreadSet& d) { d.Attributes()["xmlns:e"] = ""; }),
              prefix + "empty namespace declaration:\n  element: vkds:SubreadSet\n  attribute: xmlns:e");
    // a and b name one URI, so a:x and b:x are the same attribute to an XML reader, and the second
    // one met, b:x, is refused.
    EXPECT_EQ(refused([](SubreadSet& d) {
                  d.Attributes()["xmlns:a"] = "urn:same";
                  d.Attributes()["xmlns:b"] = "urn:same";
                  d.Attributes()["a:x"] = "1";
                  d.Attributes()["b:x"] = "2";
              }),
              prefix +
                  "attribute written twice under one namespace:\n  element: vkds:SubreadSet"
                  "\n  attribute: b:x");

    // Tabs, line breaks and characters beyond ASCII are fine and come back unchanged.
    SubreadSet fine;
    fine.ExternalResources().Add(
        ExternalResource{"Veskor.SubreadFile.SubreadBamFile", "tab\there\nnew line \xc3\xa9.bam"});
    const std::string written = ToText(fine);
    ExpectGoodXmlText(written, Path("fine.xml"));
    EXPECT_EQ(FromText(written)->ExternalResources().Child<ExternalResource>(0).ResourceId(),
              "tab\there\nnew line \xc3\xa9.bam");
}

TEST_F(XmlWriterTest, FailedWritesAreErrorsAndLeaveNoFileUnderTheName)
{
    SubreadSet dataset;
    const auto errorOf = [&dataset](const std::string& name) {
        // Catches only DataSetFileException, so an error of any other type fails the test.
        return TestSupport::ErrorMessageOf<DataSetFileException>([&] { XmlWriter::ToFile(dataset, name); });
    };
    // The parent folder is missing, so the write fails when the file is opened.
    EXPECT_EQ(errorOf(Path("missing/out.xml")),
              "[vkbam] dataset I/O ERROR: could not open XML file for writing:\n  file: " + Path("missing/out.xml") +
                  "\n  reason: No such file or directory");
    // A directory already holds the name, so writing gets as far as moving the written file into
    // place and fails there.
    fs::create_directories(dir_ / "taken.xml");
    EXPECT_EQ(errorOf(Path("taken.xml")), "[vkbam] dataset I/O ERROR: could not move XML file into place:\n  file: " +
                                              Path("taken.xml") + "\n  reason: Is a directory");
    EXPECT_TRUE(fs::is_directory(dir_ / "taken.xml"));
    // Only taken.xml is left in dir_, so the file written before the failed move was removed.
    EXPECT_EQ(std::distance(fs::directory_iterator{dir_}, fs::directory_iterator{}), 1) << "no temporary file is left";

    // A file size limit makes the write itself fail, as a full disk does.
    TestSupport::WriteFile(Path("kept.xml"), "what was there before");
    // Runs in a child process under EXPECT_EXIT, so the file size limit and the ignored signal do
    // not carry over to the rest of the tests.
    const auto writeOverLimit = [&] {
        // With SIGXFSZ ignored, going past the limit makes the write fail with "File too large"
        // instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        // 64 bytes is less than the document the writer produces, so the write itself fails.
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string error = errorOf(Path("kept.xml"));
        const bool named = error ==
                           "[vkbam] dataset I/O ERROR: could not write XML file:\n"
                           "  file: " +
                               Path("kept.xml") + "\n  reason: File too large";
        const bool kept = TestSupport::ReadFile(Path("kept.xml")) == "what was there before";
        // The child reports both checks through its exit code, which is what EXPECT_EXIT tests.
        std::exit(named && kept ? 0 : 1);
    };
    EXPECT_EXIT(writeOverLimit(), ::testing::ExitedWithCode(0), "");
    // Only taken.xml and kept.xml remain, so the child's failed write left no other file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator{dir_}, fs::directory_iterator{}), 2);
}

}  // namespace
}  // namespace Veskor::BAM::test
