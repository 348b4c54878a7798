// The dataset XML that tarno split writes for an input dataset XML: valid against the project's
// schema whatever identity the input lacked, with the input's web addresses kept and its
// supplemental files listed once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/Simulation.h"
#include "tests/support/TempDir.h"

namespace Veskor::Deconcat {
namespace {

namespace fs = std::filesystem;

// The RELAX NG schema that each written dataset XML is checked against with xmllint.
const std::string kDataSetSchema = std::string{SPLITFLOW_DIR} + "/../../../bam/dataset/DataSetXml.rng";

// One consensus reads resource, naming the reads.bam that SplitXml copies beside the input XML.
const std::string kReadsResource =
    "<ExternalResources xmlns=\"http://veskor.com/VeskorBaseDataModel.xsd\"><ExternalResource "
    "MetaType=\"Veskor.ConsensusReadFile.ConsensusReadBamFile\" ResourceId=\"reads.bam\"/></ExternalResources>";

// The ResourceId values of a written document, in document order.
std::vector<std::string> WrittenResourceIds(const std::string& text)
{
    std::vector<std::string> ids;
    const std::string key = "ResourceId=\"";
    // Plain text scan: each search starts one past the last match and takes the text up to the
    // next quote. Main and supplemental resources are collected alike, and with no closing quote
    // the rest of the text is taken.
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const auto begin = at + key.size();
        ids.push_back(text.substr(begin, text.find('"', begin) - begin));
    }
    return ids;
}

class SplitDataSetXmlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The simulated reads are made once per suite and shared by every test, then freed in
        // TearDownTestSuite.
        reads_ = std::make_unique<TestSupport::SimulatedReads>(
            "--seed 4 --reads 6 --adapters 4 --insert-min-len 100 --insert-max-len 200");
    }
    static void TearDownTestSuite() { reads_.reset(); }

    // Splits in/set.xml, holding `text` beside a copy of the reads, into out/run.xml; the text of
    // the written XML.
    std::string SplitXml(const std::string& text)
    {
        fs::create_directories(dir_.Path() / "in");
        fs::create_directories(dir_.Path() / "out");
        // Overwriting lets one test call SplitXml repeatedly in the same temporary folder, as the
        // loop over roots does.
        fs::copy_file(reads_->Bam(), dir_.Path() / "in/reads.bam", fs::copy_options::overwrite_existing);
        TestSupport::WriteFile(dir_.File("in/set.xml"), text);
        // tarno split takes the input XML, the simulated adapters FASTA and the output XML path.
        const auto run = TestSupport::RunCommand({TestSupport::BinPath("tarno"), "split", dir_.File("in/set.xml"),
                                                  reads_->AdaptersFasta(), dir_.File("out/run.xml")});
        // EXPECT rather than ASSERT, so the output is still read and returned when the run fails.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return TestSupport::ReadFile(dir_.File("out/run.xml"));
    }

    static std::unique_ptr<TestSupport::SimulatedReads> reads_;
    TestSupport::TempDir dir_;
};

std::unique_ptr<TestSupport::SimulatedReads> SplitDataSetXmlTest::reads_;

TEST_F(SplitDataSetXmlTest, TheOutputValidatesWhateverIdentityTheInputLacks)
{
    const std::string uuid = "8a1c2b3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    struct Root
    {
        std::string name;
        std::string open;
        std::string close;
    };
    const std::vector<Root> roots{
        {"no attributes", "<ConsensusReadSet xmlns=\"http://veskor.com/VeskorDatasets.xsd\">", "</ConsensusReadSet>"},
        {"no CreatedAt or TimeStampedName",
         "<ConsensusReadSet xmlns=\"http://veskor.com/VeskorDatasets.xsd\" "
         "MetaType=\"Veskor.DataSet.ConsensusReadSet\" Name=\"my reads\" UniqueId=\"" +
             uuid + "\" Version=\"3.0.1\">",
         "</ConsensusReadSet>"},
        {"no MetaType or Version",
         "<SubreadSet xmlns=\"http://veskor.com/VeskorDatasets.xsd\" CreatedAt=\"2024-03-05T07:08:09Z\" "
         "TimeStampedName=\"veskor_dataset_subreadset-240305_070809\">",
         "</SubreadSet>"},
        {"ill-formed values",
         "<SubreadSet xmlns=\"http://veskor.com/VeskorDatasets.xsd\" CreatedAt=\"2024-03-05\" "
         "MetaType=\"SubreadSet\" TimeStampedName=\"x\" UniqueId=\"1\" Version=\"3.0\">",
         "</SubreadSet>"},
        {"generic, prefixed", "<vkds:DataSet xmlns:vkds=\"http://veskor.com/VeskorDatasets.xsd\">", "</vkds:DataSet>"},
    };
    for (const auto& root : roots) {
        SCOPED_TRACE(root.name);
        // A supplemental file without identity of its own is kept too.
        SplitXml("<?xml version=\"1.0\"?>\n" + root.open + kReadsResource +
                 "<SupplementalResources xmlns=\"http://veskor.com/VeskorBaseDataModel.xsd\">"
                 "<ExternalResource ResourceId=\"notes.csv\"/></SupplementalResources>" +
                 root.close);
        // xmllint exits nonzero when the document breaks the schema; the failure then shows its
        // errors and the document.
        const auto valid =
            TestSupport::RunCommand({"xmllint", "--noout", "--relaxng", kDataSetSchema, dir_.File("out/run.xml")});
        EXPECT_EQ(valid.exitCode, 0) << valid.err << TestSupport::ReadFile(dir_.File("out/run.xml"));
    }
}

// The input lists, under a name relative to itself, the summary the run writes, and a report on
// the web.
TEST_F(SplitDataSetXmlTest, KeptResourcesNameTheirFilesOnceAndWebAddressesAsTheyStand)
{
    const std::string text =
        SplitXml("<ConsensusReadSet xmlns=\"http://veskor.com/VeskorDatasets.xsd\">" + kReadsResource +
                 "<SupplementalResources xmlns=\"http://veskor.com/VeskorBaseDataModel.xsd\">"
                 "<ExternalResource ResourceId=\"https://example.org/report.html\"/>"
                 "<ExternalResource ResourceId=\"../out/./run.summary.json\"/>"
                 "<ExternalResource ResourceId=\"notes.csv\"/></SupplementalResources></ConsensusReadSet>");
    // Main BAM and index come first, then the supplemental files in input order. The web address
    // is unchanged, and ../out/./run.summary.json, which names the run's own summary, becomes
    // run.summary.json and appears once. notes.csv is renamed relative to the output folder. The
    // non-passing BAM, its index and the two CSV files come last.
    EXPECT_EQ(WrittenResourceIds(text),
              (std::vector<std::string>{"run.bam", "run.bam.vki", "https://example.org/report.html", "run.summary.json",
                                        "../in/notes.csv", "run.non_passing.bam", "run.non_passing.bam.vki",
                                        "run.ligations.csv", "run.summary.csv"}))
        << text;
}

}  // namespace
}  // namespace Veskor::Deconcat
