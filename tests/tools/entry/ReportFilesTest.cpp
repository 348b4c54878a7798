// The log and the alarms file replace whatever stands at their names: the built tarno refuses
// one that is a file of the run (an input at any depth, an output) or that plainly is no log,
// before it opens anything.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "tests/support/Simulation.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Veskor::TestSupport::FolderContents;
using Veskor::TestSupport::RunShell;
using Veskor::TestSupport::WriteFile;

std::string DataSetXml(const std::string& kind, const std::string& metaType, const std::string& resource)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + kind +
           " xmlns=\"http://veskor.com/VeskorDatasets.xsd\" Version=\"3.0.1\">\n"
           "<ExternalResources xmlns=\"http://veskor.com/VeskorBaseDataModel.xsd\">\n"
           "<ExternalResource MetaType=\"" +
           metaType + "\" ResourceId=\"" + resource + "\"/>\n</ExternalResources>\n</" + kind + ">\n";
}

// A folder with what split and undo read: reads and adapters (also behind a dataset XML, a FOFN
// and an adapter set) and split's output, the input of undo.
class Workspace
{
public:
    explicit Workspace(const Veskor::TestSupport::SimulatedReads& reads)
    {
        fs::copy_file(reads.Bam(), folder_.File("in.bam"));
        fs::copy_file(reads.AdaptersFasta(), folder_.File("ad.fasta"));
        WriteFile(folder_.File("movie.xml"), DataSetXml("SubreadSet", "Veskor.SubreadFile.SubreadBamFile", "in.bam"));
        WriteFile(folder_.File("list.fofn"), "movie.xml\n");
        WriteFile(folder_.File("adapters.xml"),
                  DataSetXml("BarcodeSet", "Veskor.BarcodeFile.BarcodeFastaFile", "ad.fasta"));
        WriteFile(folder_.File("data.bin"), std::string{"text, then a NUL\0byte\n", 22});
        // Other spellings of an output's name: "sub/.." is "nest", as the system resolves it, and
        // a link whose output is not written yet.
        fs::create_directories(folder_.File("nest/deeper"));
        fs::create_directory_symlink("nest/deeper", folder_.File("sub"));
        fs::create_symlink("out.summary.json", folder_.File("dangling"));
        const ProgramRun split = Tarno("split in.bam ad.fasta seg.bam");
        EXPECT_EQ(split.exitCode, 0) << split.err;
    }

    // tarno with `words` (no quoting needed), run in the folder.
    ProgramRun Tarno(const std::string& words) const
    {
        return RunShell("cd '" + folder_.Path().string() + "' && '" + Veskor::TestSupport::BinPath("tarno") + "' " +
                        words);
    }

    const fs::path& Path() const { return folder_.Path(); }

private:
    TempDir folder_;
};

class ReportFiles : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        reads_ = std::make_unique<Veskor::TestSupport::SimulatedReads>(
            "--seed 5 --reads 6 --adapters 4 --insert-min-len 300 --insert-max-len 500");
    }
    static void TearDownTestSuite() { reads_.reset(); }

    static std::unique_ptr<Veskor::TestSupport::SimulatedReads> reads_;
};

std::unique_ptr<Veskor::TestSupport::SimulatedReads> ReportFiles::reads_;

