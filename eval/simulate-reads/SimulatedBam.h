#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "eval/simulate-reads/ReadLayout.h"
#include "eval/simulate-reads/SimulatorOptions.h"

namespace Veskor::Utility {
class PendingOutput;
}

struct htsFile;
struct sam_hdr_t;
struct bam1_t;

namespace Veskor::Simulator {

// First 8 lower-case hex digits of MD5(movie "//" readType [ "//fwd" | "//rev" ]).
std::string ReadGroupId(const std::string& movie, const std::string& readType, const std::string& strand);

// Header text: @HD with the format version, one CCS @RG per movie (and strand), one @PG.
std::string MakeHeaderText(const SimulatorOptions& options, const std::string& commandLine);

// One record as the simulator writes it.
struct SimulatedRecord
{
    std::string movie;
    int32_t hole = 0;
    std::string strand;  // "", "fwd" or "rev"
    std::string bases;
    float readQuality = 1.0F;

    std::string Name() const;
};

// Unaligned CCS BAM written straight through htslib into the temporary file of `output`, which
// outlives the writer. Throws std::runtime_error naming the output when it cannot be written.
class SimulatedBamWriter
{
public:
    SimulatedBamWriter(const Utility::PendingOutput& output, const std::string& headerText,
                       const SimulatorOptions& options);
    ~SimulatedBamWriter() = default;
    SimulatedBamWriter(const SimulatedBamWriter&) = delete;
    SimulatedBamWriter& operator=(const SimulatedBamWriter&) = delete;

    // Writes one record with its qualities and every tag the options ask for.
    void Write(const SimulatedRecord& record, Random& random);
    // Flushes and closes htslib's handle; throws when the close fails.
    void Close();

private:
    void AddBaseTags(bam1_t* b, const std::string& bases, Random& random) const;
    void AddPulseTags(bam1_t* b, const std::string& bases, Random& random) const;

    struct FileCloser
    {
        void operator()(htsFile* f) const;
    };
    struct HeaderFreer
    {
        void operator()(sam_hdr_t* h) const;
    };
    struct RecordFreer
    {
        void operator()(bam1_t* b) const;
    };

    std::string path_;
    SimulatorOptions options_;
    std::unique_ptr<htsFile, FileCloser> file_;
    std::unique_ptr<sam_hdr_t, HeaderFreer> header_;
    std::unique_ptr<bam1_t, RecordFreer> record_;
};

}  // namespace Veskor::Simulator
