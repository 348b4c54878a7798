// BGZF compression of a BAM stream: tarno's writer (igzip level 1) against htslib's (its
// deflate at level 1, as BAM files are written today), on the uncompressed stream of 100
// simulated 15-20 kb reads made at start-up by simulate-reads from the same folder: with
// qualities and per-base tags (`tags`, compressing to about 3/4) and bases alone
// (`bases`, to about 1/5). Blocks alone on one thread (`*Blocks`), then whole files written into
// memory the way the BAM writer writes them (the header ending its block, a record that would
// not fit starting a new one) with 1 and 4 compressing threads; tarno's writer fills blocks on
// the calling thread and writes them on one more. MB/s of uncompressed stream over wall time;
// the counter `ratio` is the file size over the stream size.
#include <benchmark/benchmark.h>
#include <htslib/bgzf.h>
#include <htslib/sam.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bam/io/BgzfBlockCompressor.h"
#include "bam/io/BgzfWriter.h"

namespace {

using namespace Veskor::BAM;

struct Stream
{
    std::string bytes;
    std::size_t headerSize = 0;
    std::vector<std::size_t> recordSizes;
};

Stream ReadStream(const std::string& bam)
{
    Stream stream;
    BGZF* in = bgzf_open(bam.c_str(), "r");
    if (in == nullptr) throw std::runtime_error{"cannot open " + bam};
    std::vector<char> buffer(1 << 16);
    ssize_t got = 0;
    while ((got = bgzf_read(in, buffer.data(), buffer.size())) > 0) stream.bytes.append(buffer.data(), got);
    bgzf_close(in);

    samFile* file = sam_open(bam.c_str(), "r");
    sam_hdr_t* header = file == nullptr ? nullptr : sam_hdr_read(file);
    if (header == nullptr) throw std::runtime_error{"cannot read " + bam};
    bam1_t* record = bam_init1();
    std::size_t records = 0;
    while (sam_read1(file, header, record) >= 0) {
        // 36 is the 4-byte block_size field plus the 32-byte fixed core; htslib pads the read name
        // in l_data with l_extranul NULs that the file does not hold, so subtracting them gives
        // the record's length in the stream, e.g. l_data 1000 with 2 padding bytes gives 1034.
        stream.recordSizes.push_back(36 + static_cast<std::size_t>(record->l_data) - record->core.l_extranul);
        records += stream.recordSizes.back();
    }
    bam_destroy1(record);
    sam_hdr_destroy(header);
    sam_close(file);
    // The header is taken to be every byte before the first record: the whole stream less the
    // summed record lengths.
    stream.headerSize = stream.bytes.size() - records;
    return stream;
}

Stream Simulate(const std::string& options)
{
    // simulate-reads is run from the folder of the running executable, found through the Linux
    // /proc/self/exe link.
    const auto bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    // The process id keeps the scratch folders of concurrent runs apart.
    const auto folder = std::filesystem::temp_directory_path() / ("tarno-bench-bgzf-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string prefix = (folder / "reads").string();
    const std::string command = (bin / "simulate-reads").string() +
                                " --seed 17 --reads 100 --insert-min-len 1000 --insert-max-len 1300 " + options + " " +
                                prefix + " > /dev/null";
    // std::system returns nonzero when the command fails or exits nonzero; the tool's standard
    // output is discarded.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    Stream read = ReadStream(prefix + ".bam");
    // Only the in-memory stream is kept, so the simulated files are removed at once.
    std::filesystem::remove_all(folder);
    return read;
}

enum class Workload
{
    Tags,
    Bases
};

const Stream& Reads(Workload workload)
{
    // Function-local statics: each workload is simulated once, on first use, and shared by every
    // benchmark and iteration after it.
    static const Stream tags = Simulate("--per-base-tags");
    static const Stream bases = Simulate("--no-qualities");
    return workload == Workload::Tags ? tags : bases;
}

// A file in memory, emptied before each run.
class MemoryFile
{
public:
    // memfd_create gives an anonymous file held in memory, so the writers pay for system calls but
    // not for a disk.
    MemoryFile() : fd_{::memfd_create("bgzf-bench", MFD_CLOEXEC)} {}
    ~MemoryFile() { ::close(fd_); }
    int Fd() const { return fd_; }
    void Empty() const
    {
        // Truncating alone would leave the offset at the old end, and the next run's writes would
        // then start past a zero-filled hole that Size would count.
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) throw std::runtime_error{"memfd"};
    }
    double Size() const
    {
        struct stat status
        {};
        ::fstat(fd_, &status);
        return static_cast<double>(status.st_size);
    }

private:
    int fd_;
};

void Report(benchmark::State& state, const Stream& stream, double compressed)
{
    // Throughput counts uncompressed stream bytes per iteration, so every benchmark of one
    // workload divides the same amount by its wall time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.bytes.size()));
    // The compressed size comes from the last iteration only; runs of the same input compress to
    // the same size.
    state.counters["ratio"] = compressed / static_cast<double>(stream.bytes.size());
}

void IgzipBlocks(benchmark::State& state, Workload workload)
{
    const std::string& bytes = Reads(workload).bytes;
    BgzfBlockCompressor compressor;
    std::vector<char> member;
    double compressed = 0;
    for (auto _ : state) {
        compressed = 0;
        // The stream is cut into kBgzfBlockSize pieces with no regard to record boundaries; substr
        // shortens the last piece to whatever remains.
        for (std::size_t at = 0; at < bytes.size(); at += kBgzfBlockSize) {
            // The same member buffer is reused across calls, and its size is read right after each
            // call.
            compressor.Compress(std::string_view{bytes}.substr(at, kBgzfBlockSize), member);
            compressed += static_cast<double>(member.size());
        }
    }
    Report(state, Reads(workload), compressed);
}
BENCHMARK_CAPTURE(IgzipBlocks, tags, Workload::Tags)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(IgzipBlocks, bases, Workload::Bases)->Unit(benchmark::kMillisecond)->UseRealTime();

void HtslibBlocks(benchmark::State& state, Workload workload)
{
    const std::string& bytes = Reads(workload).bytes;
    std::vector<char> member(1 << 16);
    double compressed = 0;
    for (auto _ : state) {
        compressed = 0;
        for (std::size_t at = 0; at < bytes.size(); at += kBgzfBlockSize) {
            // size goes in as the buffer's capacity and comes back as the compressed length, so it
            // must be reset before every block.
            std::size_t size = member.size();
            const std::size_t length = std::min(kBgzfBlockSize, bytes.size() - at);
            // Level 1 makes htslib's deflate match the level that igzip runs at.
            if (bgzf_compress(member.data(), &size, bytes.data() + at, length, 1) != 0)
                state.SkipWithError("bgzf_compress");
            compressed += static_cast<double>(size);
        }
    }
    Report(state, Reads(workload), compressed);
}
BENCHMARK_CAPTURE(HtslibBlocks, tags, Workload::Tags)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HtslibBlocks, bases, Workload::Bases)->Unit(benchmark::kMillisecond)->UseRealTime();

