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
#include <set>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScratchDev.h"
#include "tests/support/Simulation.h"

namespace fs = std::filesystem;
using testing::HasSubstr;
using Veskor::TestSupport::BinPath;
using Veskor::TestSupport::kTestDeadline;
using Veskor::TestSupport::Process;
using Veskor::TestSupport::ProcessOptions;
using Veskor::TestSupport::ProcessResult;
using Veskor::TestSupport::RunShell;
using Veskor::TestSupport::ScratchBlockDevice;
using Veskor::TestSupport::ShellQuoted;

namespace {

// What stands at the name a row writes to.
enum class Standing
{
    BlockDevice,
    LinkToBlockDevice,
    CharacterDevice,
    Pipe,
};

const char* StandingName(Standing kind)
{
    switch (kind) {
        case Standing::BlockDevice: return "block device";
        case Standing::LinkToBlockDevice: return "link to a block device";
        case Standing::CharacterDevice: return "character device";
        case Standing::Pipe: return "pipe";
    }
    return "";
}

struct DeviceOutcome
{
    int exitCode;
    std::string err;   // a part of standard error, or "" for none at all
    std::string read;  // a part of what a program reading the pipe got, for the pipe
};

// One way a program writes under a name the user gave: the command (run in a folder of its own,
// "{}" standing for the name), the name, and what a character device and a pipe there give, as
// they gave before block devices were refused. A block device, through a link or not, is refused
// before the run with `refusal`.
struct DeviceRow
{
    std::string what;
    std::string command;
    std::string name;
    std::string refusal;
    DeviceOutcome characterDevice;
    DeviceOutcome pipe;
};

std::string WithName(std::string text, const std::string& name)
{
    for (auto at = text.find("{}"); at != std::string::npos; at = text.find("{}", at + name.size()))
        text.replace(at, 2, name);
    return text;
}

std::set<std::string> FolderEntries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator{folder}) names.insert(entry.path().filename().string());
    return names;
}

// The test's own hold of a pipe, open for writing (and reading, so that the open never waits for a
// reader), and a reading end for a reader it starts: the program's open never waits either, and the
// reader, whose end is open before anything is written, sees the pipe's end only once the hold is
// let go and every writer has closed it.
class PipeHold
{
public:
    explicit PipeHold(const fs::path& name)
        : hold_{::open(name.c_str(), O_RDWR | O_CLOEXEC)}
        , readEnd_{hold_ < 0 ? -1 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC)}
    {}
    ~PipeHold() { LetGo(); }
    PipeHold(const PipeHold&) = delete;
    PipeHold& operator=(const PipeHold&) = delete;

    bool Held() const { return readEnd_ >= 0; }
    int ReadEnd() const { return readEnd_; }
    void LetGo()
    {
        for (int* fd : {&hold_, &readEnd_}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

private:
    int hold_;
    int readEnd_;
};

class BlockDevices : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        reads_ = std::make_unique<Veskor::TestSupport::SplitReads>(
            "--seed 7 --reads 4 --adapters 2 --insert-min-len 300 --insert-max-len 500");
    }
    static void TearDownTestSuite() { reads_.reset(); }

    static std::unique_ptr<Veskor::TestSupport::SplitReads> reads_;
};

std::unique_ptr<Veskor::TestSupport::SplitReads> BlockDevices::reads_;

