// ZMW group query over indexed BAM files written by the project's writer: 2 subreads of 200
// bases per ZMW, a whitelist of one ZMW in five (a tenth as many hole numbers as records),
// unsorted (ZMWs in order) and coordinate-sorted (the same records shuffled) input. And the
// streamed query's choice between reading on and seeking, over ZMWs of realistic size.

#include <benchmark/benchmark.h>
#include <htslib/sam.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bam/header/ReadGroupId.h"
#include "bam/io/BamReader.h"
#include "bam/io/CompositeBamReader.h"
#include "bam/io/IndexedBamWriter.h"
#include "bam/io/ReadOnReach.h"
#include "bam/io/VkiStreamedBamReader.h"
#include "bam/io/ZmwGroupQuery.h"

namespace {

using namespace Veskor::BAM;

constexpr int kSubreadsPerZmw = 2;
constexpr int kReadLength = 200;

std::filesystem::path Folder()
{
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("tarno-bench-query-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

std::string HeaderText(const std::string& sortOrder)
{
    return "@HD\tVN:1.6\tSO:" + sortOrder + "\tvk:5.0.0\n@RG\tID:" + ReadGroupIdOf("movie1", "SUBREAD") +
           "\tPL:VESKOR\tDS:READTYPE=SUBREAD\tPU:movie1\tPM:VANTAGE\n";
}

// Writes "<records>-<sortOrder>.bam" and its index once; returns its name.
std::string Fixture(int records, bool sorted)
{
    static std::map<std::pair<int, bool>, std::string> made;
    const auto key = std::make_pair(records, sorted);
    if (made.contains(key)) return made[key];

    const std::string sortOrder = sorted ? "coordinate" : "unknown";
    const std::string name = (Folder() / (std::to_string(records) + "-" + sortOrder + ".bam")).string();
    const std::string plain = name + ".plain.bam";
    const std::string header = HeaderText(sortOrder);
    const std::string group = ReadGroupIdOf("movie1", "SUBREAD");

    std::vector<int> order(records);
    for (int i = 0; i < records; ++i) order[i] = i;
    if (sorted) std::shuffle(order.begin(), order.end(), std::mt19937{17});

    samFile* out = sam_open(plain.c_str(), "wb");
    sam_hdr_t* htsHeader = sam_hdr_parse(header.size(), header.c_str());
    if (out == nullptr || htsHeader == nullptr || sam_hdr_write(out, htsHeader) != 0) {
        throw std::runtime_error{"cannot write " + plain};
    }
    bam1_t* record = bam_init1();
    std::mt19937 random{5};
    for (const int i : order) {
        const int hole = i / kSubreadsPerZmw;
        const int start = (i % kSubreadsPerZmw) * kReadLength;
        std::string bases(kReadLength, 'A');
        for (char& base : bases) base = "ACGT"[random() & 3];
        std::string line = "movie1/" + std::to_string(hole) + "/" + std::to_string(start) + "_" +
                           std::to_string(start + kReadLength) + "\t4\t*\t0\t255\t*\t*\t0\t0\t" + bases + "\t" +
                           std::string(kReadLength, '5') + "\tRG:Z:" + group + "\tzm:i:" + std::to_string(hole) +
                           "\tqs:i:" + std::to_string(start) + "\tqe:i:" + std::to_string(start + kReadLength) +
                           "\trq:f:0.99";
        kstring_t text{line.size(), line.size() + 1, line.data()};
        if (sam_parse1(&text, htsHeader, record) < 0 || sam_write1(out, htsHeader, record) < 0) {
            throw std::runtime_error{"cannot write " + plain};
        }
    }
    bam_destroy1(record);
    sam_hdr_destroy(htsHeader);
    sam_close(out);

    {
        BamReader reader{plain};
        IndexedBamWriter writer{name, reader.Header().DeepCopy(), {.compression = 4, .index = 4}};
        for (const BamRecord& read : reader) writer.Write(read);
        writer.Close();
    }
    std::filesystem::remove(plain);
    return made[key] = name;
}

// One ZMW in five, spread over the file: a tenth as many hole numbers as records.
std::vector<std::int32_t> Whitelist(int records)
{
    std::vector<std::int32_t> zmws;
    for (int hole = 0; hole < records / kSubreadsPerZmw; hole += 5) zmws.push_back(hole);
    return zmws;
}

void GroupQuery(benchmark::State& state, bool sorted)
{
    const int records = static_cast<int>(state.range(0));
    const std::string file = Fixture(records, sorted);
    const std::vector<std::int32_t> whitelist = Whitelist(records);
    std::size_t read = 0;
    for (auto _ : state) {
        ZmwGroupQuery query{whitelist, {file}};
        read = 0;
        for (const std::vector<BamRecord>& group : query) read += group.size();
        benchmark::DoNotOptimize(read);
    }
    state.counters["whitelist"] = static_cast<double>(whitelist.size());
    state.counters["records_out"] = static_cast<double>(read);
    state.counters["index_rows/s"] =
        benchmark::Counter(static_cast<double>(records) * state.iterations(), benchmark::Counter::kIsRate);
}

void UnsortedGroupQuery(benchmark::State& state) { GroupQuery(state, false); }
void SortedGroupQuery(benchmark::State& state) { GroupQuery(state, true); }

// For contrast, the coordinate-sorted groups gathered with one filter per hole number over a
// composite reader, which opens the file and tests every index row again for each ZMW.
void SortedGroupsRefilteredPerZmw(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    const std::string file = Fixture(records, true);
    const std::vector<std::int32_t> whitelist = Whitelist(records);
    std::size_t read = 0;
    for (auto _ : state) {
        VkiFilterCompositeBamReader<Compare::Zmw> reader{VkiFilter{VkiZmwFilter{whitelist.front(), Compare::EQUAL}},
                                                         {file}};
        read = 0;
        for (std::size_t i = 0; i < whitelist.size(); ++i) {
            if (i > 0) reader.SetFilter(VkiFilter{VkiZmwFilter{whitelist[i], Compare::EQUAL}});
            BamRecord record;
            while (reader.GetNext(record)) ++read;
        }
        benchmark::DoNotOptimize(read);
    }
    state.counters["whitelist"] = static_cast<double>(whitelist.size());
    state.counters["records_out"] = static_cast<double>(read);
}

// Writes "<zmws>-long.bam" and its index once, with two records of 16 kb per ZMW whose random
// bases, qualities and two kinetics tags compress about as poorly as real ones (blocks of some
// 56 kB, a ZMW about 100 kB of file); returns its name.
std::string LongFixture(int zmws)
{
    static std::map<int, std::string> made;
    if (made.contains(zmws)) return made[zmws];
    constexpr std::size_t kLength = 16'000;
    const std::string name = (Folder() / (std::to_string(zmws) + "-long.bam")).string();
    const std::string header = HeaderText("unknown");
    const std::string group = ReadGroupIdOf("movie1", "SUBREAD");
    BamHeader bamHeader{header};
    IndexedBamWriter writer{name, bamHeader.DeepCopy(), {.compression = 4, .index = 4}};
    std::mt19937 random{29};
    std::string bases(kLength, 'A');
    std::string qualities(kLength, 0);
    std::vector<std::uint8_t> kinetics(kLength);
    for (int hole = 0; hole < zmws; ++hole) {
        for (int subread = 0; subread < 2; ++subread) {
            const std::string readName = "movie1/" + std::to_string(hole) + "/" + std::to_string(subread * kLength) +
                                         "_" + std::to_string((subread + 1) * kLength);
            for (char& base : bases) base = "ACGT"[random() & 3];
            for (char& quality : qualities) quality = static_cast<char>(random() % 60);
            BamRecord record{bamHeader};
            bam1_t* raw = record.Raw().HtslibRecord();
            if (bam_set1(raw, readName.size(), readName.c_str(), BAM_FUNMAP, -1, -1, 255, 0, nullptr, -1, -1, 0,
                         kLength, bases.c_str(), qualities.c_str(), 0) < 0) {
                throw std::runtime_error{"cannot make a record of " + name};
            }
            for (const char* tag : {"ip", "pw"}) {
                for (std::uint8_t& value : kinetics) value = static_cast<std::uint8_t>(random());
                bam_aux_update_array(raw, tag, 'C', kLength, kinetics.data());
            }
            bam_aux_append(raw, "RG", 'Z', static_cast<int>(group.size() + 1),
                           reinterpret_cast<const std::uint8_t*>(group.c_str()));
            bam_aux_update_int(raw, "zm", hole);
            bam_aux_update_int(raw, "qs", static_cast<std::int64_t>(subread * kLength));
            bam_aux_update_int(raw, "qe", static_cast<std::int64_t>((subread + 1) * kLength));
            bam_aux_update_float(raw, "rq", 0.99F);
            record.Raw().RebuildTagIndex();
            writer.Write(record);
        }
    }
    writer.Close();
    return made[zmws] = name;
}

// The bytes this process has read so far ("rchar" of /proc/self/io).
double BytesReadSoFar()
{
    std::ifstream io{"/proc/self/io"};
    std::string key;
    double value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

// The streamed query over ZMWs of realistic size taking one in `step`: gaps of step - 1 ZMWs
// between the records it wants. Arguments: ZMWs in the file, step, reader threads, and how it
// moves to the next ZMW it takes: 0 seeking always, 1 reading on always, 2 as far as ReadOnReach
// says for the threads (what tarno does). Counters: MB read per pass, against the file's size.
void StreamedQueryGaps(benchmark::State& state)
{
    const int zmws = static_cast<int>(state.range(0));
    const int step = static_cast<int>(state.range(1));
    const ReaderThreads threads{static_cast<int>(state.range(2))};
    const ReadOnReach reach = state.range(3) == 0   ? ReadOnReach::Bytes(0)
                              : state.range(3) == 1 ? ReadOnReach::Bytes(std::uint64_t{1} << 50)
                                                    : ReadOnReach{threads};
    const std::string file = LongFixture(zmws);
    std::size_t read = 0;
    const double before = BytesReadSoFar();
    for (auto _ : state) {
        const auto choose = [step, run = 0](std::span<const VkiRowStream::Row>) mutable { return run++ % step == 0; };
        WhitelistedQuery query{std::make_unique<VkiStreamedBamReader>(
            BamFile{file}, VkiRowStream{file + ".vki", VKI_HOLE_NUMBER | VKI_FILE_OFFSET}, choose, threads, reach)};
        read = 0;
        for (const std::vector<BamRecord>& group : query) read += group.size();
        benchmark::DoNotOptimize(read);
    }
    const double bytes = (BytesReadSoFar() - before) / static_cast<double>(state.iterations());
    state.counters["records_out"] = static_cast<double>(read);
    state.counters["gap_kB"] = (step - 1) * static_cast<double>(std::filesystem::file_size(file)) / zmws / 1000;
    state.counters["MB_read"] = bytes / 1e6;
    state.counters["of_file"] = bytes / static_cast<double>(std::filesystem::file_size(file));
}

BENCHMARK(UnsortedGroupQuery)->Arg(50'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(SortedGroupQuery)->Arg(10'000)->Arg(50'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(SortedGroupsRefilteredPerZmw)->Arg(5'000)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamedQueryGaps)
    ->ArgsProduct({{400}, {2, 3, 5, 9, 17, 33}, {0, 1, 4, 8}, {0, 1, 2}})
    ->Args({20, 3, 4, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    return 0;
}
