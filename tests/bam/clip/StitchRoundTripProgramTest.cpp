// bam-roundtrip --pieces: every record cut, shuffled and stitched gives the input's sequence,
// qualities and per-base tags, as samtools prints them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Runs the command through the shell and returns its standard output. A pipe that cannot be opened
// gives an empty string, and a nonzero exit status fails the test without stopping it.
std::string Capture(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return output;
}

// Name, SEQ, QUAL and the listed tags (as samtools prints them) of every record.
std::vector<std::string> Comparable(const std::string& samText)
{
    // Each entry includes the colon, so it matches only an optional SAM field that starts with
    // that tag name, such as "pw:B:...".
    static const std::vector<std::string> tags{"dq:", "iq:", "mq:", "sq:", "dt:", "st:", "ip:", "pw:"};
    std::vector<std::string> records;
    std::istringstream lines{samText};
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream columns{line};
        for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
        // Lines with fewer than the 11 mandatory SAM columns, such as a trailing empty line, are
        // skipped.
        if (fields.size() < 11) continue;
        // The map orders the kept tags by name, so two records compare equal even when their tags
        // were printed in different orders.
        std::map<std::string, std::string> kept;
        for (std::size_t i = 11; i < fields.size(); ++i)
            for (const auto& tag : tags)
                if (fields[i].rfind(tag, 0) == 0) kept[tag] = fields[i];
        // Columns 0, 9 and 10 are QNAME, SEQ and QUAL; flags, positions and unlisted tags stay out
        // of the comparison.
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
    const auto dir = std::filesystem::temp_directory_path() / ("tarno-pieces-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string bin = TARNO_BIN_DIR;
    const std::string prefix = (dir / "sim").string();
    // The parameter picks the kinetics codec, so each codec is simulated, cut and stitched once.
    Capture(bin + "/simulate-reads --seed 9 --reads 12 --by-strand --per-base-tags --kinetics " + GetParam() +
        " --pulse-tags " + prefix + " > /dev/null");
    Capture(bin + "/bam-roundtrip --pieces 5 " + prefix + ".bam " + prefix + ".out.bam");

    const auto input = Comparable(Capture("samtools view " + prefix + ".bam"));
    const auto output = Comparable(Capture("samtools view " + prefix + ".out.bam"));
    // Twelve reads on both strands give the 24 records.
    ASSERT_EQ(input.size(), 24u);
    EXPECT_EQ(output, input);
    // The records went through the pieces: they carry the stitched query range.
    EXPECT_NE(Capture("samtools view " + prefix + ".out.bam").find("\tqs:i:0\t"), std::string::npos);
    std::filesystem::remove_all(dir);
}

// The name generator turns the index into a plain name, because the option strings hold spaces and
// dashes that gtest does not accept in test names.
INSTANTIATE_TEST_SUITE_P(Codecs, BamRoundtripPieces, ::testing::Values("--kinetics-codec CodecV1", "--kinetics-codec Frames"),
                         [](const auto& info) { return info.index == 0 ? std::string{"CodecV1"} : std::string{"Frames"}; });

TEST(BamRoundtripPieces, RejectsFewerThanTwoPieces)
{
    // stderr is folded into the pipe so the error text can be matched, and in.bam is never
    // created.
    const std::string command = std::string{TARNO_BIN_DIR} + "/bam-roundtrip --pieces 1 in.bam out.bam 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096] = {};
    // One byte is held back so the buffer stays zero-terminated; only the first n bytes are
    // searched.
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    const int status = ::pclose(pipe);
    EXPECT_NE(status, 0);
    EXPECT_NE(std::string(buffer, n).find("--pieces needs at least 2 pieces"), std::string::npos);
}

}  // namespace
