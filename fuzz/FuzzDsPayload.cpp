// The "ds" payload of a segment read: any bytes as the tag's uint8 array, decoded as undo does.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "bam/header/BamHeader.h"
#include "bam/record/BamRecord.h"
#include "src/tools/undo/FlankPayload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace Veskor::BAM;
    static const BamHeader header{"@HD\tVN:1.6\tSO:unknown\n"};
    BamRecord record{header};
    record.Raw().SetName("m84001_250101_000000_s1/1/ccs/fwd/0_10");
    record.Raw().AddTag("ds", std::vector<uint8_t>(data, data + size));
    try {
        const auto payload = Veskor::Deconcat::DecodeFlankPayload(record);
        (void)payload.dump();
    } catch (const std::exception&) {
    }
    return 0;
}
