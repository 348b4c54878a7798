/*
 * A FOFN lists one name per line; a DataSet made from it reads every entry and merges the results
 * into one dataset, and these tests check how entries resolve, merge and fail. The fixture writes
 * small BAMs and list files under its temporary folder, making parent folders first, and keeps the
 * folder's canonical path for spelling expected names. ErrorOf returns the message of the
 * std::exception thrown while building a DataSet from a name.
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

class FofnTest : public DataSetFileTest
{
protected:
    // BamFilenames reports names under the canonical working directory, so expected names are
    // built from this string rather than from dir_.
    void SetUp() override
    {
        DataSetFileTest::SetUp();
        cwd_ = fs::canonical(dir_).string();
    }

    // Returns the full path, which a list can then name as an absolute entry.
    std::string Bam(const std::string& name, const std::string& sortOrder = "unsorted")
    {
        fs::create_directories(fs::path{Path(name)}.parent_path());
        WriteSmallBam(Path(name), sortOrder);
        return Path(name);
    }

    void Lines(const std::string& name, const std::string& text)
    {
        fs::create_directories(fs::path{Path(name)}.parent_path());
        TestSupport::WriteFile(Path(name), text);
    }

    std::string cwd_;
};

std::string ErrorOf(const std::string& name)
{
    return TestSupport::ErrorMessageOf<std::exception>([&name] { DataSet dataset{name}; });
}

// Entries in lists/in.fofn are joined to lists/ and the absolute one is kept, in list order. The
// merged root has ExternalResources, DataSetMetadata, empty Filters and DataSets; DataSets holds
// two plain DataSetBase copies for the files merged after the first, so the first copy names
// b.bam, spelled lists/b.bam from the working directory though the list said ./b.bam.
TEST_F(FofnTest, EntriesResolveAgainstTheFofnDirectoryAndMergeInOrder)
{
    Bam("lists/a.bam");
    Bam("lists/b.bam");
    const std::string absolute = Bam("elsewhere/c.bam");
    Lines("lists/in.fofn", "a.bam\n./b.bam\n" + absolute + "\n");
    const WorkingDirectory cwd{dir_};

    DataSet dataset{"lists/in.fofn"};
    const DataSetBase& root = dataset.Root();
    EXPECT_EQ(root.Label(), "SubreadSet");
    EXPECT_EQ(root.Directory(), cwd_);
    EXPECT_FALSE(root.LoadedFromXml());
    EXPECT_EQ(dataset.BamFilenames(), (std::vector<std::string>{cwd_ + "/lists/a.bam", cwd_ + "/lists/b.bam",
                                                                fs::canonical(absolute).string()}));
    ASSERT_EQ(root.NumChildren(), 4U);
    EXPECT_EQ(root.Children()[0]->Label(), "ExternalResources");
    EXPECT_EQ(root.Children()[1]->Label(), "DataSetMetadata");
    EXPECT_EQ(root.Children()[2]->Label(), "Filters");
    EXPECT_EQ(root.Children()[2]->NumChildren(), 0U);
    const auto& subsets = root.Child<SubDataSets>(3);
    ASSERT_EQ(subsets.NumChildren(), 2U);
    EXPECT_EQ(TypeOf(*subsets.Children()[0]), typeid(DataSetBase));
    EXPECT_EQ(subsets.Children()[0]->Label(), "SubreadSet");
    const auto& copy = subsets.Child<DataSetBase>(0);
    EXPECT_EQ(copy.Child<ExternalResources>(0).Child<ExternalResource>(0).ResourceId(), "lists/b.bam");
}

// From run/, the top list reaches another list and an XML through ../, and each resolves its names
// from its own folder. Returned names may keep .. parts, so they are compared with fs::equivalent,
// which compares the files themselves.
TEST_F(FofnTest, NestedFofnsInOtherDirectoriesAndXmlsResolveFromTheirOwnDirectories)
{
    Bam("deep/inner/x.bam");
    Bam("other/movie.bam");
    Lines("deep/inner/inner.fofn", "x.bam\n");
    Lines("other/set.xml",
          "<?xml version=\"1.0\"?>\n<SubreadSet><ExternalResources><ExternalResource "
          "MetaType=\"Veskor.SubreadFile.SubreadBamFile\" ResourceId=\"movie.bam\"/>"
          "</ExternalResources></SubreadSet>\n");
    Lines("top/top.fofn", "../deep/inner/inner.fofn\n../other/set.xml");
    fs::create_directories(dir_ / "run");
    const WorkingDirectory cwd{dir_ / "run"};

    DataSet dataset{"../top/top.fofn"};
    const auto names = dataset.BamFilenames();
    ASSERT_EQ(names.size(), 2U);
    EXPECT_TRUE(fs::equivalent(names[0], dir_ / "deep/inner/x.bam")) << names[0];
    EXPECT_TRUE(fs::equivalent(names[1], dir_ / "other/movie.bam")) << names[1];
    EXPECT_EQ(dataset.BamFiles().size(), 2U);
}

// Names of a listed XML are renamed from the working directory; web addresses are not file names.
TEST_F(FofnTest, WebAddressesOfAListedXmlAreKeptAsTheyStand)
{
    Bam("in/movie.bam");
    Bam("b.bam");
    Lines("in/set.xml",
          "<SubreadSet><ExternalResources><ExternalResource MetaType=\"Veskor.SubreadFile.SubreadBamFile\" "
          "ResourceId=\"movie.bam\"/></ExternalResources><SupplementalResources>"
          "<ExternalResource ResourceId=\"https://example.org/report.html\"/>"
          "<ExternalResource ResourceId=\"notes.csv\"/></SupplementalResources></SubreadSet>");
    Lines("list.fofn", "in/set.xml\nb.bam\n");
    const WorkingDirectory cwd{dir_};
    DataSet dataset{"list.fofn"};
    const auto& supplemental = dataset.Root().SupplementalResources();
    ASSERT_EQ(supplemental.NumChildren(), 2U);
    EXPECT_EQ(supplemental.Child<ExternalResource>(0).ResourceId(), "https://example.org/report.html");
    // The relative name becomes ./in/notes.csv, taken from the working directory; the web address
    // is left as it stands.
    EXPECT_EQ(supplemental.Child<ExternalResource>(1).ResourceId(), "./in/notes.csv");
}

// A list that reaches itself, directly or through b.fofn, is refused; the message names the file
// by the spelling met at the loop, loop/../loop/./a.fofn, so the loop is found from the file and
// not from the text of its name.
TEST_F(FofnTest, AFofnThatListsItselfIsAnErrorNamingIt)
{
    Lines("loop/self.fofn", "self.fofn\n");
    Lines("loop/a.fofn", "b.fofn\n");
    Lines("loop/b.fofn", "../loop/./a.fofn\n");
    const WorkingDirectory cwd{dir_};
    EXPECT_EQ(ErrorOf("loop/self.fofn"), "[vkbam] dataset I/O ERROR: FOFN lists itself:\n  file: loop/self.fofn");
    EXPECT_EQ(ErrorOf("loop/a.fofn"), "[vkbam] dataset I/O ERROR: FOFN lists itself:\n  file: loop/../loop/./a.fofn");
}

// Each chainN.fofn lists chain(N-1), ending at a.bam. Two hundred levels are followed; from
// chain300 the error names the list 256 steps down, ./chain44.fofn, since 300 - 256 = 44.
TEST_F(FofnTest, AChainOfFofnsDeeperThanTheLimitIsRefused)
{
    Bam("a.bam");
    Lines("chain0.fofn", "a.bam\n");
    for (int i = 1; i <= 300; ++i) {
        Lines("chain" + std::to_string(i) + ".fofn", "chain" + std::to_string(i - 1) + ".fofn\n");
    }
    const WorkingDirectory cwd{dir_};
    EXPECT_EQ(DataSet{"chain200.fofn"}.BamFilenames(), std::vector<std::string>{cwd_ + "/a.bam"});
    EXPECT_EQ(ErrorOf("chain300.fofn"),
              "[vkbam] dataset I/O ERROR: FOFNs nest deeper than 256 levels:\n  file: ./chain44.fofn");
}

// A line is a name as it stands, spaces included, apart from the CR of a Windows line end; a
// line without a name is an error that says where it is.
TEST_F(FofnTest, LinesAreNamesAsTheyStandApartFromAWindowsLineEnd)
{
    Bam("a.bam");
    fs::create_directories(dir_ / "sub");
    const WorkingDirectory cwd{dir_};
    // Lines count from 1; an empty line, a bare CR line or one of only spaces and tabs is an
    // error, and an empty file is an empty list. One CR before the line end is dropped, so
    // "a.bam\r\r\n" leaves a name ending in CR, and a leading space stays, so " a.bam" cannot be
    // opened.
    const std::vector<std::pair<std::string, std::string>> names{
        {"a.bam\r\n", ""},
        {"a.bam\r\na.bam\r", ""},
        {"a.bam\na.bam", ""},
        {"a.bam\n./a.bam\nsub/../a.bam\n" + cwd_ + "/a.bam\n", ""},
        {"", "[vkbam] dataset I/O ERROR: empty input URI list"},
        {"a.bam\n\na.bam\n", "[vkbam] dataset I/O ERROR: FOFN line 2 is blank:\n  file: list.fofn"},
        {"a.bam\n\n", "[vkbam] dataset I/O ERROR: FOFN line 2 is blank:\n  file: list.fofn"},
        {"\r\na.bam\r\n", "[vkbam] dataset I/O ERROR: FOFN line 1 is blank:\n  file: list.fofn"},
        {"a.bam\na.bam\n \t\n", "[vkbam] dataset I/O ERROR: FOFN line 3 is blank:\n  file: list.fofn"},
        // The stray CR shows in the message, escaped.
        {"a.bam\r\r\n", "[vkbam] dataset I/O ERROR: unsupported extension:\n  file: ./a.bam\\r"},
        {" a.bam\n", "[vkbam] BAM file ERROR: could not open:\n  file: ./ a.bam"},
    };
    // Error cases compare only a prefix of the message; every other case names a.bam once or under
    // several spellings and must report it once.
    for (const auto& [text, error] : names) {
        SCOPED_TRACE(text);
        TestSupport::WriteFile(Path("list.fofn"), text);
        if (!error.empty()) {
            EXPECT_EQ(ErrorOf("list.fofn").substr(0, error.size()), error);
            continue;
        }
        DataSet dataset{"list.fofn"};
        EXPECT_EQ(dataset.BamFilenames(), std::vector<std::string>{cwd_ + "/a.bam"}) << "one resource per file";
    }
}

// A coordinate-sorted BAM gives an AlignmentSet and an unsorted one a SubreadSet, so one list
// cannot merge them.
TEST_F(FofnTest, DifferentKindsDoNotMerge)
{
    Bam("sorted.bam", "coordinate");
    Bam("unsorted.bam");
    Lines("mixed.fofn", "sorted.bam\nunsorted.bam\n");
    const WorkingDirectory cwd{dir_};
    EXPECT_EQ(ErrorOf("mixed.fofn"), "[vkbam] dataset ERROR: cannot merge different dataset types");
}

}  // namespace
}  // namespace Veskor::BAM::test
