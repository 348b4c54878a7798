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

using XmlFileTest = TempDirTest;

TEST_F(XmlFileTest, WrittenResourcePathsLeadFromTheXmlToTheSameFiles)
{
    fs::create_directories(dir_ / "in");
    fs::create_directories(dir_ / "out/deeper");
    WriteSmallBam(Path("in/movie.bam"), "unsorted");
    WriteText(Path("in/set.xml"),
              "<?xml version=\"1.0\"?>\n<SubreadSet xmlns=\"http://veskor.com/VeskorDatasets.xsd\" "
              "CreatedAt=\"2024-03-05T07:08:09Z\" MetaType=\"Veskor.DataSet.SubreadSet\" "
              "TimeStampedName=\"veskor_dataset_subreadset-240305_070809\" "
              "UniqueId=\"0b7c7a4e-2b1e-4c4f-9d1a-3f5e6a7b8c9d\" Version=\"3.0.1\">"
              "<ExternalResources xmlns=\"http://veskor.com/VeskorBaseDataModel.xsd\">"
              "<ExternalResource CreatedAt=\"2024-03-05T07:08:09Z\" "
              "MetaType=\"Veskor.SubreadFile.SubreadBamFile\" ResourceId=\"movie.bam\" "
              "TimeStampedName=\"veskor_subreadfile_subreadbamfile-240305_070809\" "
              "UniqueId=\"1b7c7a4e-2b1e-4c4f-9d1a-3f5e6a7b8c9d\" Version=\"3.0.1\"/>"
              "</ExternalResources></SubreadSet>\n");
    const WorkingDirectory cwd{dir_};
    for (const std::string input : {"in/movie.bam", "in/set.xml"}) {
        for (const std::string output : {"out/deeper/result.xml", "top.xml"}) {
            SCOPED_TRACE(input + " -> " + output);
            DataSet dataset{input};
            XmlWriter::ToFile(dataset.Root(), output);
            ExpectGoodXml(Path(output));
            DataSet again{output};
            const auto names = again.BamFilenames();
            ASSERT_EQ(names.size(), 1U);
            EXPECT_TRUE(fs::equivalent(names[0], dir_ / "in/movie.bam")) << names[0];
            const std::string written =
                again.Root().ExternalResources().Child<ExternalResource>(0).ResourceId();
            EXPECT_EQ(written.front() != '/', true) << written;
        }
    }
}

}  // namespace
}  // namespace Veskor::BAM::test
