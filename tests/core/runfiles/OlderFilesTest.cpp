// What a run does with the files its outputs replace: their cached pages dropped at the start, and
// a large one handed to a holder process at the end, which must leave no name, no descriptor and
// no process behind.
#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/runfiles/OlderFiles.h"
#include "core/runfiles/OutputFile.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

// Named: the unity build joins the anonymous namespaces of this folder's tests.
namespace older_files_test {

namespace fs = std::filesystem;
using Veskor::TestSupport::Lines;
using Veskor::TestSupport::ReadFile;
using Veskor::TestSupport::RunInChild;
using Veskor::TestSupport::TempDir;
using Veskor::TestSupport::WriteFile;
using Veskor::Utility::OutputSet;
using Veskor::Utility::PendingOutput;

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator{folder}) names.insert(entry.path().filename().string());
    return names;
}

// The processes with a descriptor of the file with `file`'s device and inode, as "pid/fd".
std::vector<std::string> Holders(const struct stat& file)
{
    std::vector<std::string> holders;
    std::error_code error;
    for (const auto& process : fs::directory_iterator{"/proc", error}) {
        const std::string pid = process.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code gone;
        for (const auto& fd : fs::directory_iterator{process.path() / "fd", gone}) {
            struct stat info
            {};
            if (::stat(fd.path().c_str(), &info) == 0 && info.st_dev == file.st_dev && info.st_ino == file.st_ino) {
                holders.push_back(pid + "/" + fd.path().filename().string());
            }
        }
    }
    return holders;
}

// Pages of the file now in the page cache.
std::size_t CachedPages(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_RDONLY);
    struct stat info
    {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size == 0) return 0;
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) return 0;
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident((size + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page));
    std::size_t cached = 0;
    if (::mincore(mapped, size, resident.data()) == 0) {
        for (const unsigned char byte : resident) cached += byte & 1;
    }
    ::munmap(mapped, size);
    return cached;
}

// A file as large as the holder takes, written out, so that it takes its blocks on any file system.
bool WriteLargeFile(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string chunk(std::size_t{1} << 20, 'o');
    bool written = true;
    for (long long size = 0; written && size < Veskor::Utility::kHeldFileBytes; size += chunk.size()) {
        written = ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
    }
    struct stat info
    {};
    written = written && ::fstat(fd, &info) == 0 &&
              static_cast<long long>(info.st_blocks) * 512 >= Veskor::Utility::kHeldFileBytes;
    ::close(fd);
    return written;
}

// Commits "new bam" at `bam` and "new csv" at `csv` as one set, over what stands there.
void CommitNewBamAndCsv(const std::string& bam, const std::string& csv)
{
    PendingOutput newBam = PendingOutput::Create(bam);
    PendingOutput newCsv = PendingOutput::Create(csv);
    newBam.Write("new bam");
    newCsv.Write("new csv");
    OutputSet set;
    set.Add(newBam);
    set.Add(newCsv);
    set.Commit();
}

