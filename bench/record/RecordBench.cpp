// Per-read costs of the record class on a 15 kb CCS read with per-base, kinetics and pulse tags:
// what split and undo pay for every read and every segment read.
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bam/header/BamHeader.h"
#include "bam/record/BamRecord.h"

namespace {

using namespace Veskor::BAM;

// 15000 bases per read. Every per-base tag has this length. The pulse tags have 15000 + 15000 / 5
// = 18000 entries.
constexpr std::size_t READ_LENGTH = 15000;

// Groups the header, the read group id "rg" and the record made from that header, so each
// benchmark starts from one value.
struct Fixture
{
    BamHeader header;
    std::string readGroupId;
    BamRecord record;
};

// Draws each character uniformly from `alphabet`. The alphabet must not be empty, since size() - 1
// is the top of the range.
std::string RandomText(std::mt19937& random, std::size_t length, std::string_view alphabet)
{
    std::uniform_int_distribution<std::size_t> pick{0, alphabet.size() - 1};
    std::string text(length, ' ');
    for (char& c : text) c = alphabet[pick(random)];
    return text;
}

// Values lie in [0, maximum] inclusive and are then cast to T. The callers' maxima fit their
// types: 255 for uint8_t, 60000 for uint16_t, 1 << 30 for uint32_t.
template <typename T>
std::vector<T> RandomValues(std::mt19937& random, std::size_t length, int maximum)
{
    std::uniform_int_distribution<int> pick{0, maximum};
    std::vector<T> values(length);
    for (auto& v : values) v = static_cast<T>(pick(random));
    return values;
}

// The fixed seed 42 gives every benchmark the same bases, tags and pulses. `reverse` only sets
// BAM_FREVERSE and leaves the stored data as drawn.
Fixture MakeFixture(bool reverse)
{
    std::mt19937 random{42};
    ReadGroupRecord readGroup;
    readGroup.SetMovieName("tarno-simulated-movie-Z");
    readGroup.SetReadType("CCS");
    readGroup.SetId("rg");
    BamHeader header;
    header.AddReadGroup(readGroup);

    BamRecord record{header};
    auto& raw = record.Raw();
    raw.SetName("tarno-simulated-movie-Z/4194370/ccs");
    // Kept in a variable because the four per-base QV tags below reuse it as their text.
    const std::string quals = RandomText(random, READ_LENGTH, "!+5?I~");
    raw.SetSequenceAndQualities(RandomText(random, READ_LENGTH, "ACGT"), quals);
    if (reverse) raw.HtslibRecord()->core.flag |= BAM_FREVERSE;
    raw.AddTag("RG", "rg");
    raw.AddTag("zm", int32_t{4194370});
    raw.AddTag("np", int32_t{12});
    raw.AddTag("rq", 0.999f);
    for (const char* tag : {"dq", "iq", "mq", "sq"}) raw.AddTag(tag, quals);
    for (const char* tag : {"dt", "st"}) raw.AddTag(tag, RandomText(random, READ_LENGTH, "ACGTN"));
    for (const char* tag : {"ip", "pw", "fi", "fp", "ri", "rp"})
        raw.AddTag(tag, RandomValues<uint8_t>(random, READ_LENGTH, 255));
    // Pulses: every base call plus one in five extra lower-case pulses.
    const std::size_t pulses = READ_LENGTH + READ_LENGTH / 5;
    // Of the 18000 pulse calls, 15000 are upper-case and 3000 lower-case. The shuffle spreads the
    // lower-case ones through the string.
    std::string pulseCalls = RandomText(random, READ_LENGTH, "ACGT") + RandomText(random, pulses - READ_LENGTH, "acgt");
    std::shuffle(pulseCalls.begin(), pulseCalls.end(), random);
    raw.AddTag("pc", pulseCalls);
    // These tags are sized by pulse count, not read length, so they match "pc".
    for (const char* tag : {"pa", "pm", "pd", "px"}) raw.AddTag(tag, RandomValues<uint16_t>(random, pulses, 60000));
    raw.AddTag("sf", RandomValues<uint32_t>(random, pulses, 1 << 30));
    return {header, "rg", record};
}

void CopyRecord(benchmark::State& state)
{
    // Built once before the loop, so the timing covers only the copy.
    const auto fixture = MakeFixture(false);
    for (auto _ : state) {
        BamRecord copy{fixture.record};
        benchmark::DoNotOptimize(copy);
    }
    // Reports the size of the data block each copy duplicates, so the time can be read against it.
    state.counters["record_bytes"] = fixture.record.Raw().HtslibRecord()->l_data;
}
BENCHMARK(CopyRecord);

// What split does to each segment read after its clip: four segment tags, read group and name.
void SegmentTagsAndName(benchmark::State& state)
{
    const auto fixture = MakeFixture(false);
    for (auto _ : state) {
        // A fresh copy each iteration keeps the added tags from piling up across passes. The
        // copy's cost is part of this row.
        BamRecord copy{fixture.record};
        auto& raw = copy.Raw();
        raw.AddTag("di", int32_t{3});
        raw.AddTag("dl", int32_t{1});
        raw.AddTag("dr", int32_t{2});
        raw.AddTag("ds", std::vector<uint8_t>(200, 7));
        raw.CreateOrEditTag(RecordTagId::qs, int32_t{100});
        raw.CreateOrEditTag(RecordTagId::qe, int32_t{5000});
        copy.SetReadGroupId(fixture.readGroupId);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(SegmentTagsAndName);

// Editing moves the tag to the end of the aux block: for the first tag, the whole block moves.
void CopyAndEditFirstTag(benchmark::State& state)
{
    const auto fixture = MakeFixture(false);
    for (auto _ : state) {
        BamRecord copy{fixture.record};
        copy.Raw().EditTag("RG", "other");
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(CopyAndEditFirstTag);

void FetchBasesAndQualities(benchmark::State& state)
{
    // Argument 1 sets the reverse flag, so the two rows compare fetching from a forward and a
    // reverse record.
    const auto fixture = MakeFixture(state.range(0) == 1);
    for (auto _ : state) {
        auto bases = fixture.record.FetchBases();
        auto qualities = fixture.record.FetchQualities();
        benchmark::DoNotOptimize(bases);
        benchmark::DoNotOptimize(qualities);
    }
    // Counts one read length per iteration, although bases and qualities are both fetched.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * READ_LENGTH));
}
BENCHMARK(FetchBasesAndQualities)->Arg(0)->Arg(1)->ArgName("reverse");

void FetchKinetics(benchmark::State& state)
{
    const auto fixture = MakeFixture(false);
    for (auto _ : state) {
        auto ipd = fixture.record.FetchFrames(RecordTagId::ip);
        auto width = fixture.record.FetchFrames(RecordTagId::pw);
        benchmark::DoNotOptimize(ipd);
        benchmark::DoNotOptimize(width);
    }
}
BENCHMARK(FetchKinetics);

void TagMapRoundTrip(benchmark::State& state)
{
    // Not const, because SetTags writes the tags back into this record each pass.
    auto fixture = MakeFixture(false);
    for (auto _ : state) {
        // Reads all tags into a map and writes the same map back, timing the full round trip on an
        // unchanged record.
        const auto tags = fixture.record.Raw().Tags();
        fixture.record.Raw().SetTags(tags);
    }
}
BENCHMARK(TagMapRoundTrip);

void RebuildTagIndex(benchmark::State& state)
{
    auto fixture = MakeFixture(false);
    for (auto _ : state) fixture.record.Raw().RebuildTagIndex();
}
BENCHMARK(RebuildTagIndex);

void PulseToBaseMap(benchmark::State& state)
{
    auto fixture = MakeFixture(false);
    for (auto _ : state) {
        // Called before every pass so that each one starts from the same record state before the
        // pulse-to-base map is asked for.
        fixture.record.ResetDerivedData();
        benchmark::DoNotOptimize(fixture.record.PulseToBaseMap().count());
    }
}
BENCHMARK(PulseToBaseMap);

void TypeAndQueryRange(benchmark::State& state)
{
    const auto fixture = MakeFixture(false);
    for (auto _ : state) {
        // Reads the type, hole number and movie name of the CCS record from its name, tags and
        // read group.
        benchmark::DoNotOptimize(fixture.record.Type());
        benchmark::DoNotOptimize(fixture.record.HoleNumber());
        benchmark::DoNotOptimize(fixture.record.MovieName());
    }
}
BENCHMARK(TypeAndQueryRange);

}  // namespace

BENCHMARK_MAIN();
