/*
 * Reads SAM/BAM and BGZF files through htslib alone, each handle held by an owning pointer so that
 * a throw, or an assertion that leaves the test, frees it.
 */
#include "tests/support/Htslib.h"

#include <htslib/bgzf.h>

#include <stdexcept>

namespace Veskor::TestSupport {

BamContents ReadBam(const std::string& path)
{
    const HtsFilePtr file{sam_open(path.c_str(), "r")};
    if (!file) throw std::runtime_error{"cannot open " + path};
    BamContents contents{SamHeaderPtr{sam_hdr_read(file.get())}, {}};
    if (!contents.header) throw std::runtime_error{"cannot read the header of " + path};
    for (;;) {
        auto record = MakeBamRecord();
        const int status = sam_read1(file.get(), contents.header.get(), record.get());
        // sam_read1 gives -1 at a clean end and less on a record it cannot read; the unused record
        // made for that last call is freed as it leaves scope.
        if (status == -1) break;
        if (status < -1) throw std::runtime_error{"cannot read a record of " + path};
        contents.records.push_back(std::move(record));
    }
    return contents;
}

std::string InflatedBgzf(const std::string& path)
{
    const BgzfPtr file{bgzf_open(path.c_str(), "r")};
    if (!file) throw std::runtime_error{"cannot open " + path};
    std::string bytes;
    char buffer[65536];
    for (;;) {
        // bgzf_read gives 0 at the end and a negative count when a block fails to inflate.
        const ssize_t read = bgzf_read(file.get(), buffer, sizeof buffer);
        if (read < 0) throw std::runtime_error{"cannot inflate " + path};
        if (read == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(read));
    }
    return bytes;
}

}  // namespace Veskor::TestSupport
