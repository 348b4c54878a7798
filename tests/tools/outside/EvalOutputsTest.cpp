// Every program of build/bin that writes under names the user gives keeps tarno's promise on
// them: what is not a regular file at a name is refused before anything is written, a link that
// appears at a name mid-run is replaced and never written through, and a failed run leaves every
// file as it stood.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/RenameFaults.h"
#include "tests/support/ScratchDev.h"
#include "tests/support/Simulation.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using Veskor::TestSupport::BinPath;
using Veskor::TestSupport::FolderContents;
using Veskor::TestSupport::Process;
using Veskor::TestSupport::ProcessOptions;
using Veskor::TestSupport::ProcessResult;
using Veskor::TestSupport::ScratchBlockDevice;
using Veskor::TestSupport::TempDir;

const Veskor::TestSupport::SharedSplitReads& WriterInputs()
{
    return Veskor::TestSupport::SharedSplitReads::Of(
        "--seed 7 --reads 4 --adapters 2 --insert-min-len 300 --insert-max-len 500");
}

// A program run in a folder of its own, writing there under relative names, and the names it
// writes that the rows put something at: the first, a middle and the last one written (tarno's
// own are the subject of the tests of its runs).
struct Writer
{
    std::string what;
    std::vector<std::string> arguments;
    std::vector<std::string> names;
};

std::vector<Writer> EvalWriters()
{
    const auto& in = WriterInputs();
    return {
        {"simulate-reads",
         {BinPath("simulate-reads"), "--reads", "2", "--adapters", "2", "--seed", "3", "--fastq", "sim"},
         {"sim.adapters.fasta", "sim.reads.fasta", "sim.reads.fastq"}},
        {"bam-roundtrip", {BinPath("bam-roundtrip"), "--pieces", "2", in.Bam(), "out.bam"}, {"out.bam", "out.bam.vki"}},
        {"tarno split",
         {BinPath("tarno"), "split", "-j", "1", in.Bam(), in.Adapters(), "out.bam"},
         {"out.summary.json"}},
    };
}

ProcessResult RunIn(const Writer& writer, const TempDir& folder, ProcessOptions options = {})
{
    options.directory = folder.Path().string();
    Process run{writer.arguments, options};
    return run.Wait(Veskor::TestSupport::kTestDeadline);
}

// What stands at a name before the run.
enum class AtName
{
    Pipe,
    LinkToPipe,
    Socket,
    Folder,
    CharacterDevice,
    BlockDevice,
    LinkToBlockDevice,
};

const char* KindText(AtName kind)
{
    switch (kind) {
        case AtName::Pipe: return "a pipe nobody reads";
        case AtName::LinkToPipe: return "a link to a pipe nobody reads";
        case AtName::Socket: return "a socket";
        case AtName::Folder: return "a folder";
        case AtName::CharacterDevice: return "a character device";
        case AtName::BlockDevice: return "a block device";
        case AtName::LinkToBlockDevice: return "a link to a block device";
    }
    return "";
}

// How the refusal names what stands at an output name.
const char* RefusedKindText(AtName kind)
{
    switch (kind) {
        case AtName::Pipe: return "a named pipe (FIFO)";
        case AtName::LinkToPipe: return "a symbolic link to a named pipe (FIFO)";
        case AtName::Socket: return "a socket";
        case AtName::Folder: return "a folder";
        case AtName::CharacterDevice: return "a character device";
        case AtName::BlockDevice: return "a block device";
        case AtName::LinkToBlockDevice: return "a symbolic link to a block device";
    }
    return "";
}