// Every file a program of build/bin writes under a name the user gave refuses a block device
// before the run, however its name is reached: written in place, a disk would lose its first
// bytes (appending to a block device writes at its start). A character device and a pipe work
// where they worked.
TEST_F(BlockDevices, AreNeverWrittenWhateverNamesThem)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root makes device nodes";
    const std::string tarno = ShellQuoted(BinPath("tarno"));
    const std::string split = tarno + " split " + ShellQuoted(reads_->Bam()) + " " + ShellQuoted(reads_->Adapters());
    const std::string block = "is a block device, which is never written:\n  file: {}";
    const DeviceOutcome refusedDevice{1, "output exists and is not a regular file but a character device:\n  file: {}",
                                      ""};
    const DeviceOutcome refusedPipe{1, "output exists and is not a regular file but a named pipe (FIFO):\n  file: {}",
                                    ""};
    const std::string simulate = ShellQuoted(BinPath("simulate-reads")) + " --reads 2 --adapters 2 --seed 3 ";
    const std::string roundtrip = ShellQuoted(BinPath("bam-roundtrip")) + " " + ShellQuoted(reads_->Bam());
    const DeviceRow rows[] = {
        {"split's output", split + " {}", "out.bam", "output " + block, refusedDevice, refusedPipe},
        {"split's index, a name made from its output", split + " out.bam", "out.bam.vki", "output " + block,
         refusedDevice, refusedPipe},
        {"split's summary, a name made from its output", split + " out.bam", "out.summary.json", "output " + block,
         refusedDevice, refusedPipe},
        {"undo's output", tarno + " undo " + ShellQuoted(reads_->Segments()) + " {}", "back.bam", "output " + block,
         refusedDevice, refusedPipe},
        {"--log-file",
         split + " --log-level INFO --log-file {} out.bam",
         "run.log",
         "the log file " + block,
         {0, "", ""},
         {0, "", "| INFO | Input Reads"}},
        {"--alarms",
         tarno + " undo missing.bam out.bam --alarms {}",
         "alarms.json",
         "the alarms file " + block,
         {1, "| FATAL | ERROR: ", ""},
         {1, "| FATAL | ERROR: ", "\"message\": "}},
        {"simulate-reads' BAM", simulate + "sim", "sim.bam", "output " + block, refusedDevice, refusedPipe},
        {"simulate-reads' truth", simulate + "sim", "sim.truth.tsv", "output " + block, refusedDevice, refusedPipe},
        {"bam-roundtrip's output",
         roundtrip + " {}",
         "rt.bam",
         "output " + block,
         {1, "not a regular file", ""},
         {1, "not a regular file", ""}},
        {"bam-roundtrip's index",
         roundtrip + " rt.bam",
         "rt.bam.vki",
         "output " + block,
         {1, "not a regular file", ""},
         {1, "not a regular file", ""}},
    };
    for (const DeviceRow& row : rows) {
        for (const Standing kind :
             {Standing::BlockDevice, Standing::LinkToBlockDevice, Standing::CharacterDevice, Standing::Pipe}) {
            SCOPED_TRACE(row.what + " at a " + StandingName(kind));
            const TempDir folder;
            const fs::path name = folder.Path() / row.name;
            std::unique_ptr<ScratchBlockDevice> disk;
            if (kind == Standing::BlockDevice || kind == Standing::LinkToBlockDevice) {
                disk = std::make_unique<ScratchBlockDevice>(folder.Path(),
                                                            kind == Standing::BlockDevice ? row.name : "disk");
                if (!disk->WhyNone().empty()) GTEST_SKIP() << disk->WhyNone();
                if (kind == Standing::LinkToBlockDevice) fs::create_symlink("disk", name);
            } else if (kind == Standing::CharacterDevice) {
                // The null device's number, in the test's own folder.
                ASSERT_EQ(::mknod(name.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0) << std::strerror(errno);
            } else {
                ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0) << std::strerror(errno);
            }
            const std::set<std::string> before = FolderEntries(folder.Path());
            // The pipe's reader copies all that reaches it and ends at the pipe's end: once the
            // command is done and the test lets its hold go.
            std::unique_ptr<PipeHold> hold;
            std::unique_ptr<Process> reader;
            if (kind == Standing::Pipe) {
                hold = std::make_unique<PipeHold>(name);
                ASSERT_TRUE(hold->Held()) << std::strerror(errno);
                ProcessOptions readsThePipe;
                readsThePipe.standardInput = hold->ReadEnd();
                reader = std::make_unique<Process>(std::vector<std::string>{"/bin/cat"}, readsThePipe);
            }
            const std::string command = "timeout 120 " + WithName(row.command, row.name);
            const ProgramRun run = RunShell("cd " + ShellQuoted(folder.Path().string()) + " && " + command);
            if (disk) {
                EXPECT_EQ(run.exitCode, 1) << run.err;
                // A link is named as one: "is a symbolic link to a block device".
                std::string refusal = row.refusal;
                if (kind == Standing::LinkToBlockDevice) {
                    refusal.replace(refusal.find("is a block"), 4, "is a symbolic link to a");
                }
                EXPECT_THAT(run.err, HasSubstr(WithName(refusal, row.name))) << run.err;
                // Refused before the run: nothing was made beside what stood.
                EXPECT_EQ(FolderEntries(folder.Path()), before);
                if (disk->WhyNoMarker().empty()) {
                    EXPECT_TRUE(disk->FirstBytes() == ScratchBlockDevice::Marker())
                        << "the block device's first bytes changed";
                }
                EXPECT_FALSE(fs::is_regular_file(name));
            } else {
                const DeviceOutcome& expected = kind == Standing::Pipe ? row.pipe : row.characterDevice;
                EXPECT_EQ(run.exitCode, expected.exitCode) << run.err;
                if (expected.err.empty()) {
                    EXPECT_EQ(run.err, "");
                } else {
                    EXPECT_THAT(run.err, HasSubstr(WithName(expected.err, row.name)));
                }
                if (reader) {
                    hold->LetGo();
                    const ProcessResult copied = reader->Wait(kTestDeadline);
                    EXPECT_EQ(copied.exitCode, 0) << copied.output;
                    if (!expected.read.empty()) {
                        EXPECT_THAT(copied.output, HasSubstr(expected.read));
                    }
                }
                EXPECT_TRUE(kind == Standing::Pipe ? fs::is_fifo(name) : fs::is_character_file(name));
            }
        }
    }
}

}  // namespace
