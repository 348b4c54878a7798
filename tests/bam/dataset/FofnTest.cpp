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
    void SetUp() override
    {
        DataSetFileTest::SetUp();
        cwd_ = fs::canonical(dir_).string();
    }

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

TEST_F(FofnTest, AFofnThatListsItselfIsAnErrorNamingIt)
{
    Lines("loop/self.fofn", "self.fofn\n");
    Lines("loop/a.fofn", "b.fofn\n");
    Lines("loop/b.fofn", "../loop/./a.fofn\n");
    const WorkingDirectory cwd{dir_};
    EXPECT_EQ(ErrorOf("loop/self.fofn"), "[vkbam] dataset I/O ERROR: FOFN lists itself:\n  file: loop/self.fofn");
    EXPECT_EQ(ErrorOf("loop/a.fofn"), "[vkbam] dataset I/O ERROR: FOFN lists itself:\n  file: loop/../loop/./a.fofn");
}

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

TEST_F(FofnTest, LinesAreTakenAsTheyStand)
{
    Bam("a.bam");
    Lines("empty.fofn", "");
    Lines("gap.fofn", "a.bam\n\na.bam\n");
    Lines("crlf.fofn", "a.bam\r\n");
    Lines("twice.fofn", "a.bam\na.bam");
    const WorkingDirectory cwd{dir_};
    EXPECT_EQ(ErrorOf("empty.fofn"), "[vkbam] dataset I/O ERROR: empty input URI list");
    EXPECT_EQ(ErrorOf("gap.fofn"), "[vkbam] dataset I/O ERROR: unsupported extension:\n  file: ");
    EXPECT_EQ(ErrorOf("crlf.fofn"), "[vkbam] dataset I/O ERROR: unsupported extension:\n  file: ./a.bam\r");

    DataSet twice{"twice.fofn"};
    EXPECT_EQ(twice.BamFilenames(), std::vector<std::string>{cwd_ + "/a.bam"});
    EXPECT_EQ(twice.Root().Child<SubDataSets>(3).NumChildren(), 1U);
}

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