// A set replacing a large older file and a small one: the new files stand, every older name is
// gone, the committing process keeps no descriptor of the large file, and whatever held it lets
// it go, so that the file system frees it.
TEST(OlderFiles, ALargeOlderFileReplacedIsLetGoWithNothingLeftBehind)
{
    const TempDir dir;
    const std::string bam = dir.File("out.bam");
    const std::string csv = dir.File("out.csv");
    {
        const int fd = ::open(bam.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::posix_fallocate(fd, 0, Veskor::Utility::kHeldFileBytes + 4096), 0);
        ::close(fd);
    }
    WriteFile(csv, "older csv");
    struct stat older
    {};
    ASSERT_EQ(::stat(bam.c_str(), &older), 0);
    ASSERT_GE(static_cast<long long>(older.st_blocks) * 512, Veskor::Utility::kHeldFileBytes);
    // Keeps the older file for the checks below; the set sees it known by one name, as ever.
    const int ours = ::open(bam.c_str(), O_PATH);
    ASSERT_GE(ours, 0);

    // In a child: a set committed here would mark this process's outputs as in place.
    const int status = RunInChild([&] {
        CommitNewBamAndCsv(bam, csv);
        const std::string inherited = std::to_string(::getpid()) + "/" + std::to_string(ours);
        for (const std::string& holder : Holders(older)) {
            if (holder != inherited && holder.rfind(std::to_string(::getpid()) + "/", 0) == 0) return 2;
        }
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the committing process kept a descriptor of the older file";
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"out.bam", "out.csv"}));
    EXPECT_EQ(ReadFile(bam), "new bam");
    EXPECT_EQ(ReadFile(csv), "new csv");
    struct stat now
    {};
    ASSERT_EQ(::fstat(ours, &now), 0);
    EXPECT_EQ(now.st_nlink, 0U);

    const std::string self = std::to_string(::getpid()) + "/" + std::to_string(ours);
    std::vector<std::string> others;
    for (int wait = 0; wait < 6000; ++wait) {
        others.clear();
        for (const std::string& holder : Holders(older)) {
            if (holder != self) others.push_back(holder);
        }
        if (others.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    EXPECT_TRUE(others.empty()) << "still held by " << others.front() << " a minute after the run";
    ::close(ours);
}

// The children of this process.
std::vector<std::string> Children()
{
    const std::string self = "PPid:\t" + std::to_string(::getpid());
    std::vector<std::string> children;
    std::error_code error;
    for (const auto& process : fs::directory_iterator{"/proc", error}) {
        const std::string pid = process.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        for (const std::string& line : Lines(ReadFile(process.path() / "status"))) {
            if (line == self) children.push_back(pid);
        }
    }
    return children;
}

// What the holder of the test below showed while it held the file: its blocked signals and its
// working folder.
std::string holderSeen;

// Runs in the forking process as the holder starts, before the names are removed, so while the
// holder waits for them to go. Once it has closed the descriptors it does not hold, it has set
// its signals and folder too.
void SeeTheHolder()
{
    const std::vector<std::string> children = Children();
    if (children.size() != 1) {
        holderSeen = std::to_string(children.size()) + " children";
        return;
    }
    const fs::path holder = fs::path{"/proc"} / children.front();
    for (int wait = 0; wait < 6000; ++wait) {
        std::error_code error;
        const auto open = std::distance(fs::directory_iterator{holder / "fd", error}, fs::directory_iterator{});
        if (!error && open == 2) break;  // the held file and its end of the pipe
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    holderSeen.clear();
    for (const std::string& line : Lines(ReadFile(holder / "status"))) {
        if (line.rfind("SigBlk:", 0) == 0) holderSeen += line + "\n";
    }
    std::error_code error;
    holderSeen += "cwd " + fs::read_symlink(holder / "cwd", error).string();
}

// The holder takes signals as a new process would, none blocked, although the thread that
// forks it blocks those its watcher waits for; and it never keeps the run's working folder busy.
TEST(OlderFiles, TheHolderBlocksNoSignalAndLeavesTheWorkingFolder)
{
    const TempDir dir;
    const fs::path folder = dir.Path() / "outputs";
    fs::create_directory(folder);
    const int status = RunInChild([&] {
        sigset_t all;
        ::sigfillset(&all);
        if (::sigprocmask(SIG_BLOCK, &all, nullptr) != 0 || ::chdir(folder.c_str()) != 0 ||
            !WriteLargeFile("out.bam") || ::pthread_atfork(nullptr, SeeTheHolder, nullptr) != 0) {
            return 100;
        }
        Veskor::Utility::RemoveOlderFiles({"out.bam"});
        WriteFile(dir.File("seen"), holderSeen);
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << "cannot set up the run";
    EXPECT_EQ(ReadFile(dir.File("seen")), "SigBlk:\t0000000000000000\ncwd /");
    EXPECT_EQ(Names(folder), std::set<std::string>{});
}

// A run that can start no process (under a process limit) removes the older names itself: a large
// older file is no name in the folder either, and the new files stand.
TEST(OlderFiles, WithoutAHolderTheOlderNamesAreRemovedAllTheSame)
{
    const TempDir dir;
    const fs::path folder = dir.Path() / "outputs";
    fs::create_directory(folder);
    const auto [cannot, status] = Veskor::TestSupport::RunInChildUnableToFork(folder, [] {
        if (!WriteLargeFile("out.bam")) return 100;
        WriteFile("out.csv", "older csv");
        // In a child: a set committed here would mark this process's outputs as in place.
        try {
            CommitNewBamAndCsv("out.bam", "out.csv");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the set failed: %s\n", e.what());
            return 1;
        }
        return 0;
    });
    if (!cannot.empty()) GTEST_SKIP() << "no process limit can be set: " << cannot;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_NE(WEXITSTATUS(status), 100) << "cannot write a large older file";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Names(folder), (std::set<std::string>{"out.bam", "out.csv"}));
    EXPECT_EQ(ReadFile(folder / "out.bam"), "new bam");
    EXPECT_EQ(ReadFile(folder / "out.csv"), "new csv");
}

// The pages of the regular file at a name are dropped and its bytes kept; never those of what a
// link points to; and a pipe at the name is not opened (which would wait for a writer). Only the
// file counts as one an output replaces.
TEST(OlderFiles, TheCachedPagesOfTheFileAtANameAreDropped)
{
    const TempDir dir;
    struct statfs kind
    {};
    if (::statfs(dir.Path().c_str(), &kind) == 0 && kind.f_type == TMPFS_MAGIC) {
        GTEST_SKIP() << "a memory file system keeps every page";
    }
    const std::string bytes(std::size_t{1} << 22, 'b');
    const std::string file = dir.File("out.bam");
    const std::string target = dir.File("target.bam");
    WriteFile(file, bytes);
    WriteFile(target, bytes);
    ::sync();  // pages not yet written out cannot be dropped
    ASSERT_GT(CachedPages(file), 0U);
    ASSERT_GT(CachedPages(target), 0U);
    fs::create_symlink(target, dir.File("link.bam"));
    ASSERT_EQ(::mkfifo(dir.File("pipe.bam").c_str(), 0644), 0);

    // Whether the name holds a file an output would replace.
    EXPECT_TRUE(Veskor::Utility::DropCachedPages(file));
    EXPECT_FALSE(Veskor::Utility::DropCachedPages(dir.File("link.bam")));
    EXPECT_FALSE(Veskor::Utility::DropCachedPages(dir.File("pipe.bam")));
    EXPECT_FALSE(Veskor::Utility::DropCachedPages(dir.File("missing.bam")));

    EXPECT_EQ(CachedPages(file), 0U);
    EXPECT_GT(CachedPages(target), 0U);
    EXPECT_EQ(ReadFile(file), bytes);
}

}  // namespace older_files_test
