#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/dataset/DataSetFiles.h"
#include "tests/bam/dataset/DataSetTestSupport.h"

namespace Veskor::BAM::test {
namespace {

class DataSetFilesTest : public DataSetFileTest
{
protected:
    void Write(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path{Path(name)}.parent_path());
        TestSupport::WriteFile(Path(name), text);
    }
};

// A FOFN listing a BAM file, a dataset XML in a subfolder (whose BAM resource has an index and
// which names an adapter set one folder up), itself, and names that cannot be followed: every
// file is listed once, resolved as the reader resolves it, in the order met.
TEST_F(DataSetFilesTest, EveryFileANameLeadsToAtAnyDepth)
{
    Write("lists/in.fofn", "a.bam\n\n./sets/movie.xml\nin.fofn\nmissing.xml\nbroken.xml\npipe.xml\n");
    Write("lists/sets/movie.xml",
          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
          "<SubreadSet xmlns=\"http://veskor.com/VeskorDatasets.xsd\" Version=\"3.0.1\">\n"
          "<ExternalResources xmlns=\"http://veskor.com/VeskorBaseDataModel.xsd\">\n"
          "<ExternalResource MetaType=\"Veskor.SubreadFile.SubreadBamFile\" ResourceId=\"movie.bam\">\n"
          "<FileIndices><FileIndex MetaType=\"Veskor.Index.VeskorIndex\" ResourceId=\"movie.bam.idx\"/>"
          "</FileIndices>\n</ExternalResource>\n"
          "<ExternalResource MetaType=\"Veskor.DataSet.BarcodeSet\" ResourceId=\"../adapters.xml\"/>\n"
          "<ExternalResource MetaType=\"Veskor.FileTypes.csv\" ResourceId=\"x/file://bad.csv\"/>\n"
          "</ExternalResources>\n</SubreadSet>\n");
    Write("lists/adapters.xml",
          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
          "<BarcodeSet xmlns=\"http://veskor.com/VeskorDatasets.xsd\" Version=\"3.0.1\">\n"
          "<ExternalResources xmlns=\"http://veskor.com/VeskorBaseDataModel.xsd\">\n"
          "<ExternalResource MetaType=\"Veskor.BarcodeFile.BarcodeFastaFile\" ResourceId=\"ad.fasta\"/>\n"
          "</ExternalResources>\n</BarcodeSet>\n");
    Write("lists/broken.xml", "<SubreadSet><ExternalResources ResourceId=\"hidden.bam\">");
    // Nobody writes to the pipe: a lister that opened it would wait for ever.
    ASSERT_EQ(::mkfifo(Path("lists/pipe.xml").c_str(), 0644), 0);
    const WorkingDirectory cwd{dir_};

    EXPECT_EQ(DataSetFileNames("lists/in.fofn"),
              (std::vector<std::string>{"lists/in.fofn", "lists/a.bam", "lists/a.bam.vki", "lists/sets/movie.xml",
                                        "lists/sets/movie.bam", "lists/sets/movie.bam.vki", "lists/sets/movie.bam.idx",
                                        "lists/sets/../adapters.xml", "lists/sets/../ad.fasta", "lists/missing.xml",
                                        "lists/broken.xml", "lists/pipe.xml"}));
}

TEST_F(DataSetFilesTest, ANameThatIsNoDatasetFileIsListedAlone)
{
    const WorkingDirectory cwd{dir_};
    EXPECT_EQ(DataSetFileNames("missing.xml"), std::vector<std::string>{"missing.xml"});
    EXPECT_EQ(DataSetFileNames("reads.fasta"), std::vector<std::string>{"reads.fasta"});
    EXPECT_EQ(DataSetFileNames("reads.sam"), std::vector<std::string>{"reads.sam"});
    EXPECT_EQ(DataSetFileNames("/abs/Movie.BAM"), (std::vector<std::string>{"/abs/Movie.BAM", "/abs/Movie.BAM.vki"}));
}

// The lister reads FOFN lines as the dataset reader does: a list saved on Windows leads to the
// same files (a CR kept in a name would hide them from the run's same-file checks), and the names
// of a list with a blank line, which the reader refuses, are still listed for those checks.
TEST_F(DataSetFilesTest, FofnLinesAreReadAsTheDatasetReaderReadsThem)
{
    Write("win.fofn", "a.bam\r\nmovie.xml\r\n");
    Write("blank.fofn", "a.bam\n\nb.bam\n");
    const WorkingDirectory cwd{dir_};
    EXPECT_EQ(DataSetFileNames("win.fofn"),
              (std::vector<std::string>{"win.fofn", "./a.bam", "./a.bam.vki", "./movie.xml"}));
    EXPECT_EQ(DataSetFileNames("blank.fofn"),
              (std::vector<std::string>{"blank.fofn", "./a.bam", "./a.bam.vki", "./b.bam", "./b.bam.vki"}));
}

}  // namespace
}  // namespace Veskor::BAM::test
