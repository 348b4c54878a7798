#include "bam/header/HtslibCalls.h"

#include <cerrno>
#include <optional>

#include "core/utility/ThreadStart.h"

namespace Veskor::BAM::internal {

int ReadRecord(BGZF* stream, bam1_t* record)
{
    errno = 0;
    const int status = bam_read1(stream, record);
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
    const std::optional<std::size_t> started = Utility::ThreadsStartedBy(
        [&] { status = hts_set_opt(file.get(), HTS_OPT_THREAD_POOL, &threadPool); }, "vk-bgzf-read");
    // It fails only where it cannot allocate.
    if (status != 0) Utility::ThrowMemoryExhausted();
    // Where the system cannot be asked, the thread is taken to run.
    if (started == 0U) {
        static_cast<void>(file.release());
        Utility::ThrowThreadNotCreated(0, fileName);
    }
}

}  // namespace Veskor::BAM::internal
