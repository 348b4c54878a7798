// BAM record decoding: one record as stored in a BAM file (block size, fixed fields, name,
// CIGAR, bases, qualities and the aux block), read by htslib and taken apart by the record code.
#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <htslib/sam.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include <boost/variant/get.hpp>

#include "bam/header/BamHeader.h"
#include "bam/record/BamRecord.h"

namespace {

using namespace Veskor::BAM;

const BamHeader& Header()
{
    static const BamHeader header{
        "@HD\tVN:1.6\tSO:unknown\tvk:5.0.0\n"
        "@SQ\tSN:chr1\tLN:1000\n"
        "@RG\tID:4d4423e8\tPL:VESKOR\tDS:READTYPE=CCS;Ipd:CodecV1=ip;PulseWidth:CodecV2/4/4=pw;"
        "BINDINGKIT=1;SEQUENCINGKIT=1;BASECALLERVERSION=5.0.0;FRAMERATEHZ=100\tPU:tarno-simulated-movie-Z\n"};
    return header;
}

template <typename Call>
void Try(Call&& call)
{
    try {
        call();
    } catch (const std::exception&) {
        // Refusing bad data with an exception is the expected outcome.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // htslib allocates a record's declared size before reading it (up to 2 GiB); a record longer
    // than the input cannot be whole, so such inputs only measure htslib's allocator.
    if (size < 4) return 0;
    uint32_t declared = 0;
    std::memcpy(&declared, data, 4);
    if (declared > size - 4) return 0;
    // The memory file takes the buffer and frees it with free().
    char* bytes = static_cast<char*>(std::malloc(size + 1));
    if (bytes == nullptr) return 0;
    std::memcpy(bytes, data, size);
    hFILE* memory = hopen("mem:", "r:", bytes, size);
    if (memory == nullptr) {
        std::free(bytes);
        return 0;
    }
    BGZF* stream = bgzf_hopen(memory, "r");
    if (stream == nullptr) {
        hclose_abruptly(memory);
        return 0;
    }
    std::unique_ptr<bam1_t, void (*)(bam1_t*)> record{bam_init1(), bam_destroy1};
    const int read = bam_read1(stream, record.get());
    bgzf_close(stream);
    if (read < 0) return 0;

    std::optional<BamRecord> made;
    Try([&] { made.emplace(RawBamRecord{*record}, Header()); });
    if (!made) return 0;
    BamRecord& bam = *made;
    Try([&] { bam.Raw().Tags(); });
    Try([&] { bam.Raw().RebuildTagIndex(); });
    Try([&] { (void)bam.Raw().Name(); });
    Try([&] { (void)bam.Raw().CigarData(); });
    Try([&] { (void)bam.Type(); });
    Try([&] { (void)bam.MovieName(); });
    Try([&] { (void)bam.HoleNumber(); });
    Try([&] { (void)bam.ReadAccuracy(); });
    Try([&] { (void)bam.Barcodes(); });
    Try([&] { (void)bam.FetchBases(); });
    Try([&] { (void)bam.FetchQualities(); });
    Try([&] { (void)bam.FetchBases(RecordTagId::SEQ, true, true); });
    Try([&] { (void)bam.FetchFrames(RecordTagId::ip); });
    Try([&] { (void)bam.FetchFrames(RecordTagId::pw, true); });
    Try([&] { (void)bam.FetchPhotons(RecordTagId::pa); });
    Try([&] { (void)bam.FetchUInt32s(RecordTagId::sf); });
    Try([&] { bam.BuildPulseToBaseMap(); });
    Try([&] {
        const int32_t start = bam.QueryStart();
        const int32_t end = bam.QueryEnd();
        if (end - start > 2) bam.ClipToQueryRange(start + 1, end - 1);
    });
    return 0;
}
