/*
 * Converts between Phred quality values and FASTQ text, an offset of 33 in 8-bit arithmetic.
 */
#include "core/data/QualityValues.h"

namespace Veskor::Data {

QualityValues QualityValues::FromFastq(std::string_view fastq)
{
    QualityValues values(fastq.size());
    for (std::size_t i = 0; i < fastq.size(); ++i)
        values[i] = static_cast<uint8_t>(static_cast<uint8_t>(fastq[i]) - 33);
    return values;
}

std::string QualityValues::Fastq() const
{
    std::string text(size(), '\0');
    for (std::size_t i = 0; i < size(); ++i) text[i] = static_cast<char>(static_cast<uint8_t>((*this)[i] + 33));
    return text;
}

}  // namespace Veskor::Data