TEST_F(ReportFiles, ALogOrAlarmsFileThatIsAFileOfTheRunOrNoLogIsRefusedBeforeAnythingIsOpened)
{
    const std::string runFile =
        "[vkcore] command line ERROR: --log-file names a file the run reads or writes; it is "
        "not overwritten:\n  file: ";
    const std::string binary =
        "[vkcore] command line ERROR: --log-file names a file that holds binary data, not a "
        "log; it is not overwritten:\n  file: ";
    struct Case
    {
        std::string words;
        std::string message;  // the whole text between the quotes of the framed error; $PWD: the folder
    };
    const Case cases[] = {
        {"split --log-file in.bam in.bam ad.fasta out.bam", runFile + "in.bam\n  run file: in.bam"},
        {"split --log-file ad.fasta in.bam ad.fasta out.bam", runFile + "ad.fasta\n  run file: ad.fasta"},
        // Files an input names at a remove.
        {"split --log-file ad.fasta in.bam adapters.xml out.bam", runFile + "ad.fasta\n  run file: ./ad.fasta"},
        {"split --log-file movie.xml list.fofn ad.fasta out.bam", runFile + "movie.xml\n  run file: ./movie.xml"},
        {"split --log-file in.bam list.fofn ad.fasta out.bam", runFile + "in.bam\n  run file: ./in.bam"},
        // An output that does not exist yet: it would replace the log.
        {"split --log-file out.summary.json in.bam ad.fasta out.bam",
         runFile + "out.summary.json\n  run file: out.summary.json"},
        // The same outputs under other spellings.
        {"split --log-file ./out.summary.json in.bam ad.fasta out.bam",
         runFile + "./out.summary.json\n  run file: out.summary.json"},
        {"split --log-file $PWD/out.summary.json in.bam ad.fasta out.bam",
         runFile + "$PWD/out.summary.json\n  run file: out.summary.json"},
        {"split --log-file out.summary.json in.bam ad.fasta $PWD/out.bam",
         runFile + "out.summary.json\n  run file: $PWD/out.summary.json"},
        {"split --log-file sub/../out.summary.json in.bam ad.fasta nest/out.bam",
         runFile + "sub/../out.summary.json\n  run file: nest/out.summary.json"},
        {"split --log-file dangling in.bam ad.fasta out.bam", runFile + "dangling\n  run file: out.summary.json"},
        {"undo --alarms ./out.bam seg.bam out.bam",
         "[vkcore] command line ERROR: --alarms names a file the run reads or writes; it is not overwritten:\n"
         "  file: ./out.bam\n  run file: out.bam"},
        {"undo --log-file seg.non_passing.bam seg.bam out.bam",
         runFile + "seg.non_passing.bam\n  run file: seg.non_passing.bam"},
        {"undo --logFile seg.bam.vki seg.bam out.bam", runFile + "seg.bam.vki\n  run file: seg.bam.vki"},
        {"undo --log-file out.bam.vki seg.bam out.bam", runFile + "out.bam.vki\n  run file: out.bam.vki"},
        // The alarms file of a run whose settings fail, which main writes.
        {"split --chunk-size 5000000000 --alarms in.bam in.bam ad.fasta out.bam",
         "[vkcore] command line ERROR: --alarms names a file the run reads or writes; it is not overwritten:\n"
         "  file: in.bam\n  run file: in.bam"},
        // The option took the input's name: the run has the wrong arguments, the file no log.
        {"split --log-file in.bam ad.fasta out.bam", binary + "in.bam"},
        {"undo --log-file seg.bam out.bam", binary + "seg.bam"},
        {"split --log-file data.bin in.bam ad.fasta out.bam", binary + "data.bin"},
        {"split --chunk-size 5000000000 --alarms in.bam ad.fasta out.bam",
         "[vkcore] command line ERROR: --alarms names a file that holds binary data, not a log; it is not "
         "overwritten:\n  file: in.bam"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const Workspace workspace{*reads_};
        const auto before = FolderContents(workspace.Path());
        const ProgramRun run = workspace.Tarno(c.words);
        EXPECT_EQ(run.exitCode, 1);
        std::string message = c.message;
        if (const auto at = message.find("$PWD"); at != std::string::npos)
            message.replace(at, 4, workspace.Path().string());
        EXPECT_EQ(run.err, "tarno ERROR: '" + message + "'\n");
        // Nothing replaced, nothing written.
        EXPECT_EQ(FolderContents(workspace.Path()), before);
    }
}

// A log file that cannot be written still lets the reason of a failed run through.
TEST_F(ReportFiles, AnUnwritableLogFileKeepsTheFatalLineOnStandardError)
{
    for (const std::string log : {"missing-folder/run.log", "/dev/full"}) {
        SCOPED_TRACE(log);
        const ProgramRun run = Workspace{*reads_}.Tarno("split --log-file " + log + " missing.bam ad.fasta out.bam");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(run.err, ::testing::ContainsRegex("\\| FATAL \\| ERROR: [^\n]*\n  file: missing.bam\n"));
    }
}

}  // namespace