// A socket bound at `name` in `folder`, made in a child that works there (a socket's path is short).
void MakeSocket(const TempDir& folder, const std::string& name)
{
    const int status = Veskor::TestSupport::RunInChild([&] {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && ::chdir(folder.Path().c_str()) == 0 &&
                           ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        return bound ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no socket at " << name;
}

// Puts `kind` at `name`; the block device, when one is made, in `disk`. False when the machine
// cannot make it here (device nodes as another user than root).
bool PutAt(AtName kind, const TempDir& folder, const std::string& name, std::unique_ptr<ScratchBlockDevice>& disk)
{
    const fs::path path = folder.Path() / name;
    switch (kind) {
        case AtName::Pipe: return ::mkfifo(path.c_str(), 0666) == 0;
        case AtName::LinkToPipe:
            fs::create_symlink("pipe", path);
            return ::mkfifo(folder.File("pipe").c_str(), 0666) == 0;
        case AtName::Socket: MakeSocket(folder, name); return fs::is_socket(path);
        case AtName::Folder: return fs::create_directory(path);
        case AtName::CharacterDevice:
            // The null device's number, in the test's own folder.
            return ::geteuid() == 0 && ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
        case AtName::BlockDevice:
        case AtName::LinkToBlockDevice:
            disk = std::make_unique<ScratchBlockDevice>(folder.Path(), kind == AtName::BlockDevice ? name : "disk");
            if (!disk->WhyNone().empty()) return false;
            if (kind == AtName::LinkToBlockDevice) fs::create_symlink("disk", path);
            return true;
    }
    return false;
}

void ExpectDiskUntouched(const std::unique_ptr<ScratchBlockDevice>& disk)
{
    if (disk && disk->WhyNoMarker().empty()) {
        EXPECT_TRUE(disk->FirstBytes() == ScratchBlockDevice::Marker()) << "the block device's first bytes changed";
    }
}

// Whatever stands at any name a program writes, if it is not a regular file, is refused before
// anything is written: no hang on a pipe, no file rewritten before the refusal, no device written.
TEST(EvalOutputs, WhatIsNotARegularFileAtAnOutputNameIsRefusedBeforeAnythingIsWritten)
{
    for (const Writer& writer : EvalWriters()) {
        for (const std::string& name : writer.names) {
            for (const AtName kind : {AtName::Pipe, AtName::LinkToPipe, AtName::Socket, AtName::Folder,
                                      AtName::CharacterDevice, AtName::BlockDevice, AtName::LinkToBlockDevice}) {
                SCOPED_TRACE(writer.what + ", " + KindText(kind) + " at " + name);
                const TempDir folder;
                std::unique_ptr<ScratchBlockDevice> disk;
                if (!PutAt(kind, folder, name, disk)) continue;
                const auto before = FolderContents(folder.Path());
                const ProcessResult result = RunIn(writer, folder);
                EXPECT_EQ(result.exitCode, 1) << result.output;
                const bool block = kind == AtName::BlockDevice || kind == AtName::LinkToBlockDevice;
                EXPECT_THAT(result.output, HasSubstr((block ? "output is " + std::string{RefusedKindText(kind)} +
                                                                  ", which is never written:"
                                                            : "output exists and is not a regular file but " +
                                                                  std::string{RefusedKindText(kind)} + ":") +
                                                     "\n  file: " + name));
                EXPECT_EQ(FolderContents(folder.Path()), before);
                ExpectDiskUntouched(disk);
            }
        }
    }
}

// A link to a block device (or to a file, where no block device can be made) put at an output
// name while the run is under way, just before its first rename, is replaced by the output as
// `mv` would replace it: what it leads to is never written.
TEST(EvalOutputs, ALinkPutAtAnOutputNameMidRunIsReplacedNotWrittenThrough)
{
    for (const Writer& writer : EvalWriters()) {
        for (const std::string& name : writer.names) {
            SCOPED_TRACE(writer.what + ", a link put at " + name);
            const TempDir folder;
            auto disk = std::make_unique<ScratchBlockDevice>(folder.Path(), "disk");
            if (!disk->WhyNone().empty()) {
                disk.reset();
                Veskor::TestSupport::WriteFile(folder.File("disk"), "keep me");
            }
            ProcessOptions options;
            options.directory = folder.Path().string();
            options.environment = {Veskor::TestSupport::RenameFaultsLibrary(), Veskor::TestSupport::StopAtRename(1)};
            Process run{writer.arguments, options};
            ASSERT_TRUE(Veskor::TestSupport::WaitUntilStopped(run)) << run.Wait().output;
            fs::create_symlink("disk", folder.File("swap"));
            fs::rename(folder.File("swap"), folder.File(name));
            run.Signal(SIGCONT);
            const ProcessResult result = run.Wait(Veskor::TestSupport::kTestDeadline);
            EXPECT_EQ(result.exitCode, 0) << result.output;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.File(name))));
            ExpectDiskUntouched(disk);
            if (!disk) {
                EXPECT_EQ(Veskor::TestSupport::ReadFile(folder.File("disk")), "keep me");
            }
        }
    }
}

// A run that fails (here at a file size limit, as on a full disk) over an earlier run's outputs
// leaves every one of them byte for byte, and nothing beside them.
TEST(EvalOutputs, AFailedRunLeavesTheEarlierOutputsAsTheyStood)
{
    for (const Writer& writer : EvalWriters()) {
        SCOPED_TRACE(writer.what);
        const TempDir folder;
        const ProcessResult earlier = RunIn(writer, folder);
        ASSERT_EQ(earlier.exitCode, 0) << earlier.output;
        const auto before = FolderContents(folder.Path());
        ProcessOptions limited;
        limited.fileSizeLimit = 1024;
        const ProcessResult failed = RunIn(writer, folder, limited);
        EXPECT_EQ(failed.signal, 0) << failed.output;
        EXPECT_EQ(failed.exitCode, 1) << failed.output;
        // One message, naming the file and the system's reason.
        EXPECT_THAT(failed.output, HasSubstr("\n  file: "));
        EXPECT_THAT(failed.output, HasSubstr("reason: File too large"));
        EXPECT_THAT(failed.output, testing::Not(HasSubstr("[E::")));
        EXPECT_EQ(FolderContents(folder.Path()), before);
    }
}

// segment-reads writes standard output only; a pipe for its reads file is refused, never waited on.
TEST(EvalOutputs, SegmentReadsRefusesAPipeForItsReads)
{
    const TempDir folder;
    ASSERT_EQ(::mkfifo(folder.File("reads.fasta").c_str(), 0666), 0);
    const auto before = FolderContents(folder.Path());
    const Writer segment{"segment-reads", {BinPath("segment-reads"), WriterInputs().Adapters(), "reads.fasta"}, {}};
    const ProcessResult result = RunIn(segment, folder);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_THAT(result.output, HasSubstr("input is not a regular file but a named pipe (FIFO):\n  file: reads.fasta"));
    EXPECT_EQ(FolderContents(folder.Path()), before);
}

}  // namespace
