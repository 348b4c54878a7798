#pragma once

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/sam.h>
#include <htslib/thread_pool.h>

#include <memory>

namespace Veskor::BAM::internal {

// Owners of htslib handles. Closing through these ignores htslib's status: paths that must
// report a failed close release the handle and close it themselves.
struct BgzfCloser
{
    void operator()(BGZF* file) const { bgzf_close(file); }
};
struct HtsFileCloser
{
    void operator()(htsFile* file) const { hts_close(file); }
};
struct SamHeaderDeleter
{
    void operator()(sam_hdr_t* header) const { sam_hdr_destroy(header); }
};
struct ThreadPoolDeleter
{
    void operator()(hts_tpool* pool) const { hts_tpool_destroy(pool); }
};

using BgzfPtr = std::unique_ptr<BGZF, BgzfCloser>;
using HtsFilePtr = std::unique_ptr<htsFile, HtsFileCloser>;
using SamHeaderPtr = std::unique_ptr<sam_hdr_t, SamHeaderDeleter>;
using ThreadPoolPtr = std::unique_ptr<hts_tpool, ThreadPoolDeleter>;

}  // namespace Veskor::BAM::internal
