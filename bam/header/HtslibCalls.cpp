#include "bam/header/HtslibCalls.h"

#include <cerrno>

#include "core/utility/ThreadStart.h"

namespace Veskor::BAM::internal {

int ReadRecord(BGZF* stream, bam1_t* record)
{
    const bool threaded = stream->mt != nullptr;
    errno = 0;
    const int status = bam_read1(stream, record);
    if (threaded && stream->mt == nullptr) Utility::ThrowMemoryExhausted();
    if (status < -1 || (status == -1 && stream->errcode != 0)) Utility::ThrowIfMemoryExhausted(errno);
    return status;
}

ThreadPoolPtr MakeThreadPool(int threads, const std::string& fileName)
{
    ThreadPoolPtr pool{hts_tpool_init(threads)};
    if (!pool) Utility::ThrowThreadNotCreated(0, fileName);
    return pool;
}

void JoinThreadPool(HtsFilePtr& file, hts_tpool* pool, const std::string& fileName)
{
    htsThreadPool threadPool{pool, 0};
    int status = 0;
    const std::size_t started = Utility::ThreadsStartedBy(
        [&] { status = hts_set_opt(file.get(), HTS_OPT_THREAD_POOL, &threadPool); }, "vk-bgzf-read");
    // It fails only where it cannot allocate.
    if (status != 0) Utility::ThrowMemoryExhausted();
    if (started == 0) {
        static_cast<void>(file.release());
        Utility::ThrowThreadNotCreated(0, fileName);
    }
}

}  // namespace Veskor::BAM::internal
