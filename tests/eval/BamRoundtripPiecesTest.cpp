// bam-roundtrip --pieces: every record cut, shuffled and stitched gives the input's sequence,
// qualities and per-base tags, as samtools prints them.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Command.h"
#include "tests/support/Simulation.h"

namespace {

namespace TestSupport = Veskor::TestSupport;

// Standard output of a command that must succeed.
std::string Capture(const std::vector<std::string>& arguments)
{
    // Any failure is reported with the program name and its standard error. Because this is an
    // EXPECT, the output is returned even when the command fails.
    const auto run = TestSupport::RunCommand(arguments);
    EXPECT_EQ(run.exitCode, 0) << arguments[0] << ": " << run.err;
    return run.out;
}

// Name, SEQ, QUAL and the listed tags (as samtools prints them) of every record.
std::vector<std::string> Comparable(const std::string& samText)
{
    // Only these per-base tags are compared. Each is matched by its "xx:" prefix at the start of a
    // field.
    static const std::vector<std::string> tags{"dq:", "iq:", "mq:", "sq:", "dt:", "st:", "ip:", "pw:"};
    std::vector<std::string> records;
    std::istringstream lines{samText};
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream columns{line};
        for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
        // Lines with fewer than the 11 mandatory SAM columns are skipped.
        if (fields.size() < 11) continue;
        std::map<std::string, std::string> kept;
        // Kept tags go into a map ordered by tag, so the tag order within a record does not
        // matter. If a tag appears twice, the later field wins.
        for (std::size_t i = 11; i < fields.size(); ++i)
            for (const auto& tag : tags)
                if (fields[i].rfind(tag, 0) == 0) kept[tag] = fields[i];
        // Fields 0, 9 and 10 are the name, SEQ and QUAL. Records stay in file order, so the
        // comparison also checks that order.
        std::string record = fields[0] + "\t" + fields[9] + "\t" + fields[10];
        for (const auto& [tag, field] : kept) record += "\t" + field;
        records.push_back(record);
    }
    return records;
}

class BamRoundtripPieces : public ::testing::TestWithParam<std::string>
{};

TEST_P(BamRoundtripPieces, StitchedRecordsMatchTheInput)
{
    // Each instance runs the same simulation with one kinetics codec taken from the suite
    // parameter.
    const TestSupport::SimulatedReads simulated{"--seed 9 --reads 12 --by-strand --per-base-tags --kinetics " +
                                                GetParam() + " --pulse-tags"};
    const std::string stitched = simulated.Folder().File("out.bam");
    Capture({TestSupport::BinPath("bam-roundtrip"), "--pieces", "5", simulated.Bam(), stitched});

    const auto input = Comparable(Capture({"samtools", "view", simulated.Bam()}));
    const auto output = Comparable(Capture({"samtools", "view", stitched}));
    // Twelve reads simulated with --by-strand give 24 records.
    ASSERT_EQ(input.size(), 24u);
    EXPECT_EQ(output, input);
    // The records went through the pieces: they carry the stitched query range.
    EXPECT_NE(Capture({"samtools", "view", stitched}).find("\tqs:i:0\t"), std::string::npos);
}

// Names come from the index, not the value. Any value past the first is named "Frames", so a new
// value needs its own name here.
INSTANTIATE_TEST_SUITE_P(Codecs, BamRoundtripPieces,
                         ::testing::Values("--kinetics-codec CodecV1", "--kinetics-codec Frames"),
                         [](const auto& info) {
                             return info.index == 0 ? std::string{"CodecV1"} : std::string{"Frames"};
                         });

TEST(BamRoundtripPieces, RejectsFewerThanTwoPieces)
{
    // in.bam need not exist: the count of 1 is refused before the input is read.
    const auto run =
        TestSupport::RunCommand({TestSupport::BinPath("bam-roundtrip"), "--pieces", "1", "in.bam", "out.bam"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("'1' to number for option --pieces, value must be at least 2."), std::string::npos)
        << run.err;
}

}  // namespace
