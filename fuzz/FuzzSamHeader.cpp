// SAM header text: parsed, written back, parsed again and merged with itself. What the writer
// writes must read back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "bam/header/BamHeader.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using Veskor::BAM::BamHeader;
    std::string text;
    try {
        const BamHeader header{std::string{Veskor::Fuzz::AsText(data, size)}};
        text = header.ToSam();
        (void)header.ReadGroups();
        (void)header.Programs();
    } catch (const std::exception&) {
        return 0;
    }
    const BamHeader again{text};
    if (again.ToSam() != text) std::abort();
    try {
        BamHeader merged{text};
        merged.Merge(again);
    } catch (const std::exception&) {
    }
    return 0;
}
