/*
 * Unit tests for how split names its output files and renders its reports. SplitOutputNames
 * derives every output path from the single output name given on the command line, and an exact
 * ".xml" ending adds the dataset XML to the list. The Statistics helper sums two per-chunk
 * SplitStatistics with operator+=, and SummaryCsv, LigationsCsv and SummaryJson then turn the
 * totals into text. WriteReportFile must throw a runtime_error that names the file and the
 * system's reason.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/tools/payload/CompanionName.h"
#include "src/tools/split/SplitOutputNames.h"
#include "src/tools/split/SplitReports.h"

namespace Veskor::Deconcat {
namespace {

// The companion split writes is the one undo looks for beside the segment reads.
TEST(SplitOutputNamesTest, ExtensionOfTheLastComponentIsReplacedAndUndoFindsTheCompanion)
{
    // Only the extension of the last path component is replaced: "run.d/out" and "out" have none,
    // so the suffix is appended. ".hidden" and ".." are kept whole, and "a.b.c" loses only ".c".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"out.bam", "out.non_passing.bam"},
        {"run/out.consensusreadset.xml", "run/out.consensusreadset.non_passing.bam"},
        {"out", "out.non_passing.bam"},
        {"run.d/out", "run.d/out.non_passing.bam"},
        {".hidden", ".hidden.non_passing.bam"},
        {"run/..", "run/...non_passing.bam"},
        {"a.b.c", "a.b.non_passing.bam"},
    };
    for (const auto& [name, expected] : cases) {
        const SplitOutputNames names{name};
        EXPECT_EQ(names.nonPassingBam, expected) << name;
        // NonPassingName must agree with the name split writes, or undo would not find the
        // companion file beside the segment reads.
        EXPECT_EQ(NonPassingName(names.segmentBam), expected) << name;
    }
}

TEST(SplitOutputNamesTest, OnlyAnExactXmlEndingWritesADataset)
{
    const SplitOutputNames xml{"run/out.xml"};
    EXPECT_TRUE(xml.writesXml);
    EXPECT_EQ(xml.All(),
              (std::vector<std::string>{"run/out.bam", "run/out.bam.vki", "run/out.non_passing.bam",
                                        "run/out.non_passing.bam.vki", "run/out.summary.json", "run/out.summary.csv",
                                        "run/out.ligations.csv", "run/out.read_lengths.csv", "run/out.xml"}));
    // The check is case-sensitive: ".XML" still has its extension replaced, but the list then
    // holds 8 files, without the XML.
    const SplitOutputNames upper{"out.XML"};
    EXPECT_FALSE(upper.writesXml);
    EXPECT_EQ(upper.segmentBam, "out.bam");
    EXPECT_EQ(upper.All().size(), 8U);
    // A name that is only ".xml" still counts as an XML ending.
    EXPECT_TRUE(SplitOutputNames{".xml"}.writesXml);
}

// Fields are spread over both chunks so that each one must survive the summation. For example, 3
// reads become 1 in chunk 0 and 2 in chunk 1.
SplitStatistics Statistics(int32_t reads, int32_t segments, int32_t fullArrays, int64_t lengthSum, int64_t arraySizeSum,
                           int32_t adapters)
{
    // Split over two chunks, as two tasks would have counted them, summed as the writer does.
    std::vector<SplitStatistics> chunks(2);
    chunks[0].reads = reads / 2;
    chunks[1].reads = reads - reads / 2;
    chunks[0].segments = segments;
    chunks[1].fullArrays = fullArrays;
    chunks[0].segmentLengthSum = lengthSum;
    chunks[1].arraySizeSum = arraySizeSum;
    // With one adapter or none there is no pair (0,1) to count.
    if (adapters > 1) chunks[1].ligationCounts[{0, 1}] = 3;
    SplitStatistics total;
    for (const SplitStatistics& chunk : chunks) total += chunk;
    return total;
}

TEST(SplitReportsTest, TablesAndReportShowTheSummedCounts)
{
    // Mean length 2999 / 2 = 1499.5 rounds to 1500; 1 of 3 reads full is 33 %.
    const SplitStatistics statistics = Statistics(3, 2, 1, 2999, 7, 2);
    EXPECT_EQ(SummaryCsv(statistics),
              "Input Reads,3\nSegmented Reads (S-Reads),2\nMean Length of S-Reads,1500\n"
              "Percentage of Reads with Full Array,33\nMean Array Size (Concatenation Factor),2\n");
    // Every ordered pair of the 2 adapters gets a row, zeros included, so there are 4 rows; only
    // (0,1) holds the 3 ligations.
    EXPECT_EQ(LigationsCsv(statistics, 2), "adapter_1,adapter_2,ligations\n0,0,0\n0,1,3\n1,0,0\n1,1,0\n");

    const std::string text = SummaryJson(statistics);
    // The JSON text must not end with a newline.
    EXPECT_NE(text.back(), '\n');
    const auto report = nlohmann::json::parse(text);
    EXPECT_EQ(report["_comment"], "Created by vkcore v2.0.0");
    EXPECT_EQ(report["title"], "Tarno Summary Report");
    const auto& attributes = report["attributes"];
    ASSERT_EQ(attributes.size(), 5U);
    EXPECT_EQ(attributes[2], nlohmann::json::parse(R"({"id": "mean_len_s_reads", "name": "Mean Length of S-Reads",
                                                       "value": 1500})"));
    // The attribute types are fixed per position: the mean length is an integer, while the last
    // two values are floating-point.
    EXPECT_TRUE(attributes[2]["value"].is_number_integer());
    EXPECT_TRUE(attributes[3]["value"].is_number_float());
    EXPECT_TRUE(attributes[4]["value"].is_number_float());
    // A floating-point value keeps its point even when integral.
    EXPECT_THAT(text, ::testing::HasSubstr("\"value\": 33.0"));
}

TEST(SplitReportsTest, NoReadsGiveZerosAndNoAdaptersNoLigationRows)
{
    const SplitStatistics statistics = Statistics(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(SummaryCsv(statistics),
              "Input Reads,0\nSegmented Reads (S-Reads),0\nMean Length of S-Reads,0\n"
              "Percentage of Reads with Full Array,0\nMean Array Size (Concatenation Factor),0\n");
    // With zero adapters only the header line is written.
    EXPECT_EQ(LigationsCsv(statistics, 0), "adapter_1,adapter_2,ligations\n");
    const auto report = nlohmann::json::parse(SummaryJson(statistics));
    std::vector<std::string> values;
    for (const auto& attribute : report["attributes"]) values.push_back(attribute["value"].dump());
    // With no reads every value is zero rather than the result of dividing by zero, and dump
    // prints the floating-point zeros as "0.0".
    EXPECT_EQ(values, (std::vector<std::string>{"0", "0", "0", "0.0", "0.0"}));
}

// A report that cannot be written ends the run: the error names the file and the reason, and
// nothing is left on disk.
TEST(SplitReportsTest, AReportThatCannotBeWrittenIsAnError)
{
    // The callable wrapper lets ThrowsMessage run the write; the missing folder makes opening the
    // file fail.
    EXPECT_THAT([] { WriteReportFile("/nonexistent-folder/out.summary.csv", "Input Reads,0\n"); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    ::testing::AllOf(::testing::HasSubstr("  file: /nonexistent-folder/out.summary.csv"),
                                     ::testing::HasSubstr("  reason: No such file or directory"))));
}

}  // namespace
}  // namespace Veskor::Deconcat
