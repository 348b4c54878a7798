#pragma once

#include <htslib/bgzf.h>
#include <htslib/sam.h>
#include <htslib/thread_pool.h>

#include <string>

#include "bam/header/HtslibHandles.h"

// htslib's calls where a failed allocation and a bad file both give the same failure: each tells
// the first as what it is (Utility::ThrowMemoryExhausted, exit 12), so that no file is blamed for
// memory that ran out.
namespace Veskor::BAM::internal {

// bam_read1: its status; a failure for want of memory thrown as one.
int ReadRecord(BGZF* stream, bam1_t* record);

// A pool of `threads` threads for reading `fileName`; throws Utility::ThrowThreadNotCreated's
// error when one cannot be made.
ThreadPoolPtr MakeThreadPool(int threads, const std::string& fileName);

// Has `file` read through `pool`. htslib starts a reader thread for it without checking that it
// started, and a reader without one waits for ever for its first block: one that did not start
// is thrown as Utility::ThrowThreadNotCreated's error, and `file`, which htslib could not close
// (it would join the thread that never ran), is let go unclosed.
void JoinThreadPool(HtsFilePtr& file, hts_tpool* pool, const std::string& fileName);

}  // namespace Veskor::BAM::internal
