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
    ThreadPoolPtr pool;
    const std::optional<int> refused = Utility::ThreadRefusedDuring([&] { pool.reset(hts_tpool_init(threads)); });
    if (pool) return pool;
    // htslib says nothing of why: a thread the system refused, else memory it could not get.
    if (refused == 0) Utility::ThrowMemoryExhausted();
    Utility::ThrowThreadNotCreated(refused.value_or(0), fileName);
}

void JoinThreadPool(HtsFilePtr& file, hts_tpool* pool, const std::string& fileName)
{
    htsThreadPool threadPool{pool, 0};
    int status = 0;
    std::optional<int> refused;
    const std::optional<std::size_t> started = Utility::ThreadsStartedBy(
        [&] {
            refused = Utility::ThreadRefusedDuring(
                [&] { status = hts_set_opt(file.get(), HTS_OPT_THREAD_POOL, &threadPool); });
        },
        "vk-bgzf-read");
    // It fails only where it cannot allocate.
    if (status != 0) Utility::ThrowMemoryExhausted();
    // A reader whose thread was never made would wait for it forever. Where the system's answer
    // was seen, it decides.
    if (refused) {
        if (*refused == 0) return;
        static_cast<void>(file.release());
        Utility::ThrowThreadNotCreated(*refused, fileName);
    }
    // Else (the sanitizers' builds) where the system cannot be asked, the thread is taken to run.
    // None found running may also be a thread that already ended (at once, on a damaged file):
    // only where the system refuses a thread now is it taken as never made.
    if (started == 0U) {
        const int error = Utility::ThreadCreationError();
        if (error == 0) return;
        static_cast<void>(file.release());
        Utility::ThrowThreadNotCreated(error, fileName);
    }
}

}  // namespace Veskor::BAM::internal
