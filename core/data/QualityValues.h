#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Veskor::Data {

// Per-base Phred quality values, one byte each, in read order.
class QualityValues : public std::vector<uint8_t>
{
public:
    using std::vector<uint8_t>::vector;

    // The values from FASTQ text (each character minus 33).
    static QualityValues FromFastq(std::string_view fastq);

    // The FASTQ text: each value plus 33 as one character (8-bit arithmetic).
    std::string Fastq() const;
};

}  // namespace Veskor::Data
