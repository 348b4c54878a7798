// A full disk during every program that writes BAM output, made with a limit on the size of the
// files the program writes (a small tmpfs would need root): past the limit a write fails with
// "File too large", as it would with "No space left on device", once the program has set aside
// the signal that the limit sends. Whatever file the limit cuts,
// the run fails with one error line that gives the system's reason, leaves everything that was
// there (older outputs too) as it was and nothing of its own; a run that fits writes exactly what
// an unlimited run writes. It never ends with exit 0 and a short output.
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bam/io/VkiRawData.h"
#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/Htslib.h"
#include "tests/support/Process.h"
#include "tests/support/Simulation.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using Veskor::TestSupport::BinPath;
using Veskor::TestSupport::FolderContents;
using Veskor::TestSupport::InflatedBgzf;
using Veskor::TestSupport::ReadFile;
using Veskor::TestSupport::RunShell;
using Veskor::TestSupport::TempDir;
using Veskor::TestSupport::WriteFile;

constexpr std::size_t kBlock = 512;  // the unit of the shell's ulimit -f

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// Simulated reads (some without adapters, for the non-passing files) and what split wrote from
// them, made once for all rows.
class Inputs : public Veskor::TestSupport::SplitReads
{
public:
    Inputs()
        : SplitReads{
              "--reads 8 --adapters 4 --insert-min-len 300 --insert-max-len 600 --kinetics --random-fraction 0.25 "
              "--seed 5"}
    {
        // Enough adapters that the ligation table (one row per pair) outgrows the BAM files, so
        // that a limit between their sizes stops the writing of a report.
        std::string fasta = ReadFile(Adapters());
        std::mt19937 random{7};
        for (int i = 0; i < 300; ++i) {
            fasta += ">extra" + std::to_string(i) + "\n";
            for (int base = 0; base < 24; ++base) fasta += "ACGT"[random() % 4];
            fasta += "\n";
        }
        WriteFile(SegmentsFolder().File("many.adapters.fasta"), fasta);

        // A dataset whose name, copied into split's output dataset, makes that XML file the
        // largest output, so that a limit between the sizes stops its writing.
        WriteFile(SegmentsFolder().File("long-name.consensusreadset.xml"),
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                  "<ConsensusReadSet xmlns=\"http://veskor.com/VeskorDatasets.xsd\" "
                  "MetaType=\"Veskor.DataSet.ConsensusReadSet\" Name=\"" +
                      std::string(200000, 'n') +
                      "\" UniqueId=\"8a1c2b3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\" Version=\"3.0.1\">\n"
                      "<ExternalResources xmlns=\"http://veskor.com/VeskorBaseDataModel.xsd\">\n"
                      "<ExternalResource MetaType=\"Veskor.ConsensusReadFile.ConsensusReadBamFile\" ResourceId=\"" +
                      Bam() + "\"/>\n</ExternalResources>\n</ConsensusReadSet>\n");
    }

    std::string ManyAdapters() const { return SegmentsFolder().File("many.adapters.fasta"); }
    std::string LongNameDataSet() const { return SegmentsFolder().File("long-name.consensusreadset.xml"); }
    std::map<std::string, std::string> Contents() const
    {
        auto contents = FolderContents(Reads().Folder().Path());
        for (auto& entry : FolderContents(SegmentsFolder().Path())) contents["seg/" + entry.first] = entry.second;
        return contents;
    }
};

const Inputs& SharedInputs()
{
    static const Inputs inputs;
    return inputs;
}

