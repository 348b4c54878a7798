/*
 * A DataSet built from one file name takes its kind and contents from the name and, for BAM and
 * XML, from the file: a BAM's sort order picks AlignmentSet or SubreadSet, a FASTA name gives a
 * ReferenceSet without reading it, and an XML's relative resource names are joined to the XML's
 * folder. Every test runs in the fixture's temporary folder, and failures are checked by their
 * full message text.
 */
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/dataset/DataSet.h"
#include "tests/bam/dataset/DataSetTestSupport.h"

namespace Veskor::BAM::test {
namespace {

namespace fs = std::filesystem;

class DataSetFromNameTest : public DataSetFileTest
{
protected:
    // dir_ as the working directory, with a canonical spelling for expected paths.
    std::string Cwd() const { return fs::canonical(dir_).string(); }
};

// Only the coordinate sort order makes an AlignmentSet; unsorted, queryname and a header with no
// SO tag all give a SubreadSet, and the extension matches in any case. The resource keeps the name
// as given, while BamFilenames and BamFiles join it to the canonical working directory, so
// "sorted.bam" is reported as Cwd() + "/sorted.bam".
TEST_F(DataSetFromNameTest, BamSortOrderChoosesKindAndListsTheFileAsGiven)
{
    struct Case
    {
        std::string file;
        std::string sortOrder;
        std::string label;
        std::string metaType;
    };
    const std::vector<Case> cases{
        {"sorted.bam", "coordinate", "AlignmentSet", "Veskor.DataSet.AlignmentSet"},
        {"unsorted.bam", "unsorted", "SubreadSet", "Veskor.DataSet.SubreadSet"},
        {"byname.BAM", "queryname", "SubreadSet", "Veskor.DataSet.SubreadSet"},
        {"none.Bam", "", "SubreadSet", "Veskor.DataSet.SubreadSet"},
    };
    const WorkingDirectory cwd{dir_};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // WriteSmallBam swaps the header's SO:unknown tag for the given order, or drops the tag
        // when the order is empty, which is the no-tag case.
        WriteSmallBam(Path(c.file), c.sortOrder);
        DataSet dataset{c.file};
        const DataSetBase& root = dataset.Root();
        EXPECT_EQ(root.Label(), c.label);
        EXPECT_FALSE(root.IsVerbatim());
        EXPECT_EQ(root.MetaType(), c.metaType);
        EXPECT_EQ(root.Directory(), Cwd());
        EXPECT_FALSE(root.LoadedFromXml());
        ASSERT_EQ(root.NumChildren(), 1U);
        const auto& resources = root.Child<ExternalResources>(0);
        ASSERT_EQ(resources.NumChildren(), 1U);
        const auto& resource = resources.Child<ExternalResource>(0);
        EXPECT_EQ(resource.ResourceId(), c.file);
        EXPECT_EQ(resource.MetaType(), "Veskor.SubreadFile.SubreadBamFile");
        EXPECT_EQ(dataset.BamFilenames(), std::vector<std::string>{Cwd() + "/" + c.file});
        const auto files = dataset.BamFiles();
        ASSERT_EQ(files.size(), 1U);
        EXPECT_EQ(files[0].Filename(), Cwd() + "/" + c.file);
    }
}

// None of these files exists: the extension alone, in any case, picks a ReferenceSet with one
// reference FASTA resource, which BamFilenames skips and ResourceFilenames("FASTA") finds joined
// to the working directory, even for the name "sub/a.Fa".
TEST_F(DataSetFromNameTest, FastaNamesGiveAReferenceSetWithoutOpeningTheFile)
{
    const WorkingDirectory cwd{dir_};
    for (const std::string name : {"missing.fasta", "adapters.FSA", "sub/a.Fa"}) {
        SCOPED_TRACE(name);
        DataSet dataset{name};
        EXPECT_EQ(dataset.Root().Label(), "ReferenceSet");
        EXPECT_EQ(dataset.Root().MetaType(), "Veskor.DataSet.ReferenceSet");
        const auto& resource = dataset.Root().ExternalResources().Child<ExternalResource>(0);
        EXPECT_EQ(resource.MetaType(), "Veskor.ReferenceFile.ReferenceFastaFile");
        EXPECT_EQ(resource.ResourceId(), name);
        EXPECT_TRUE(dataset.BamFilenames().empty());
        EXPECT_EQ(dataset.ResourceFilenames("FASTA"), std::vector<std::string>{Cwd() + "/" + name});
    }
}

// The same text is read from sub/ and from the working directory, so relative names take the XML's
// folder as it was written, "sub" or ".", with a leading "./" dropped, while absolute names stay
// as they are.
TEST_F(DataSetFromNameTest, XmlResourcesResolveAgainstTheXmlsDirectory)
{
    const std::string document =
        "<SubreadSet><ExternalResources>"
        "<ExternalResource MetaType=\"Veskor.SubreadFile.SubreadBamFile\" ResourceId=\"movie.bam\">"
        "<FileIndices><FileIndex MetaType=\"Veskor.Index.VeskorIndex\" "
        "ResourceId=\"movie.bam.vki\"/>"
        "</FileIndices></ExternalResource>"
        "<ExternalResource MetaType=\"Veskor.ConsensusReadFile.ConsensusReadBamFile\" "
        "ResourceId=\"/abs/ccs.bam\"/>"
        "<ExternalResource MetaType=\"anything with BaM in it\" ResourceId=\"./odd.bam\"/>"
        "<ExternalResource MetaType=\"Veskor.Index.VeskorIndex\" ResourceId=\"movie.bam.vki\"/>"
        "<ExternalResource ResourceId=\"no-meta-type.bam\"/>"
        "</ExternalResources>"
        "<SupplementalResources><ExternalResource MetaType=\"Veskor.SubreadFile.SubreadBamFile\" "
        "ResourceId=\"supplemental.bam\"/></SupplementalResources>"
        "<DataSets><SubreadSet><ExternalResources><ExternalResource "
        "MetaType=\"Veskor.SubreadFile.SubreadBamFile\" ResourceId=\"nested.bam\"/>"
        "</ExternalResources></SubreadSet></DataSets></SubreadSet>";
    fs::create_directories(dir_ / "sub");
    TestSupport::WriteFile(Path("sub/set.xml"), document);
    TestSupport::WriteFile(Path("set.XML"), document);
    const WorkingDirectory cwd{dir_};

    DataSet nested{"sub/set.xml"};
    EXPECT_TRUE(nested.Root().LoadedFromXml());
    EXPECT_EQ(nested.Root().Directory(), "sub");
    // Three entries count as BAMs: two by their MetaTypes and one whose MetaType merely holds
    // "BaM" in another case. The index listed on its own, the entry without a MetaType, and the
    // supplemental and nested BAMs are not reported.
    EXPECT_EQ(nested.BamFilenames(), (std::vector<std::string>{"sub/movie.bam", "/abs/ccs.bam", "sub/odd.bam"}));
    DataSet here{"set.XML"};
    EXPECT_EQ(here.BamFilenames(), (std::vector<std::string>{"./movie.bam", "/abs/ccs.bam", "./odd.bam"}));
    EXPECT_EQ(DataSet{Path("sub/set.xml")}.BamFilenames().front(), Path("sub/movie.bam"));

    // A dataset made in code with no children lists no BAMs, and listing them adds no
    // ExternalResources element.
    DataSet bare{std::make_unique<SubreadSet>()};
    EXPECT_TRUE(bare.BamFilenames().empty());
    EXPECT_TRUE(bare.BamFiles().empty());
    EXPECT_EQ(bare.Root().NumChildren(), 0U) << "listing changes nothing";

    TestSupport::WriteFile(Path("odd.xml"),
                           "<SubreadSet><ExternalResources><FileIndex/></ExternalResources></SubreadSet>");
    // An ExternalResources child that is not an ExternalResource makes the listing throw
    // std::bad_cast instead of being skipped.
    EXPECT_THROW(DataSet{"odd.xml"}.BamFilenames(), std::bad_cast);
}

// A trailing space, .sam, .fasta.gz, an empty name and a name without extension are all
// unsupported, and the message shows the name as given. Missing XML and FOFN files add the
// system's reason, folders with dataset extensions are refused as folders, and a missing or
// non-BAM .bam only has to throw some std::runtime_error.
TEST_F(DataSetFromNameTest, UnsupportedNamesAndUnreadableFilesFailWithTheirMessages)
{
    const WorkingDirectory cwd{dir_};
    for (const std::string name : {"movie.bam ", "movie.sam", "adapters.fasta.gz", "", "noext"}) {
        SCOPED_TRACE(name);
        TestSupport::ExpectError([&name] { DataSet dataset{name}; },
                                 "[vkbam] dataset I/O ERROR: unsupported extension:\n  file: " + name);
    }
    const std::vector<std::pair<std::string, std::string>> unreadable{
        {"missing.xml", "could not open XML file for reading"},
        {"missing.fofn", "could not open FOFN for reading"},
    };
    for (const auto& [name, message] : unreadable) {
        TestSupport::ExpectError<DataSetFileException>(
            [&name = name] { DataSet dataset{name}; },
            "[vkbam] dataset I/O ERROR: " + message + ":\n  file: " + name + "\n  reason: No such file or directory");
    }
    fs::create_directories(dir_ / "folder.xml");
    fs::create_directories(dir_ / "folder.fofn");
    for (const std::string name : {"folder.xml", "folder.fofn"}) {
        TestSupport::ExpectError(
            [&name] { DataSet dataset{name}; },
            "[vkcore] input file ERROR: input is not a regular file but a folder:\n  file: " + name);
    }
    EXPECT_THROW(DataSet{"missing.bam"}, std::runtime_error);
    TestSupport::WriteFile(Path("fake.bam"), "not a BAM file");
    EXPECT_THROW(DataSet{"fake.bam"}, std::runtime_error);
}

}  // namespace
}  // namespace Veskor::BAM::test
