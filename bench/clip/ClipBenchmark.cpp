// Cutting one 20-kb read with qualities, kinetics and per-pulse tags into 16 pieces, against the
// floor of copying the whole record 16 times (where cutting by copy-then-clip begins).
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bam/record/BamRecord.h"
#include "bam/record/ClippedCopy.h"
#include "bam/record/VirtualZmwBamRecord.h"

namespace Veskor::BAM {
namespace {

// Cut spaces pieces by kBases / kPieces, so each piece here is 1250 bases long.
constexpr int kBases = 20000;
constexpr int kPieces = 16;

struct Fixture
{
    BamHeader header;
    BamRecord read;
};

Fixture MakeRead()
{
    ReadGroupRecord readGroup;
    readGroup.SetMovieName("m");
    readGroup.SetReadType("CCS");
    readGroup.SetId("rg");
    BamHeader header;
    header.AddReadGroup(readGroup);

    // A fixed seed makes every run build the same read.
    std::mt19937 random{3};
    const std::string acgt = "ACGT";
    std::string bases, qualities, pulseCalls;
    std::vector<uint8_t> ip, pw;
    for (int i = 0; i < kBases; ++i) {
        bases += acgt[random() % 4];
        // Phred+33 qualities from 0 to 59.
        qualities += static_cast<char>(33 + random() % 60);
        ip.push_back(static_cast<uint8_t>(random()));
        pw.push_back(static_cast<uint8_t>(random()));
        // About one pulse in five is not a base call.
        if (random() % 4 == 0) pulseCalls += static_cast<char>('a' + random() % 20);
        pulseCalls += bases.back();
    }
    // Pulse tags are sized by the pulse count, which is larger than the base count by the extra
    // calls added above.
    const std::size_t pulses = pulseCalls.size();
    std::vector<uint16_t> photons(pulses), pulseFrames(pulses);
    std::vector<uint32_t> startFrames(pulses);
    std::string pulseQualities(pulses, 'I');
    for (std::size_t i = 0; i < pulses; ++i) {
        photons[i] = static_cast<uint16_t>(random());
        pulseFrames[i] = static_cast<uint16_t>(random() % 900);
        // Start frames rise by 11 per pulse, so they are always increasing.
        startFrames[i] = static_cast<uint32_t>(i * 11);
    }

    BamRecord read{header};
    auto& raw = read.Raw();
    raw.SetName("m/1/ccs");
    raw.SetSequenceAndQualities(bases, qualities);
    raw.AddTag("RG", "rg");
    raw.AddTag("zm", int32_t{1});
    raw.AddTag("rq", 0.999f);
    raw.AddTag("ip", ip);
    raw.AddTag("pw", pw);
    raw.AddTag("pc", pulseCalls);
    raw.AddTag("pv", pulseQualities);
    raw.AddTag("pa", photons);
    raw.AddTag("pm", photons);
    raw.AddTag("pd", pulseFrames);
    raw.AddTag("px", pulseFrames);
    raw.AddTag("sf", startFrames);
    return {header, read};
}

const Fixture& Read()
{
    // Built once and shared, so building the read is not timed.
    static const Fixture fixture = MakeRead();
    return fixture;
}

// The read with base modifications: every fourth C marked, one probability each.
const Fixture& ModifiedRead()
{
    static const Fixture fixture = [] {
        Fixture modified = MakeRead();
        const std::string bases = modified.read.FetchBases();
        std::string mm = "C+m";
        std::vector<uint8_t> ml;
        int skipped = 0;
        for (const char base : bases) {
            if (base != 'C') continue;
            // The fourth C after each marked one is marked; ",3" is the MM skip count of three
            // unmarked Cs before it.
            if (skipped == 3) {
                mm += ",3";
                // The probability is the mark's index, wrapping at 256 through the uint8_t cast.
                ml.push_back(static_cast<uint8_t>(ml.size()));
                skipped = 0;
            } else {
                ++skipped;
            }
        }
        modified.read.Raw().AddTag("MM", mm + ";");
        modified.read.Raw().AddTag("ML", ml);
        return modified;
    }();
    return fixture;
}

// Cut(i) is i * 1250, from Cut(0) = 0 up to Cut(16) = 20000; the largest product, 320000, fits
// easily in an int.
int32_t Cut(int i) { return i * kBases / kPieces; }

// Makes the 16 pieces of the read with makePiece(read, start, end) in every iteration.
template <typename MakePiece>
void RunPieces(benchmark::State& state, MakePiece makePiece, const BamRecord& read = Read().read)
{
    for (auto _ : state) {
        for (int i = 0; i < kPieces; ++i) {
            BamRecord piece = makePiece(read, Cut(i), Cut(i + 1));
            // DoNotOptimize on the data pointer keeps the compiler from dropping the piece it
            // made.
            benchmark::DoNotOptimize(piece.Raw().HtslibRecord()->data);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPieces);
}

void CopyWholeRecord(benchmark::State& state)
{
    // The baseline ignores the range and copies the whole record, the first step of
    // copy-then-clip.
    RunPieces(state, [](const BamRecord& read, int32_t, int32_t) { return read; });
}

void ClippedCopies(benchmark::State& state)
{
    RunPieces(state, [](const BamRecord& read, int32_t start, int32_t end) { return ClippedCopy(read, start, end); });
}

// One cutter per read, as a split worker cuts a read's segments in query order.
void RunCutter(benchmark::State& state, const BamRecord& read)
{
    PieceCutter cutter;
    for (auto _ : state) {
        // The source is set again in every iteration, so each run times the whole per-read
        // sequence, setup included.
        cutter.SetSource(read);
        for (int i = 0; i < kPieces; ++i) {
            BamRecord piece = cutter.Cut(Cut(i), Cut(i + 1));
            benchmark::DoNotOptimize(piece.Raw().HtslibRecord()->data);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPieces);
}

void CutterPieces(benchmark::State& state) { RunCutter(state, Read().read); }

// The same read with MM/ML: each cut counts the modified bases before its piece.
void ClippedCopiesWithModifications(benchmark::State& state)
{
    RunPieces(
        state, [](const BamRecord& read, int32_t start, int32_t end) { return ClippedCopy(read, start, end); },
        ModifiedRead().read);
}

void CutterPiecesWithModifications(benchmark::State& state) { RunCutter(state, ModifiedRead().read); }

void CopyThenClip(benchmark::State& state)
{
    RunPieces(state, [](const BamRecord& read, int32_t start, int32_t end) {
        BamRecord piece = read;
        // The copy is clipped in place to [start, end).
        piece.ClipToQueryRange(start, end);
        return piece;
    });
}

// Joins the 16 pieces back into the read (the pieces are copied in, as undo copies them).
void StitchPieces(benchmark::State& state)
{
    const BamRecord& read = Read().read;
    std::vector<BamRecord> pieces;
    // The pieces are cut once, outside the timed loop.
    for (int i = 0; i < kPieces; ++i) pieces.push_back(ClippedCopy(read, Cut(i), Cut(i + 1)));
    for (auto _ : state) {
        // The constructor takes the pieces and the header by value, so every iteration copies all
        // 16 pieces and the header before sorting and stitching them.
        VirtualZmwBamRecord stitched{pieces, Read().header};
        benchmark::DoNotOptimize(stitched.Raw().HtslibRecord()->data);
    }
    // Items count stitched records, one per iteration, unlike the per-piece counts above.
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(CopyWholeRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClippedCopies)->Unit(benchmark::kMicrosecond);
BENCHMARK(CutterPieces)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClippedCopiesWithModifications)->Unit(benchmark::kMicrosecond);
BENCHMARK(CutterPiecesWithModifications)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyThenClip)->Unit(benchmark::kMicrosecond);
BENCHMARK(StitchPieces)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Veskor::BAM

BENCHMARK_MAIN();
