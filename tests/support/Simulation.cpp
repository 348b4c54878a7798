#include "tests/support/Simulation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/support/Command.h"

namespace Veskor::TestSupport {
namespace {

namespace fs = std::filesystem;

// 64-bit FNV-1a: a folder name for a text, stable across processes and builds.
uint64_t Fnv1a(const std::string& text, uint64_t hash = 14695981039346656037ULL)
{
    for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ULL;
    return hash;
}

std::string Hex(uint64_t value)
{
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

// What tells one build of a program from another: its size and the time it was last written.
std::string BuildStamp(const std::string& program)
{
    struct stat status
    {};
    if (::stat(program.c_str(), &status) != 0) throw std::runtime_error{"cannot find " + program};
    return std::to_string(status.st_size) + "@" + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec);
}

// An exclusive lock on a file, held while this object lives.
class FileLock
{
public:
    explicit FileLock(const fs::path& file) : fd_{::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)}
    {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error{"cannot lock " + file.string()};
    }
    ~FileLock() { ::close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

// Simulates and splits into `folder`, which must not exist yet, by way of a folder beside it so
// that a stopped process never leaves a folder that looks whole.
void MakeSplitReads(const std::string& simulateOptions, const fs::path& folder)
{
    fs::path part = folder;
    part += ".part";
    fs::remove_all(part);
    fs::create_directories(part);
    const SplitReads made{simulateOptions};
    for (const std::string name : {"sim.bam", "sim.adapters.fasta"}) {
        fs::copy_file(fs::path{made.Reads().Folder().Path()} / name, part / name);
    }
    for (const auto& entry : fs::directory_iterator{made.SegmentsFolder().Path()}) {
        fs::copy_file(entry.path(), part / entry.path().filename());
    }
    fs::rename(part, folder);
}

}  // namespace

SimulatedReads::SimulatedReads(const std::string& options) : prefix_{folder_.File("sim")}
{
    std::vector<std::string> arguments{BinPath("simulate-reads")};
    std::istringstream words{options};
    for (std::string word; words >> word;) arguments.push_back(word);
    arguments.push_back(prefix_);
    const auto run = RunCommand(arguments);
    if (run.exitCode != 0) throw std::runtime_error{"simulate-reads " + options + " failed: " + run.err};
}

SplitReads::SplitReads(const std::string& simulateOptions) : reads_{simulateOptions}
{
    const auto run = RunCommand({BinPath("tarno"), "split", reads_.Bam(), reads_.AdaptersFasta(), Segments()});
    if (run.exitCode != 0) throw std::runtime_error{"tarno split failed: " + run.err};
}

const SharedSplitReads& SharedSplitReads::Of(const std::string& simulateOptions)
{
    static std::mutex mutex;
    static std::map<std::string, const SharedSplitReads> made;
    const std::lock_guard<std::mutex> lock{mutex};
    if (const auto found = made.find(simulateOptions); found != made.end()) return found->second;

    const fs::path inputs = fs::path{BinPath("tarno")}.parent_path().parent_path() / "test-inputs";
    fs::create_directories(inputs);
    const std::string options = Hex(Fnv1a(simulateOptions));
    const std::string builds = Hex(Fnv1a(BuildStamp(BinPath("simulate-reads")) + BuildStamp(BinPath("tarno"))));
    const fs::path folder = inputs / (options + "-" + builds);
    const FileLock building{inputs / ".lock"};
    if (!fs::exists(folder)) {
        // Those of older builds are stale.
        for (const auto& entry : fs::directory_iterator{inputs}) {
            if (entry.path().filename().string().starts_with(options + "-")) fs::remove_all(entry.path());
        }
        MakeSplitReads(simulateOptions, folder);
    }
    return made.emplace(simulateOptions, SharedSplitReads{folder}).first->second;
}

}  // namespace Veskor::TestSupport
