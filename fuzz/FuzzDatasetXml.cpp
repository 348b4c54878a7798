// Dataset XML reading: any bytes as a dataset file, its resources listed and the dataset copied
// through its XML text.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "bam/dataset/DataSet.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace Veskor::BAM;
    const std::string name = Veskor::Fuzz::AsFile(data, size, ".xml");
    try {
        const DataSet dataset{name};
        try {
            (void)dataset.BamFilenames();
            (void)dataset.ResourceFilenames("fasta");
        } catch (const std::exception&) {
        }
        (void)DataSetIO::Copy(dataset.Root());
    } catch (const std::exception&) {
    }
    return 0;
}
