/*
 * Helpers that build small BAM files with htslib alone and read them back as raw bytes, names or
 * decompressed data, so the code under test can be checked against an independent reader and
 * writer. SubreadLine produces SAM text that WriteBam parses against a header from TestHeaderText,
 * whose read-group ids must match the RG tags of those lines. The readers open a file, take its
 * header, then reuse a single record for every read. A file that cannot be opened gives an empty
 * result or a marker name rather than a failure.
 */
#pragma once

#include <htslib/bgzf.h>
#include <htslib/sam.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bam/header/ReadGroupId.h"
#include "tests/support/Htslib.h"

namespace Veskor::BAM::test {

// Read-group ids of the test movie, as the header code computes them.
inline std::string SubreadGroupId() { return ReadGroupIdOf("movie1", "SUBREAD"); }
inline std::string CcsGroupId() { return ReadGroupIdOf("movie1", "CCS"); }

inline std::string TestHeaderText(const std::string& extra = "")
{
    return "@HD\tVN:1.6\tSO:unknown\tvk:5.0.0\n"
           "@RG\tID:" +
           SubreadGroupId() +
           "\tPL:VESKOR\tDS:READTYPE=SUBREAD\tPU:movie1\tPM:VANTAGE\n"
           "@RG\tID:" +
           CcsGroupId() + "\tPL:VESKOR\tDS:READTYPE=CCS\tPU:movie1\tPM:VANTAGE\n" + extra;
}

// Builds a deterministic pseudo-random base string: each step advances the seed and takes bits 16
// and 17 to pick one of the four bases, so equal seeds and lengths always give equal strings.
inline std::string Bases(std::size_t length, std::uint32_t seed)
{
    std::string bases(length, 'A');
    for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245U + 12345U;
        bases[i] = "ACGT"[(seed >> 16) & 3];
    }
    return bases;
}

// An unmapped subread "movie1/<zm>/<qs>_<qe>" with quality, kinetics and the usual tags.
inline std::string SubreadLine(int holeNumber, std::size_t length, std::uint32_t seed)
{
    const std::string bases = Bases(length, seed);
    // Flag 4 marks the record unmapped and MAPQ 255 means unavailable. Every quality character is
    // '5', and qs/qe span the whole read, matching the "0_<length>" name suffix.
    std::string line = "movie1/" + std::to_string(holeNumber) + "/0_" + std::to_string(length) +
                       "\t4\t*\t0\t255\t*\t*\t0\t0\t" + bases + "\t" + std::string(length, '5') +
                       "\tRG:Z:" + SubreadGroupId() + "\tzm:i:" + std::to_string(holeNumber) +
                       "\tqs:i:0\tqe:i:" + std::to_string(length) + "\trq:f:0.875\tcx:i:3";
    // Both kinetic tags get the same uint8 array: element i is (seed + 7i) % 200, which always
    // fits the 'C' type.
    for (const char* tag : {"ip", "pw"}) {
        line.append("\t").append(tag).append(":B:C");
        for (std::size_t i = 0; i < length; ++i) {
            line.push_back(',');
            line.append(std::to_string((seed + i * 7) % 200));
        }
    }
    return line;
}

// Writes a BAM file with htslib alone from a header text and SAM record lines.
inline void WriteBam(const std::string& path, const std::string& headerText, const std::vector<std::string>& lines,
                     const char* mode = "wb")
{
    TestSupport::HtsFilePtr out{sam_open(path.c_str(), mode)};
    ASSERT_NE(out, nullptr);
    const TestSupport::SamHeaderPtr header{sam_hdr_parse(headerText.size(), headerText.c_str())};
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(sam_hdr_write(out.get(), header.get()), 0);
    const auto record = TestSupport::MakeBamRecord();
    // Taken by value so data() gives a writable buffer for the kstring_t; m counts the terminator,
    // making it length + 1.
    for (std::string line : lines) {
        kstring_t text{line.size(), line.size() + 1, line.data()};
        // The ASSERT macros return from this void function at the first failing line. The message
        // shows the first 80 characters of the rejected SAM line.
        ASSERT_GE(sam_parse1(&text, header.get(), record.get()), 0) << line.substr(0, 80);
        ASSERT_GE(sam_write1(out.get(), header.get(), record.get()), 0);
    }
    // release() hands the handle to sam_close so the smart pointer does not close it a second
    // time, and the close result is checked because that is where the final block and end marker
    // get written.
    ASSERT_EQ(sam_close(out.release()), 0);
}

// The uncompressed bytes of a BGZF file.
inline std::string Decompress(const std::string& path)
{
    std::string bytes;
    const TestSupport::BgzfPtr in{bgzf_open(path.c_str(), "r")};
    if (in == nullptr) return bytes;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = bgzf_read(in.get(), buffer, sizeof(buffer))) > 0) bytes.append(buffer, got);
    return bytes;
}

inline void WriteBgzfBytes(const std::string& path, const std::string& bytes)
{
    TestSupport::BgzfPtr out{bgzf_open(path.c_str(), "w")};
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(bgzf_write(out.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(bgzf_close(out.release()), 0);
}

// Calls `visit` with every record of a BAM file, read with htslib alone.
template <typename Visit>
void ForEachRecord(const std::string& path, Visit&& visit)
{
    const TestSupport::HtsFilePtr in{sam_open(path.c_str(), "r")};
    if (in == nullptr) return;
    const TestSupport::SamHeaderPtr header{sam_hdr_read(in.get())};
    const auto record = TestSupport::MakeBamRecord();
    while (sam_read1(in.get(), header.get(), record.get()) >= 0) visit(*record);
}

// Every record of a BAM file as its raw bytes.
inline std::vector<std::string> RecordBytes(const std::string& path)
{
    std::vector<std::string> records;
    ForEachRecord(path, [&](const bam1_t& record) {
        // Each entry is the fixed core struct followed by the variable data, so two entries are
        // equal only when both parts match byte for byte.
        records.emplace_back(reinterpret_cast<const char*>(&record.core), sizeof(record.core));
        records.back().append(reinterpret_cast<const char*>(record.data), record.l_data);
    });
    return records;
}

// The names of a BAM file's records.
inline std::vector<std::string> RecordNames(const std::string& path)
{
    std::vector<std::string> names;
    ForEachRecord(path, [&](const bam1_t& record) { names.emplace_back(bam_get_qname(&record)); });
    return names;
}

// The name of the record that htslib finds at a virtual offset.
inline std::string NameAtOffset(const std::string& path, std::uint64_t offset)
{
    const TestSupport::HtsFilePtr in{sam_open(path.c_str(), "r")};
    if (in == nullptr) return "<no file>";
    const TestSupport::SamHeaderPtr header{sam_hdr_read(in.get())};
    const auto record = TestSupport::MakeBamRecord();
    std::string name = "<nothing>";
    // The offset is a BGZF virtual offset, compressed block start and position within the
    // uncompressed block. A failed seek or read leaves the "<nothing>" marker.
    if (bgzf_seek(in->fp.bgzf, static_cast<std::int64_t>(offset), SEEK_SET) == 0 &&
        sam_read1(in.get(), header.get(), record.get()) >= 0) {
        name = bam_get_qname(record.get());
    }
    return name;
}

}  // namespace Veskor::BAM::test
