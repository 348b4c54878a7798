// The log and the alarms file replace whatever stands at their names: the built tarno refuses
// one that is a file of the run (an input at any depth, an output) or that plainly is no log,
// before it opens anything.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/ScratchDev.h"
#include "tests/support/Simulation.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using Veskor::TestSupport::FolderContents;
using Veskor::TestSupport::RunShell;
using Veskor::TestSupport::ShellQuoted;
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
        // Other spellings of an output's name: "sub/.." and "absl/.." are "nest", as the system
        // resolves them, and a link whose output is not written yet.
        fs::create_directories(folder_.File("nest/deeper"));
        fs::create_directory_symlink("nest/deeper", folder_.File("sub"));
        fs::create_directory_symlink(folder_.File("nest/deeper"), folder_.File("absl"));
        fs::create_symlink("out.summary.json", folder_.File("dangling"));
        const ProgramRun split = Tarno("split in.bam ad.fasta seg.bam");
        EXPECT_EQ(split.exitCode, 0) << split.err;
    }

    // tarno with `words` (no quoting needed), run in the folder.
    ProgramRun Tarno(const std::string& words) const
    {
        return Shell("'" + Veskor::TestSupport::BinPath("tarno") + "' " + words);
    }

    // A command for sh, run in the folder.
    ProgramRun Shell(const std::string& command) const
    {
        return RunShell("cd '" + folder_.Path().string() + "' && " + command);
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
        {"split --log-file absl/../out.summary.json in.bam ad.fasta nest/out.bam",
         runFile + "absl/../out.summary.json\n  run file: nest/out.summary.json"},
        {"split --log-file dangling in.bam ad.fasta out.bam", runFile + "dangling\n  run file: out.summary.json"},
        {"undo --alarms ./out.bam seg.bam out.bam",
         "[vkcore] command line ERROR: --alarms names a file the run reads or writes; it is not overwritten:\n"
         "  file: ./out.bam\n  run file: out.bam"},
        {"undo --log-file seg.non_passing.bam seg.bam out.bam",
         runFile + "seg.non_passing.bam\n  run file: seg.non_passing.bam"},
        {"undo --logFile seg.bam.vki seg.bam out.bam", runFile + "seg.bam.vki\n  run file: seg.bam.vki"},
        {"undo --log-file out.bam.vki seg.bam out.bam", runFile + "out.bam.vki\n  run file: out.bam.vki"},
        // The alarms file of a run that fails, which main writes.
        {"split --alarms in.bam in.bam ad.fasta out.bam",
         "[vkcore] command line ERROR: --alarms names a file the run reads or writes; it is not overwritten:\n"
         "  file: in.bam\n  run file: in.bam"},
        // The option took the input's name: the run has the wrong arguments, the file no log.
        {"split --log-file in.bam ad.fasta out.bam", binary + "in.bam"},
        {"undo --log-file seg.bam out.bam", binary + "seg.bam"},
        {"split --log-file data.bin in.bam ad.fasta out.bam", binary + "data.bin"},
        {"split --alarms in.bam ad.fasta out.bam",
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

// A folder mounted a second time is one folder under two names that no reading of the names can
// tell apart: a report file in it is compared with the run's files by the folder's identity.
TEST_F(ReportFiles, AFolderMountedUnderASecondNameIsTheSameFolder)
{
    const Workspace workspace{*reads_};
    fs::create_directory(workspace.Path() / "d1");
    fs::create_directory(workspace.Path() / "d2");
    // In a mount namespace of its own, so the mount goes with the command.
    const auto mounted = [&](const std::string& command) {
        return workspace.Shell("unshare --mount sh -c 'mount --bind d1 d2 && " + command + "'");
    };
    const auto tarno = [&](const std::string& words) {
        return mounted("exec " + Veskor::TestSupport::BinPath("tarno") + " " + words);
    };
    WriteFile(workspace.Path() / "d1" / "probe", "");
    const ProgramRun probe = mounted("test -e d2/probe");
    if (probe.exitCode != 0) GTEST_SKIP() << "no folder can be mounted here: " << probe.err;
    fs::remove(workspace.Path() / "d1" / "probe");

    struct Case
    {
        std::string words;
        std::string message;
    };
    const std::string runFile = " names a file the run reads or writes; it is not overwritten:\n  file: ";
    const Case cases[] = {
        {"split --alarms d2/o.summary.json in.bam ad.fasta d1/o.bam",
         "--alarms" + runFile + "d2/o.summary.json\n  run file: d1/o.summary.json"},
        {"split --log-file d2/o.bam.vki in.bam ad.fasta d1/o.bam",
         "--log-file" + runFile + "d2/o.bam.vki\n  run file: d1/o.bam.vki"},
        {"undo --log-file d1/run.log --alarms d2/run.log seg.bam d1/back.bam",
         "--log-file and --alarms name the same file:\n  file: d1/run.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const auto before = FolderContents(workspace.Path());
        const ProgramRun run = tarno(c.words);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "tarno ERROR: '[vkcore] command line ERROR: " + c.message + "'\n");
        EXPECT_EQ(FolderContents(workspace.Path()), before);
    }
    // Other names in the folder are the user's to choose.
    const ProgramRun run = tarno("split --log-file d2/o.log --alarms d2/o.alarms.json in.bam ad.fasta d1/o.bam");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(workspace.Path() / "d1" / "o.log"));
    EXPECT_TRUE(fs::exists(workspace.Path() / "d1" / "o.bam"));
}

// The alarms file is written in place where it is a character device or a pipe, followed through
// links as always. As root, /dev is a folder of the test holding its own null device.
TEST_F(ReportFiles, AnAlarmsFileThatIsACharacterDeviceOrAPipeIsWrittenInPlace)
{
    const std::string why = Veskor::TestSupport::WhyNoScratchDev();
    const Workspace workspace{*reads_};
    const TempDir scratch;
    const fs::path dev = scratch.Path() / "dev";
    fs::create_directory(dev);
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod((dev / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    }
    fs::create_symlink("/dev/null", workspace.Path() / "to-null");
    const std::string fatal = "| FATAL | ERROR: [vkbam] BAM file ERROR: could not open:\n  file: missing.bam\n";
    for (const std::string name : {"/dev/null", "to-null"}) {
        if (!why.empty()) break;
        SCOPED_TRACE(name);
        const ProgramRun run =
            RunShell(Veskor::TestSupport::WithScratchDev("cd " + ShellQuoted(workspace.Path().string()) + " && " +
                                                             ShellQuoted(Veskor::TestSupport::BinPath("tarno")) +
                                                             " split missing.bam ad.fasta o.bam --alarms " + name,
                                                         dev));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(run.err, HasSubstr(fatal));
        EXPECT_THAT(run.err, Not(HasSubstr("alarms")));
    }
    EXPECT_TRUE(fs::is_symlink(workspace.Path() / "to-null"));
    if (::geteuid() == 0) {
        EXPECT_TRUE(fs::is_character_file(dev / "null"));
    }

    // A pipe that a program reads gets the alarms.
    const auto pipe = workspace.Path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const ProgramRun piped = workspace.Tarno("split missing.bam ad.fasta o.bam --alarms pipe");
    std::string got(64 * 1024, '\0');
    const ssize_t length = ::read(reader, got.data(), got.size());
    ::close(reader);
    EXPECT_EQ(piped.exitCode, 1);
    EXPECT_THAT(piped.err, HasSubstr(fatal));
    EXPECT_THAT(piped.err, Not(HasSubstr("alarms")));
    ASSERT_GT(length, 0);
    got.resize(static_cast<std::size_t>(length));
    EXPECT_THAT(got, HasSubstr("\"name\": \"tarno split\""));
    EXPECT_TRUE(fs::is_fifo(pipe));
    if (!why.empty()) GTEST_SKIP() << "the character device under /dev is not tried: " << why;
}

// A block device is never the alarms file, however its name is reached: a slip of the option's
// value would overwrite the start of a disk. Refused before the run, as the other report files.
TEST_F(ReportFiles, AnAlarmsFileThatIsABlockDeviceIsRefusedBeforeTheRun)
{
    const Workspace workspace{*reads_};
    // A device number no driver serves: opening it fails, so even a faulty refusal writes nothing.
    // (tests/tools/entry/BlockDevicesTest.cpp tries every option on a loop device.)
    if (::mknod((workspace.Path() / "disk").c_str(), S_IFBLK | 0600, ::makedev(240, 0)) != 0) {
        GTEST_SKIP() << "no block device can be made here: " << std::strerror(errno);
    }
    fs::create_symlink("disk", workspace.Path() / "to-disk");
    fs::create_symlink(workspace.Path() / "to-disk", workspace.Path() / "to-to-disk");
    for (const std::string name : {"disk", "to-disk", "to-to-disk"}) {
        SCOPED_TRACE(name);
        const auto before = FolderContents(workspace.Path());
        const ProgramRun run = workspace.Tarno("split missing.bam ad.fasta o.bam --alarms " + name);
        EXPECT_EQ(run.exitCode, 1);
        // A link is named as one, as every message names a link to what it leads to.
        const std::string kind = std::string{name} == "disk" ? "a block device" : "a symbolic link to a block device";
        EXPECT_EQ(run.err, "tarno ERROR: '[vkcore] output file ERROR: the alarms file is " + kind +
                               ", which is never written:\n  file: " + name + "'\n");
        EXPECT_EQ(FolderContents(workspace.Path()), before);
    }
}

// An alarms file whose name leads to standard output (here a file, as after ">> f.txt") or another
// open descriptor is refused before the run: the alarms would replace the file behind it, or the
// link itself.
TEST_F(ReportFiles, AnAlarmsFileThatIsAStandardStreamIsRefusedBeforeTheRun)
{
    const std::string why = Veskor::TestSupport::WhyNoScratchDev();
    if (!why.empty()) GTEST_SKIP() << why;
    const Workspace workspace{*reads_};
    // As root, /dev is a folder of the test holding the two links the names go through.
    const TempDir scratch;
    const fs::path dev = scratch.Path() / "dev";
    fs::create_directory(dev);
    fs::create_symlink("/proc/self/fd/1", dev / "stdout");
    fs::create_symlink("/proc/self/fd", dev / "fd");
    fs::create_symlink("/proc/self/fd/1", workspace.Path() / "so");
    WriteFile(workspace.Path() / "f.txt", "what standard output held\n");
    for (const std::string name : {"so", "-", "/dev/stdout", "/dev/fd/1"}) {
        SCOPED_TRACE(name);
        const auto before = FolderContents(workspace.Path());
        const ProgramRun run = RunShell(Veskor::TestSupport::WithScratchDev(
            "cd " + ShellQuoted(workspace.Path().string()) + " && " +
                ShellQuoted(Veskor::TestSupport::BinPath("tarno")) + " split missing.bam ad.fasta o.bam --alarms " +
                ShellQuoted(name) + " >> f.txt",
            dev));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err,
                  "tarno ERROR: '[vkcore] output file ERROR: an output must be a file, not standard output "
                  "or another open descriptor:\n  file: " +
                      name + "'\n");
        EXPECT_EQ(FolderContents(workspace.Path()), before);
        EXPECT_EQ(ReadFile(workspace.Path() / "f.txt"), "what standard output held\n");
        EXPECT_EQ(fs::read_symlink(workspace.Path() / "so"), "/proc/self/fd/1");
    }
    EXPECT_EQ(fs::read_symlink(dev / "stdout"), "/proc/self/fd/1");
    EXPECT_EQ(fs::read_symlink(dev / "fd"), "/proc/self/fd");
}

// A log file that cannot be written still lets the reason of a failed run through.
TEST_F(ReportFiles, AnUnwritableLogFileKeepsTheFatalLineOnStandardError)
{
    // A full disk is a full-disk device of the test's own, where it may make one (as root).
    const TempDir scratch;
    const bool device = ::mknod(scratch.File("full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0;
    std::vector<std::string> logs{"missing-folder/run.log"};
    if (device) logs.push_back(scratch.File("full"));
    for (const std::string& log : logs) {
        SCOPED_TRACE(log);
        const ProgramRun run = Workspace{*reads_}.Tarno("split --log-file " + log + " missing.bam ad.fasta out.bam");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(run.err, ::testing::ContainsRegex("\\| FATAL \\| ERROR: [^\n]*\n  file: missing.bam\n"));
    }
}

}  // namespace
