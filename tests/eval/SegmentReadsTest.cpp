// segment-reads as its users run it: the evaluation front end of the finders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/Command.h"
#include "tests/support/Files.h"
#include "tests/support/Simulation.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

using namespace Veskor::TestSupport;
using ::testing::HasSubstr;

// Read r1 is 30 C bases, adapter x, 30 C bases, the reverse complement of adapter y, then 30 C
// bases, 130 in all. r2 is four bases with no adapter. So the insert [50,80) between adapters 0
// and 1 is PASSED, and the C runs at both ends are RANDOM. r2 gets an empty piece labelled -1 at
// [0,0), ahead of a FAILED piece over all four bases.
TEST(SegmentReads, PrintsEveryPieceInReadOrder)
{
    const TempDir folder;
    std::ofstream(folder.File("a.fasta")) << ">x\nGATCGGAAGAGCACACGTCT\n>y\nTTGGCCAAGGTTCCAATGCA\n";
    const std::string filler(30, 'C');
    std::ofstream(folder.File("r.fastq"))
        << "@r1\n"
        << filler << "GATCGGAAGAGCACACGTCT" << filler << "TGCATTGGAACCTTGGCCAA" << filler << "\n+\n"
        << std::string(130, 'I') << "\n@r2\nACGT\n+\nIIII\n";
    const auto run = RunShell(BinPath("segment-reads") + " " + folder.File("a.fasta") + " " + folder.File("r.fastq"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out,
              "read\tbegin\tend\tlabel\tleft\tright\n"
              "r1\t0\t30\tRANDOM\t-1\t-1\n"
              "r1\t30\t50\t0\t-1\t-1\n"
              "r1\t50\t80\tPASSED\t0\t1\n"
              "r1\t80\t100\t1\t-1\t-1\n"
              "r1\t100\t130\tRANDOM\t-1\t-1\n"
              "r2\t0\t0\t-1\t-1\t-1\n"
              "r2\t0\t4\tFAILED\t-1\t-1\n");
    // The chunk algorithm with two threads prints only the header line for these files. Only its
    // standard output is checked here, not its exit status.
    const auto chunk = RunShell(BinPath("segment-reads") + " --algorithm chunk -j 2 " + folder.File("a.fasta") + " " +
                                folder.File("r.fastq"));
    EXPECT_EQ(chunk.out, "read\tbegin\tend\tlabel\tleft\tright\n");
    // Each option is rejected with exit status 1: an unknown algorithm, a non-numeric distance, a
    // non-boolean flag value and zero threads. The option text is streamed so a failure names the
    // culprit.
    for (const std::string& bad :
         std::vector<std::string>{"--algorithm best", "--max-edit-distance two", "--disable-post-filter=maybe", "-j 0"})
        EXPECT_EQ(
            RunShell(BinPath("segment-reads") + " " + bad + " " + folder.File("a.fasta") + " " + folder.File("r.fastq"))
                .exitCode,
            1)
            << bad;
    // Giving only one input file is a command-line error.
    EXPECT_EQ(RunShell(BinPath("segment-reads") + " " + folder.File("a.fasta")).exitCode, 1);
    // An adapter file that does not exist fails the run instead of yielding an empty table.
    EXPECT_EQ(
        RunShell(BinPath("segment-reads") + " " + folder.File("missing.fasta") + " " + folder.File("r.fastq")).exitCode,
        1);
}

// Files from other tools: CRLF line ends and blank lines change no piece, since segment-reads
// reads adapters and reads through the FASTA reader's record rules.
TEST(SegmentReads, CrlfAndBlankLinesGiveTheSamePieces)
{
    // Six simulated reads over four adapters with a fixed seed, so both runs below see exactly the
    // same records.
    const SimulatedReads simulated{
        "--reads 6 --adapters 4 --insert-min-len 300 --insert-max-len 500 --kinetics --seed 11"};
    const std::string directory = simulated.Folder().Path().string();
    // A blank line after every header and at the end, and CR before every LF.
    const std::string dos = "awk '{print} /^>/{print \"\"} END{print \"\"}' | sed 's/$/\\r/'";
    // Each FASTA file gets a converted copy with a dos. prefix in the same folder. The setup must
    // succeed or the comparison below means nothing.
    for (const std::string file : {"sim.adapters.fasta", "sim.reads.fasta"})
        ASSERT_EQ(RunShell("cd '" + directory + "' && cat " + file + " | " + dos + " > dos." + file).exitCode, 0);
    // Standard output only: the figures on standard error hold a speed.
    const auto unix = RunShell("cd '" + directory + "' && '" + BinPath("segment-reads") +
                               "' sim.adapters.fasta sim.reads.fasta 2>/dev/null");
    const auto windows = RunShell("cd '" + directory + "' && '" + BinPath("segment-reads") +
                                  "' dos.sim.adapters.fasta dos.sim.reads.fasta 2>/dev/null");
    ASSERT_EQ(unix.exitCode, 0);
    ASSERT_EQ(windows.exitCode, 0);
    // At least one PASSED piece shows the Unix run cut real inserts, so equal outputs are not just
    // two empty tables.
    EXPECT_THAT(unix.out, HasSubstr("\tPASSED\t"));
    EXPECT_EQ(windows.out, unix.out);
    // The converted read file must really hold a header ending in CR LF followed by a blank CR LF
    // line. This proves the awk and sed step changed the file.
    EXPECT_NE(
        ReadFile(simulated.Folder().Path() / "dos.sim.reads.fasta").find(">tarno-simulated-movie-Z/0/ccs\r\n\r\n"),
        std::string::npos);
}

// Where no worker thread can be started (a process limit), the run fails with a message saying
// so, as any failure does, instead of ending on an abort.
TEST(SegmentReads, AWorkerThatCannotStartFailsTheRunWithAMessage)
{
    // The program runs from a copy an unprivileged user can reach. When that user cannot reach it,
    // the reason is reported and the test is skipped.
    const UnprivilegedCopies copies{{BinPath("segment-reads")}};
    const std::string program = copies.Of(BinPath("segment-reads"));
    const std::string cannotReach = WhyUnprivilegedUserCannotReach({program});
    if (!cannotReach.empty()) GTEST_SKIP() << cannotReach;
    const TempDir dir;
    const std::filesystem::path folder = dir.Path() / "run";
    std::filesystem::create_directory(folder);
    WriteFile(folder / "a.fasta", ">x\nGATCGGAAGAGCACACGTCT\n");
    WriteFile(folder / "r.fasta", ">r\nACGTACGTACGT\n");
    // In the child, where no new process can be started, standard error is redirected to the file
    // err in the run folder. The program is then exec'd with two worker threads. The returns 100
    // and 101 mark a failed redirect or a failed exec, and both differ from the expected status 1.
    const auto [cannot, status] = RunInChildUnableToFork(folder, [&program] {
        const int err = ::open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) return 100;
        const char* arguments[] = {program.c_str(), "-j", "2", "a.fasta", "r.fasta", nullptr};
        ::execv(program.c_str(), const_cast<char* const*>(arguments));
        return 101;
    });
    // A non-empty first value means no process limit could be set, which is a reason to skip, not
    // to fail.
    if (!cannot.empty()) GTEST_SKIP() << "no process limit can be set: " << cannot;
    // An abort would end the child by a signal; the signal number is printed so that case is told
    // apart.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The message names which worker could not start and the total count, followed by the reason.
    EXPECT_THAT(ReadFile(folder / "err"), HasSubstr("segment-reads ERROR: could not start worker thread 1 of 2: "));
}
