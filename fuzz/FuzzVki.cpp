// `.vki` loading: any bytes under an index's name.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "bam/io/VkiRawData.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string name = Veskor::Fuzz::AsFile(data, size, ".vki");
    try {
        const Veskor::BAM::VkiRawData index{name};
    } catch (const std::exception&) {
    }
    return 0;
}
