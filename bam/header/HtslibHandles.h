#pragma once

#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <htslib/hts.h>
#include <htslib/sam.h>
#include <htslib/thread_pool.h>

#include <memory>

namespace Veskor::BAM::internal {

// Owners of htslib handles. Closing through these ignores htslib's status: paths that must
// report a failed close release the handle and close it themselves.
//
// htslib frees nothing more of a BGZF file whose stream holds an error (a failed seek or read
// leaves one) once the stream's close reports it; a reader's error was told when it happened, so
// it is cleared first. Only when set: a reader thread that met the error has stopped, and one that
// did not never writes the flag.
inline void ClearReadError(BGZF* file)
{
    if (file != nullptr && !file->is_write && file->fp != nullptr && herrno(file->fp) != 0) hclearerr(file->fp);
}
struct BgzfCloser
{
    void operator()(BGZF* file) const
    {
        ClearReadError(file);
        bgzf_close(file);
    }
};
struct HtsFileCloser
{
    void operator()(htsFile* file) const
    {
        if (file->is_bgzf) ClearReadError(file->fp.bgzf);
        hts_close(file);
    }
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