struct Program
{
    std::string name;
    // The command line, run in an empty folder, with the shared inputs' names in it.
    std::string (*command)(const Inputs&);
    bool logsFatal;  // tarno's runners log their error at FATAL
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program kPrograms[] = {
    {"Split",
     [](const Inputs& in) {
         return Quote(BinPath("tarno")) + " split -j 3 --chunk-size 2 " + Quote(in.Bam()) + " " + Quote(in.Adapters()) +
                " out.bam";
     },
     true},
    {"SplitSerial",
     [](const Inputs& in) {
         return Quote(BinPath("tarno")) + " split --serial " + Quote(in.Bam()) + " " + Quote(in.Adapters()) +
                " out.bam";
     },
     true},
    {"SplitWithAReportLargerThanItsBams",
     [](const Inputs& in) {
         return Quote(BinPath("tarno")) + " split " + Quote(in.Bam()) + " " + Quote(in.ManyAdapters()) + " out.bam";
     },
     true},
    {"SplitWithADatasetXmlLargerThanItsBams",
     [](const Inputs& in) {
         return Quote(BinPath("tarno")) + " split " + Quote(in.LongNameDataSet()) + " " + Quote(in.Adapters()) +
                " out.consensusreadset.xml";
     },
     true},
    {"Undo",
     [](const Inputs& in) {
         return Quote(BinPath("tarno")) + " undo -j 3 --chunk-size 2 " + Quote(in.Segments()) + " out.bam";
     },
     true},
    {"UndoSerial",
     [](const Inputs& in) { return Quote(BinPath("tarno")) + " undo --serial " + Quote(in.Segments()) + " out.bam"; },
     true},
    {"BamRoundtrip",
     [](const Inputs& in) { return Quote(BinPath("bam-roundtrip")) + " -j 2 " + Quote(in.Bam()) + " out.bam"; }, false},
    {"BamRoundtripPieces",
     [](const Inputs& in) {
         return Quote(BinPath("bam-roundtrip")) + " --pieces 3 " + Quote(in.Segments()) + " out.bam";
     },
     false},
    // The program that makes every test's data.
    {"SimulateReads",
     [](const Inputs&) { return Quote(BinPath("simulate-reads")) + " --seed 1 --reads 50 --adapters 3 out"; }, false},
};

struct Outcome
{
    int exitCode = -1;
    std::string output;  // standard output and error together
};

// Runs the program in `folder` with files limited to `limitBlocks` blocks of 512 bytes (none
// without a limit). The program starts with the signal of the limit (SIGXFSZ) at its default,
// which ends a process at the limit: the program itself must ignore it, so that the write fails
// with EFBIG. Its messages go through a pipe, which the limit does not cut.
Outcome RunLimited(const Program& program, const fs::path& folder, std::optional<std::size_t> limitBlocks)
{
    Veskor::TestSupport::ProcessOptions options;
    options.directory = folder.string();
    if (limitBlocks) options.fileSizeLimit = *limitBlocks * kBlock;
    Veskor::TestSupport::Process run{{"/bin/sh", "-c", "exec " + program.command(SharedInputs())}, options};
    const auto result = run.Wait();
    const std::string signal = result.signal != 0 ? "\n[ended by signal " + std::to_string(result.signal) + "]" : "";
    return {result.exitCode, result.output + signal};
}

// The program's own lines that hold `word`. A sanitizer's report (lines from "==<pid>==") is not
// one of them: in a sanitizer build it lists the BGZF stream of every file that failed to close,
// which htslib does not free once its close has failed.
std::vector<std::string> LinesWith(const std::string& text, const std::string& word)
{
    std::vector<std::string> lines;
    for (const std::string& line : Veskor::TestSupport::Lines(text)) {
        if (line.find(word) != std::string::npos && !line.starts_with("==")) lines.push_back(line);
    }
    return lines;
}

// An index's rows with each record's file offset given by the number of its compressed block
// (in file order) and its place there: a split run's id, in the header, compresses to another size
// each run and moves the blocks behind it.
std::string IndexRows(const fs::path& vki)
{
    const Veskor::BAM::VkiRawData index{vki.string()};
    const Veskor::BAM::BasicData& rows = index.basicData;
    std::map<uint64_t, std::size_t> blocks;
    for (const uint64_t offset : rows.fileOffset) blocks.emplace(offset >> 16, 0);
    std::size_t number = 0;
    for (auto& block : blocks) block.second = number++;
    std::string text = std::to_string(index.version) + " " + std::to_string(index.sections) + " " +
                       std::to_string(index.numReads) + "\n";
    for (std::size_t i = 0; i < rows.fileOffset.size(); ++i) {
        text += std::to_string(rows.rgId[i]) + " " + std::to_string(rows.qStart[i]) + " " +
                std::to_string(rows.qEnd[i]) + " " + std::to_string(rows.holeNumber[i]) + " " +
                std::to_string(rows.readQual[i]) + " " + std::to_string(rows.ctxt_flag[i]) + " " +
                std::to_string(blocks.at(rows.fileOffset[i] >> 16)) + ":" +
                std::to_string(rows.fileOffset[i] & 0xFFFF) + "\n";
    }
    return text;
}

// A folder's files as FolderContents lists them, a report's run-specific "uuid", a dataset's ids
// and times, and the run id in split's program line (BAM files inflated, indexes by IndexRows)
// left out.
std::map<std::string, std::string> Normalized(const fs::path& folder)
{
    auto contents = FolderContents(folder);
    for (auto& [name, description] : contents) {
        if (name.ends_with(".bam")) {
            static const std::regex runId{"DS:run-id=[-0-9a-f]+"};
            description = std::regex_replace(InflatedBgzf((folder / name).string()), runId, "DS:run-id=");
        } else if (name.ends_with(".bam.vki")) {
            description = IndexRows(folder / name);
        } else if (name.ends_with(".json")) {
            static const std::regex uuid{R"("uuid": "[-0-9a-f]+")"};
            description = std::regex_replace(ReadFile(folder / name), uuid, R"("uuid": "")");
        } else if (name.ends_with(".xml")) {
            static const std::regex stamps{R"(\b(UniqueId|CreatedAt|TimeStampedName)="[^"]*")"};
            description = std::regex_replace(ReadFile(folder / name), stamps, R"($1="")");
        }
    }
    return contents;
}

class FullDisk : public ::testing::TestWithParam<Program>
{};

TEST_P(FullDisk, FailsWithTheReasonAndLeavesOnlyWhatWasThere)
{
    const Program& program = GetParam();
    const auto inputsBefore = SharedInputs().Contents();

    // What the program writes when nothing stops it.
    const TempDir whole;
    const Outcome reference = RunLimited(program, whole.Path(), std::nullopt);
    ASSERT_EQ(reference.exitCode, 0) << reference.output;
    const auto outputs = FolderContents(whole.Path());
    std::size_t largest = 0;
    for (const auto& entry : outputs)
        largest = std::max<std::size_t>(largest, fs::file_size(whole.Path() / entry.first));
    ASSERT_GE(outputs.size(), 2U);
    ASSERT_GT(largest, 4 * kBlock);

    // Limits from nothing at all to one block short of the largest output: each stops a
    // different write (the header, records on the way, the last block, an index or a report).
    // One block short of each output stops its last write, which a writer may leave to its close.
    const std::size_t justShort = (largest - 1) / kBlock;
    std::set<std::size_t> limits{0, 1, 2, justShort};
    for (std::size_t part = 1; part < 8; ++part) limits.insert(justShort * part / 8);
    for (const auto& entry : outputs) {
        const auto size = static_cast<std::size_t>(fs::file_size(whole.Path() / entry.first));
        if (size > 0) limits.insert((size - 1) / kBlock);
    }
    for (const std::size_t blocks : limits) {
        SCOPED_TRACE("ulimit -f " + std::to_string(blocks));
        const TempDir folder;
        // Older outputs of the same names: a failed run must leave them as they were.
        for (const auto& entry : outputs) WriteFile(folder.Path() / entry.first, "older " + entry.first + "\n");
        const auto before = FolderContents(folder.Path());

        const Outcome run = RunLimited(program, folder.Path(), blocks);
        SCOPED_TRACE(run.output);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(run.output, HasSubstr("File too large"));
        // The message names the file the user asked for, not a temporary file that is gone.
        EXPECT_THAT(run.output, HasSubstr("file: out."));
        EXPECT_THAT(run.output, Not(HasSubstr(".tmp-")));
        EXPECT_EQ(LinesWith(run.output, "ERROR").size(), 1U);
        if (program.logsFatal) {
            EXPECT_EQ(LinesWith(run.output, "| FATAL |").size(), 1U);
        }
        EXPECT_EQ(FolderContents(folder.Path()), before);
    }

    // With room for every output (and its scratch files), the run is complete: the same files as
    // without a limit, over the older ones.
    {
        const TempDir folder;
        for (const auto& entry : outputs) WriteFile(folder.Path() / entry.first, "older " + entry.first + "\n");
        const Outcome run = RunLimited(program, folder.Path(), 4 * (justShort + 1));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Normalized(folder.Path()), Normalized(whole.Path()));
    }
    EXPECT_EQ(SharedInputs().Contents(), inputsBefore);
}

INSTANTIATE_TEST_SUITE_P(Programs, FullDisk, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) { return info.param.name; });

}  // namespace
