// FASTA reading: any bytes (plain or gzip) as an adapters file, every record read.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "bam/io/FastaReader.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string name = Veskor::Fuzz::AsFile(data, size, ".fasta");
    try {
        Veskor::BAM::FastaReader reader{name};
        Veskor::BAM::FastaSequence record;
        while (reader.GetNext(record)) {
        }
    } catch (const std::exception&) {
    }
    return 0;
}
