/*
 * Checks that writing a dataset to an XML file rewrites its file resources so that, read from the
 * output's folder, they lead to the same files as before. Each test builds files under the
 * fixture's dir_, makes dir_ the working directory through a WorkingDirectory guard, reads a
 * DataSet from a BAM or XML name, writes it with XmlWriter and reads the result back to compare
 * resource ids. Other tests check that DataSetIO::Copy gives an independent tree, and that
 * IsNonFileUri decides which ids count as web-style URIs that are written as they stand.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bam/dataset/DataSet.h"
#include "bam/dataset/ResourceNames.h"
#include "tests/bam/dataset/DataSetTestSupport.h"

namespace Veskor::BAM::test {
namespace {

namespace fs = std::filesystem;

using XmlFileTest = DataSetFileTest;

// Two inputs (a bare BAM and an XML naming it) are crossed with two outputs (two folders deep and
// at the top), so the stored id must climb a different number of levels each time and still reach
// in/movie.bam.
TEST_F(XmlFileTest, WrittenResourcePathsLeadFromTheXmlToTheSameFiles)
{
    fs::create_directories(dir_ / "in");
    fs::create_directories(dir_ / "out/deeper");
    // Both inputs lead to this one BAM, so every combination below must resolve to it.
    WriteSmallBam(Path("in/movie.bam"), "unsorted");
    // The XML names its resource as plain "movie.bam", which is relative to the XML's own folder
    // in/, so reading in/set.xml must resolve it to in/movie.bam and not to a file in dir_.
    TestSupport::WriteFile(Path("in/set.xml"),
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
    // Every relative name below, inputs and outputs alike, is taken from dir_ through this guard.
    const WorkingDirectory cwd{dir_};
    for (const std::string input : {"in/movie.bam", "in/set.xml"}) {
        for (const std::string output : {"out/deeper/result.xml", "top.xml"}) {
            // Labels any failure with the input and output pair being tried.
            SCOPED_TRACE(input + " -> " + output);
            DataSet dataset{input};
            XmlWriter::ToFile(dataset.Root(), output);
            ExpectGoodXml(Path(output));
            std::ostringstream storedAs;
            // Given the output name, the stream writer must make paths relative to that name
            // exactly as ToFile does, so both texts are compared byte for byte.
            XmlWriter::ToStream(dataset.Root(), storedAs, output);
            EXPECT_EQ(storedAs.str(), TestSupport::ReadFile(Path(output)));
            DataSet again{output};
            const auto names = again.BamFilenames();
            ASSERT_EQ(names.size(), 1U);
            // fs::equivalent compares the files themselves, so any spelling of the path that
            // reaches in/movie.bam passes.
            EXPECT_TRUE(fs::equivalent(names[0], dir_ / "in/movie.bam")) << names[0];
            const std::string written = again.Root().ExternalResources().Child<ExternalResource>(0).ResourceId();
            // The stored id must be relative, not an absolute path beginning with '/'.
            EXPECT_EQ(written.front() != '/', true) << written;
        }
    }
}

// ".." steps are taken from the real directory, so a link on the way to the output still
// leads to the file.
TEST_F(XmlFileTest, PathsFromALinkedOutputDirectoryStillLeadToTheFile)
{
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "store/results/run1");
    // out is a link to store/results/run1, so the written file really sits three levels below dir_
    // even though its name is one level deep.
    fs::create_directory_symlink(dir_ / "store/results/run1", dir_ / "out");
    WriteSmallBam(Path("data/movie.bam"), "");
    const WorkingDirectory cwd{dir_};
    DataSet dataset{"data/movie.bam"};
    XmlWriter::ToFile(dataset.Root(), "out/result.xml");
    ExpectGoodXml(Path("out/result.xml"));
    const std::string written =
        DataSet{"out/result.xml"}.Root().ExternalResources().Child<ExternalResource>(0).ResourceId();
    // Three ".." steps are needed because they are taken from run1; counted from the link's name,
    // "../data/movie.bam" would lead from run1 to store/results/data/movie.bam, which does not
    // exist.
    EXPECT_EQ(written, "../../../data/movie.bam");
    // Joining through the link lets the system follow it first, then climb from run1, as a reader
    // of the file would.
    EXPECT_TRUE(fs::equivalent(dir_ / "out" / written, dir_ / "data/movie.bam"));

    // AS_STORED writes the id as held in memory, relative to the working directory at read time,
    // without rewriting it for the output's folder.
    XmlWriter::ToFile(dataset.Root(), "out/stored.xml", ResourcePathMode::AS_STORED);
    ExpectGoodXml(Path("out/stored.xml"));
    EXPECT_EQ(DataSet{"out/stored.xml"}.Root().ExternalResources().Child<ExternalResource>(0).ResourceId(),
              "data/movie.bam");
}

// The copy must keep the dynamic type, the directory it was read from, the read-from-XML flag and
// the prefixed root label, while edits to it leave the input untouched.
TEST_F(XmlFileTest, ACopyIsIndependentAndKeepsDirectoryAndOrigin)
{
    fs::create_directories(dir_ / "in");
    // The document holds NumRecords 3 and no UniqueId, so the checks at the end show whether the
    // edits to the copy leaked back.
    TestSupport::WriteFile(Path("in/set.xml"), "<vkds:SubreadSet xmlns:vkds=\"" + std::string{SchemaBaseUri} +
                                                   "/VeskorDatasets.xsd\" Name=\"n\"><vkds:DataSetMetadata>"
                                                   "<vkds:NumRecords>3</vkds:NumRecords></vkds:DataSetMetadata>"
                                                   "</vkds:SubreadSet>");
    const WorkingDirectory cwd{dir_};
    const DataSet input{"in/set.xml"};
    auto copy = DataSetIO::Copy(input.Root());
    EXPECT_EQ(TypeOf(*copy), typeid(SubreadSet));
    // The directory stays "in", relative as it was given when the input was read.
    EXPECT_EQ(copy->Directory(), "in");
    EXPECT_TRUE(copy->LoadedFromXml());
    EXPECT_EQ(copy->Label(), "vkds:SubreadSet");
    copy->Metadata().NumRecords("99");
    copy->UniqueId("new");
    // NumRecords is the first child of the input's metadata and must still read "3".
    EXPECT_EQ(input.Root().Metadata().Child<internal::DataSetElement>(0).Text(), "3");
    // Attribute returns an empty string for a missing attribute, so "" shows the input never got
    // the copy's UniqueId.
    EXPECT_EQ(input.Root().Attribute("UniqueId"), "");
}

// The way a run describes its outputs: a copy of the input with its resources replaced, its
// reports listed as supplemental resources and its totals set, written beside the outputs.
TEST_F(XmlFileTest, AnOutputDataSetMadeFromACopyOfTheInput)
{
    fs::create_directories(dir_ / "in");
    fs::create_directories(dir_ / "out");
    WriteSmallBam(Path("in/movie.bam"), "");
    std::ifstream fixture{Fixture("prefixed.xml")};
    std::string text{std::istreambuf_iterator<char>{fixture}, {}};
    // Copying the fixture into in/ makes in/ the folder its relative resources are read from.
    TestSupport::WriteFile(Path("in/set.xml"), text);
    const WorkingDirectory cwd{dir_};
    // The new resources are given as absolute paths, which the writer must turn into paths
    // relative to out/.
    const std::string here = fs::current_path().string();

    const DataSet input{"in/set.xml"};
    auto output = DataSetIO::Copy(input.Root());
    // The position of ExternalResources among the root's children is recorded, so the check after
    // the assignment shows that replacing the element keeps its place.
    const auto position = output->IndexOf("ExternalResources");
    ExternalResources fresh;
    ExternalResource segments{"Veskor.ConsensusReadFile.ConsensusReadBamFile", here + "/out/run.bam"};
    segments.FileIndices().Add(FileIndex{"Veskor.Index.VeskorIndex", here + "/out/run.bam.vki"});
    fresh.Add(segments);
    // SupplementalResources is a separate child of the root, so replacing ExternalResources next
    // does not touch this entry.
    output->SupplementalResources().Add(ExternalResource{"Veskor.FileTypes.json", here + "/out/run.summary.json"});
    output->ExternalResources() = fresh;
    output->Metadata().NumRecords("17");
    output->Metadata().TotalLength("4242");
    EXPECT_EQ(output->IndexOf("ExternalResources"), position);
    // After the assignment the label is the unprefixed one of the freshly built element, not the
    // prefixed one read from the fixture.
    EXPECT_EQ(output->ExternalResources().Label(), "ExternalResources");

    XmlWriter::ToFile(*output, "out/run.xml");
    ExpectGoodXml(Path("out/run.xml"));
    const DataSet written{"out/run.xml"};
    EXPECT_EQ(written.Root().Label(), "vkds:SubreadSet");
    // The absolute here/out/run.bam is written as an id relative to out/ and resolved against out/
    // on reading, which gives "out/run.bam".
    EXPECT_EQ(written.BamFilenames(), std::vector<std::string>{"out/run.bam"});
    // SupplementalResources is found at index 3, after the fixture's three children, so adding it
    // appended a new child.
    const auto& supplemental = written.Root().Child<SupplementalResources>(3);
    // The absolute summary path comes back relative to out/, the folder of run.xml.
    EXPECT_EQ(supplemental.Child<ExternalResource>(0).ResourceId(), "run.summary.json");
    // NumRecords("17") changed the existing metadata element at index 1 rather than adding
    // another.
    EXPECT_EQ(written.Root().Child<DataSetMetadata>(2).Child<internal::DataSetElement>(1).Text(), "17");
}

TEST(ResourceNamesTest, OnlyASchemeOfTwoOrMoreCharactersBeforeSlashesMakesANonFileUri)
{
    const std::vector<std::pair<std::string, bool>> cases{
        {"https://example.org/report.html", true},
        {"HTTP://Example.org/A", true},
        {"s3://bucket/run/movie.bam", true},
        {"git+ssh://host/repo.git", true},
        {"a.b-c://host", true},
        {"file:///data/movie.bam", false},
        {"file://movie.bam", false},
        {"movie.bam", false},
        {"C:/data/movie.bam", false},
        {"C://data/movie.bam", false},
        {"run-12:30.bam", false},
        {"urn:uuid:0b7c7a4e-2b1e-4c4f-9d1a-3f5e6a7b8c9d", false},
        {"dir/https://example.org", false},
        {"./https://example.org", false},
        {"1x://host", false},
        {"my scheme://host", false},
        {"://host", false},
        {"", false},
    };
    for (const auto& [name, uri] : cases) EXPECT_EQ(IsNonFileUri(name), uri) << name;
}

// Kept resources that are web addresses stay web addresses; file names, a "file://" URI
// included, name the same file from the output's folder.
TEST_F(XmlFileTest, NonFileUrisAreWrittenAsTheyStandAndFileNamesFromTheOutput)
{
    fs::create_directories(dir_ / "in");
    fs::create_directories(dir_ / "out");
    const WorkingDirectory cwd{dir_};
    const std::string here = fs::current_path().string();
    // stored is the id as it appears in in/set.xml; written is the id expected after writing to
    // out/set.xml.
    struct Case
    {
        std::string stored;
        std::string written;
    };
    const std::vector<Case> cases{
        {"https://example.org/report.html", "https://example.org/report.html"},
        {"HTTP://Example.org/a//b", "HTTP://Example.org/a//b"},
        {"s3://bucket/run/movie.bam", "s3://bucket/run/movie.bam"},
        {"notes.csv", "../in/notes.csv"},
        {"file://" + here + "/in/notes.txt", "../in/notes.txt"},
        {"run-12:30.json", "../in/run-12:30.json"},
        {"C:/data/movie.bam", "../in/C:/data/movie.bam"},
        {"urn:uuid:0b7c7a4e", "../in/urn:uuid:0b7c7a4e"},
    };
    std::string resources;
    // The ids are pasted into the XML unescaped; none of the cases contains a quote or an
    // ampersand.
    for (const auto& c : cases) resources += "<ExternalResource ResourceId=\"" + c.stored + "\"/>";
    TestSupport::WriteFile(Path("in/set.xml"),
                           "<SubreadSet><SupplementalResources>" + resources + "</SupplementalResources></SubreadSet>");

    const DataSet input{"in/set.xml"};
    XmlWriter::ToFile(input.Root(), "out/set.xml");
    const DataSet written{"out/set.xml"};
    const auto& list = written.Root().Child<SupplementalResources>(0);
    // ASSERT rather than EXPECT, so the loop below never asks Child for an index that does not
    // exist.
    ASSERT_EQ(list.NumChildren(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(list.Child<ExternalResource>(i).ResourceId(), cases[i].written) << cases[i].stored;
    }

    // Resolved for a stream, too, when the dataset was not read from XML.
    SubreadSet built;
    // With no file to be relative to, RESOLVE writes ids against this directory, so "notes.csv"
    // becomes here + "/notes.csv", with no in/ in between.
    built.Directory(here);
    for (const auto& c : cases) built.SupplementalResources().Add(ExternalResource{"Veskor.FileTypes.csv", c.stored});
    const std::string text = ToText(built, ResourcePathMode::RESOLVE);
    EXPECT_NE(text.find("ResourceId=\"https://example.org/report.html\""), std::string::npos) << text;
    EXPECT_NE(text.find("ResourceId=\"s3://bucket/run/movie.bam\""), std::string::npos) << text;
    // Non-file URIs keep their form on a stream too, while the plain file name becomes absolute.
    EXPECT_NE(text.find("ResourceId=\"" + here + "/notes.csv\""), std::string::npos) << text;
}

}  // namespace
}  // namespace Veskor::BAM::test
