// Throughput of the "kmer" finder, alone and followed by the segment builder, on 16-adapter
// arrays of 15-20 kb reads, made by simulate-reads from the same folder with fixed seeds.
// Error profiles of 1% per base: all substitutions; mixed (0.5% substitutions, 0.25%
// insertions, 0.25% deletions); all indels. Indels inside adapters and adapters that are not
// there at all send adapters to the edit-distance search, so reads without adapters, reads
// with one adapter left out and longer adapters with indels have rows of their own.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "bam/io/FastaReader.h"
#include "finder/AlignDeconcatAlgorithm.h"
#include "finder/BuildSegments.h"
#include "finder/KmerDeconcatAlgorithm.h"

namespace {

using namespace Veskor::Deconcat;

struct Workload
{
    std::vector<Adapter> adapters;
    std::vector<std::string> reads;
    int64_t bases = 0;
};

std::vector<Veskor::BAM::FastaSequence> ReadFasta(const std::string& path)
{
    Veskor::BAM::FastaReader reader(path);
    std::vector<Veskor::BAM::FastaSequence> records;
    Veskor::BAM::FastaSequence record;
    while (reader.GetNext(record)) records.push_back(record);
    return records;
}

Workload Simulate(const std::string& options)
{
    const auto bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const auto folder = std::filesystem::temp_directory_path() / ("tarno-bench-finder-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string prefix = (folder / "arrays").string();
    const std::string command = (bin / "simulate-reads").string() +
                                " --seed 17 --reads 200 --adapters 16 --adapter-min-len 16 --adapter-max-len 20"
                                " --insert-min-len 1000 --insert-max-len 1300 " +
                                options + " " + prefix + " > /dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    Workload w;
    int32_t index = 0;
    for (const auto& a : ReadFasta(prefix + ".adapters.fasta")) w.adapters.emplace_back(a.Name(), a.Bases(), index++);
    for (const auto& r : ReadFasta(prefix + ".reads.fasta")) {
        w.reads.push_back(r.Bases());
        w.bases += static_cast<int64_t>(r.Bases().size());
    }
    std::filesystem::remove_all(folder);
    return w;
}

const Workload& Substitutions()
{
    static const Workload workload = Simulate("--substitution-rate 0.01");
    return workload;
}

const Workload& MixedErrors()
{
    static const Workload workload =
        Simulate("--substitution-rate 0.005 --insertion-rate 0.0025 --deletion-rate 0.0025");
    return workload;
}

const Workload& Indels()
{
    static const Workload workload = Simulate("--insertion-rate 0.005 --deletion-rate 0.005");
    return workload;
}

// One internal adapter left out of every read: that adapter goes to the edit-distance search.
const Workload& OneAdapterDropped()
{
    static const Workload workload = Simulate("--substitution-rate 0.01 --drop-internal-fraction 1");
    return workload;
}

// Random bases without any adapter: every adapter goes to the edit-distance search.
const Workload& NoAdapters()
{
    static const Workload workload = Simulate("--substitution-rate 0.01 --random-fraction 1");
    return workload;
}

// Later options win, so these replace the 16-20 base adapters.
const Workload& Adapters33To45Indels()
{
    static const Workload workload =
        Simulate("--insertion-rate 0.005 --deletion-rate 0.005 --adapter-min-len 33 --adapter-max-len 45");
    return workload;
}

const Workload& Adapters60To80Indels()
{
    static const Workload workload =
        Simulate("--insertion-rate 0.005 --deletion-rate 0.005 --adapter-min-len 60 --adapter-max-len 80");
    return workload;
}

void Finish(benchmark::State& state, const Workload& w)
{
    state.counters["bases/s"] = benchmark::Counter(
        static_cast<double>(w.bases) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["reads"] = static_cast<double>(w.reads.size());
}

void KmerFinderOnly(benchmark::State& state, const Workload& (*workload)())
{
    const Workload& w = workload();
    const KmerDeconcatAlgorithm finder(FinderSettings{}, w.adapters);
    for (auto _ : state)
        for (const auto& read : w.reads) benchmark::DoNotOptimize(finder.FindAdapters(read, w.adapters));
    Finish(state, w);
}

void KmerFinderAndSegments(benchmark::State& state, const Workload& (*workload)())
{
    const Workload& w = workload();
    const KmerDeconcatAlgorithm finder(FinderSettings{}, w.adapters);
    const auto adapterCount = static_cast<int32_t>(w.adapters.size());
    for (auto _ : state)
        for (const auto& read : w.reads)
            benchmark::DoNotOptimize(
                BuildSegments(finder.FindAdapters(read, w.adapters), static_cast<int64_t>(read.size()), adapterCount));
    Finish(state, w);
}

// What a dictionary built for every read would cost: a new finder per read.
void KmerFinderDictionaryPerRead(benchmark::State& state, const Workload& (*workload)())
{
    const Workload& w = workload();
    for (auto _ : state)
        for (const auto& read : w.reads)
            benchmark::DoNotOptimize(KmerDeconcatAlgorithm(FinderSettings{}).FindAdapters(read, w.adapters));
    Finish(state, w);
}

void AlignFinder(benchmark::State& state, const Workload& (*workload)())
{
    const Workload& w = workload();
    const AlignDeconcatAlgorithm finder{FinderSettings{}};
    for (auto _ : state)
        for (size_t i = 0; i < 10; ++i) benchmark::DoNotOptimize(finder.FindAdapters(w.reads[i], w.adapters));
    int64_t bases = 0;
    for (size_t i = 0; i < 10; ++i) bases += static_cast<int64_t>(w.reads[i].size());
    state.counters["bases/s"] = benchmark::Counter(static_cast<double>(bases) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

}  // namespace

// One thread each: the figures are per thread.
BENCHMARK_CAPTURE(KmerFinderAndSegments, substitutions, Substitutions)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KmerFinderAndSegments, mixed_errors, MixedErrors)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KmerFinderAndSegments, indels, Indels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KmerFinderAndSegments, one_adapter_dropped, OneAdapterDropped)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KmerFinderAndSegments, no_adapters, NoAdapters)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KmerFinderAndSegments, adapters_33_45_indels, Adapters33To45Indels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KmerFinderAndSegments, adapters_60_80_indels, Adapters60To80Indels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KmerFinderOnly, substitutions, Substitutions)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KmerFinderOnly, mixed_errors, MixedErrors)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KmerFinderDictionaryPerRead, mixed_errors, MixedErrors)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AlignFinder, mixed_errors, MixedErrors)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
