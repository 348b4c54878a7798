// A named pipe put at an input's name after every check a program made of it, just before one of
// its opens, is refused at that open, named as what it is: no open of an input waits for a writer.
// Each row's run is stopped before each open for reading of that name in turn (the preload of
// tests/support/RenameFaults.h), the pipe put there, and the run continued: it must end with exit
// code 1 within the deadline and leave nothing behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/RenameFaults.h"
#include "tests/support/Simulation.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Veskor::TestSupport::BinPath;
using Veskor::TestSupport::Process;
using Veskor::TestSupport::ProcessOptions;
using Veskor::TestSupport::ProcessResult;
using Veskor::TestSupport::TempDir;

struct SwapRow
{
    std::string name;                    // of the row
    std::vector<std::string> arguments;  // the program's path first, run in a folder holding the inputs
    std::string input;                   // the name a pipe is put at
    std::string refusal;                 // what the run says then, before "\n  file: " and the input's name
    long lastOpen = 0;                   // the last open swapped at; 0: every open of the input
};

void PrintTo(const SwapRow& row, std::ostream* out) { *out << row.name; }

const std::string kPipe = "input is not a regular file but a named pipe (FIFO)";

// The inputs every row reads, copied into its folder: split's input and adapters, through a FOFN
// and a dataset XML too, what split wrote from them, some reads as FASTA, and an older log.
void PutInputs(const TempDir& folder)
{
    const auto& shared = Veskor::TestSupport::SharedSplitReads::Of(
        "--seed 7 --reads 4 --adapters 2 --insert-min-len 300 --insert-max-len 500");
    const fs::path from = fs::path{shared.Bam()}.parent_path();
    for (const char* name : {"sim.bam", "sim.adapters.fasta", "seg.bam", "seg.bam.vki", "seg.non_passing.bam",
                             "seg.non_passing.bam.vki"}) {
        fs::copy_file(from / name, folder.Path() / name);
    }
    Veskor::TestSupport::WriteFile(folder.File("in.fofn"), "sim.bam\n");
    Veskor::TestSupport::WriteFile(
        folder.File("in.xml"),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SubreadSet xmlns=\"http://veskor.com/VeskorDatasets.xsd\" "
        "Version=\"3.0.1\">\n<ExternalResources xmlns=\"http://veskor.com/VeskorBaseDataModel.xsd\">\n"
        "<ExternalResource MetaType=\"Veskor.SubreadFile.SubreadBamFile\" ResourceId=\"sim.bam\"/>\n"
        "</ExternalResources>\n</SubreadSet>\n");
    Veskor::TestSupport::WriteFile(folder.File("reads.fasta"),
                                   ">r1\nACGTACGTTTGACCATGACGTAGCATCGACTAGCATCGACTACGACTAGCAT\n");
    Veskor::TestSupport::WriteFile(folder.File("run.log"), "an older run's lines\n");
}

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator{folder}) names.insert(entry.path().filename().string());
    return names;
}

class InputSwaps : public ::testing::TestWithParam<SwapRow>
{};

TEST_P(InputSwaps, APipePutAtAnInputBeforeItsOpenIsRefusedThere)
{
    const SwapRow& row = GetParam();
    for (long open = 1; row.lastOpen == 0 || open <= row.lastOpen; ++open) {
        SCOPED_TRACE("a pipe put at " + row.input + " before its open " + std::to_string(open));
        const TempDir folder;
        ASSERT_NO_FATAL_FAILURE(PutInputs(folder));
        const std::set<std::string> before = Names(folder.Path());
        ProcessOptions options;
        options.directory = folder.Path().string();
        options.environment = {Veskor::TestSupport::RenameFaultsLibrary(),
                               Veskor::TestSupport::StopAtOpen(row.input, open)};
        Process run{row.arguments, options};
        if (!Veskor::TestSupport::WaitUntilStopped(run)) {
            // Past the input's last open: the run went through untouched.
            const ProcessResult result = run.Wait(Veskor::TestSupport::kTestDeadline);
            EXPECT_EQ(result.exitCode, 0) << result.output;
            EXPECT_GT(open, 1) << "the run never opened " << row.input;
            EXPECT_EQ(row.lastOpen, 0) << "fewer opens than the row swaps at";
            return;
        }
        fs::remove(folder.File(row.input));
        ASSERT_EQ(::mkfifo(folder.File(row.input).c_str(), 0644), 0);
        run.Signal(SIGCONT);
        // Before the open waited for a writer, for ever: the deadline kills the run (signal 9).
        const ProcessResult result = run.Wait(Veskor::TestSupport::kTestDeadline);
        ASSERT_EQ(result.signal, 0) << result.output;
        EXPECT_EQ(result.exitCode, 1) << result.output;
        // The name as the program reached it: as given, or made absolute from a dataset.
        const std::size_t refusal = result.output.find(row.refusal + ":\n  file: ");
        ASSERT_NE(refusal, std::string::npos) << result.output;
        const std::string named = result.output.substr(refusal + row.refusal.size() + 9);
        EXPECT_THAT(named.substr(0, named.find('\n')), ::testing::EndsWith(row.input)) << result.output;
        EXPECT_EQ(Names(folder.Path()), before);
        EXPECT_TRUE(fs::is_fifo(folder.File(row.input)));
    }
}

std::vector<SwapRow> Rows()
{
    const std::string tarno = BinPath("tarno");
    const std::vector<std::string> split{tarno, "split", "-j", "2", "sim.bam", "sim.adapters.fasta", "out.bam"};
    const std::vector<std::string> undo{tarno, "undo", "-j", "2", "seg.bam", "back.bam"};
    const std::vector<std::string> segment{BinPath("segment-reads"), "sim.adapters.fasta", "reads.fasta"};
    return {
        {"SplitInput", split, "sim.bam", kPipe},
        {"SplitAdapters", split, "sim.adapters.fasta", kPipe},
        {"SplitInputFofn", {tarno, "split", "in.fofn", "sim.adapters.fasta", "out.bam"}, "in.fofn", kPipe},
        {"SplitInputXml", {tarno, "split", "in.xml", "sim.adapters.fasta", "out.bam"}, "in.xml", kPipe},
        // The log's first open reads what is there; the log file itself is then refused as what
        // it is.
        {"SplitOlderLog",
         {tarno, "split", "--log-file", "run.log", "sim.bam", "sim.adapters.fasta", "out.bam"},
         "run.log",
         "the log file is a named pipe (FIFO) that no program reads",
         1},
        {"UndoInput", undo, "seg.bam", kPipe},
        {"UndoCompanion", undo, "seg.non_passing.bam", kPipe},
        {"UndoIndex", undo, "seg.bam.vki", kPipe},
        {"UndoCompanionIndex", undo, "seg.non_passing.bam.vki", kPipe},
        {"RoundtripInput", {BinPath("bam-roundtrip"), "-j", "2", "sim.bam", "rt.bam"}, "sim.bam", kPipe},
        {"SimulateAdaptersFile",
         {BinPath("simulate-reads"), "--reads", "2", "--seed", "3", "--adapters-file", "sim.adapters.fasta", "new"},
         "sim.adapters.fasta",
         kPipe},
        {"SegmentAdapters", segment, "sim.adapters.fasta", kPipe},
        {"SegmentReads", segment, "reads.fasta", kPipe},
    };
}

INSTANTIATE_TEST_SUITE_P(Programs, InputSwaps, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<SwapRow>& info) { return info.param.name; });

}  // namespace