void TarnoWriter(benchmark::State& state, Workload workload)
{
    const Stream& stream = Reads(workload);
    const std::string_view bytes{stream.bytes};
    const MemoryFile file;
    for (auto _ : state) {
        file.Empty();
        // A new writer for each run; state.range(0) is the compressing thread count from Arg(1) or
        // Arg(4).
        BgzfWriter writer{file.Fd(), "bench.bam", static_cast<std::size_t>(state.range(0))};
        writer.Write(bytes.substr(0, stream.headerSize));
        // Ending the block after the header makes the first record start a new block, as the BAM
        // writer does.
        writer.EndBlock();
        std::size_t at = stream.headerSize;
        for (const std::size_t size : stream.recordSizes) {
            writer.WriteRecord(bytes.substr(at, size));
            at += size;
        }
        // Close finishes the last block before the file size is read after the loop.
        writer.Close();
    }
    Report(state, stream, file.Size());
}
BENCHMARK_CAPTURE(TarnoWriter, tags, Workload::Tags)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(TarnoWriter, bases, Workload::Bases)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void HtslibWriter(benchmark::State& state, Workload workload)
{
    const Stream& stream = Reads(workload);
    const MemoryFile file;
    for (auto _ : state) {
        file.Empty();
        // bgzf_close closes the descriptor it was given, so it gets a duplicate and the MemoryFile
        // keeps its own; "w1" writes at level 1.
        BGZF* out = bgzf_dopen(::dup(file.Fd()), "w1");
        // Threads are set up only above one, with a queue of 256 blocks.
        if (state.range(0) > 1) bgzf_mt(out, static_cast<int>(state.range(0)), 256);
        bool ok = bgzf_write(out, stream.bytes.data(), stream.headerSize) >= 0 && bgzf_flush(out) == 0;
        std::size_t at = stream.headerSize;
        for (const std::size_t size : stream.recordSizes) {
            // bgzf_flush_try ends the current block when the record would not fit in it; once ok
            // is false, the && skips the rest of the writes.
            ok = ok && bgzf_flush_try(out, static_cast<ssize_t>(size)) == 0 &&
                 bgzf_write(out, stream.bytes.data() + at, size) >= 0;
            at += size;
        }
        // The handle is closed even after a failed write, so the duplicate descriptor is released
        // either way.
        if (bgzf_close(out) != 0 || !ok) state.SkipWithError("htslib write");
    }
    Report(state, stream, file.Size());
}
BENCHMARK_CAPTURE(HtslibWriter, tags, Workload::Tags)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HtslibWriter, bases, Workload::Bases)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
