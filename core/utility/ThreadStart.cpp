#include "core/utility/ThreadStart.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "core/utility/ErrorText.h"

namespace Veskor::Utility {
namespace {

// The threads of this process named `name`; none when the system cannot be asked (no descriptor
// left), but for a thread that ended meanwhile.
std::optional<std::set<std::string>> ThreadsNamed(const std::string& name)
{
    std::set<std::string> named;
    const std::unique_ptr<DIR, int (*)(DIR*)> tasks{::opendir("/proc/self/task"), ::closedir};
    if (!tasks) return std::nullopt;
    while (const dirent* entry = ::readdir(tasks.get())) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm{std::string{"/proc/self/task/"} + entry->d_name + "/comm"};
        std::string line;
        if (!comm.is_open() && errno != ENOENT) return std::nullopt;
        if (std::getline(comm, line) && line == name) named.insert(entry->d_name);
    }
    return named;
}

// Restores the calling thread's name however the call it names ends.
class NameRestorer
{
public:
    NameRestorer() { ::prctl(PR_GET_NAME, name_); }
    ~NameRestorer() { ::prctl(PR_SET_NAME, name_); }
    NameRestorer(const NameRestorer&) = delete;
    NameRestorer& operator=(const NameRestorer&) = delete;

private:
    char name_[17]{};
};

void* DoNothing(void*) { return nullptr; }

}  // namespace

int ThreadCreationError() noexcept
{
    pthread_t thread{};
    const int error = ::pthread_create(&thread, nullptr, DoNothing, nullptr);
    if (error == 0) ::pthread_join(thread, nullptr);
    return error;
}

void ThrowThreadNotCreated(int error, std::string_view file)
{
    // A library that gives no error number: the system is asked again.
    if (error == 0) error = ThreadCreationError();
    // pthread_create says EAGAIN both when the process limit refuses the thread and when its stack
    // cannot be mapped; htslib's pools give no error number at all. The process limit is named
    // only where it binds and is reached; a probe of the address space afterwards would race with
    // threads that end meanwhile, so under an address-space limit that is taken as the cause.
    const bool unknown = error == 0;
    if ((error == EAGAIN || unknown) && ProcessLimitStopped()) {
        throw std::runtime_error{ProcessLimitText() + ": a thread could not be created under it"};
    }
    const bool limited = AddressSpaceLimitKiB().has_value();
    if (error == ENOMEM || ((error == EAGAIN || unknown) && limited)) {
        throw AddressSpaceExhausted{MemoryExhaustedText() + (limited ? ": a thread could not be created under it"
                                                                     : ": a thread could not be created")};
    }
    ErrorText message = ErrorText::Headless("could not create a thread:");
    if (!file.empty()) message.File(file);
    if (unknown) {
        message.Reason("the system gave none");
    } else {
        message.Reason(error);
    }
    throw std::runtime_error{message};
}

std::optional<std::size_t> ThreadsStartedBy(const std::function<void()>& start, const char* name)
{
    // Unique to this thread, and kept by no thread once the call is done: those found are renamed.
    const std::string mark = "vk-new-" + std::to_string(::gettid());
    const std::set<std::string> before = ThreadsNamed(mark).value_or(std::set<std::string>{});
    {
        const NameRestorer restorer;
        ::prctl(PR_SET_NAME, mark.c_str());
        start();
    }
    const auto after = ThreadsNamed(mark);
    if (!after) return std::nullopt;
    std::size_t started = 0;
    for (const std::string& thread : *after) {
        if (before.count(thread) != 0 || thread == std::to_string(::gettid())) continue;
        ++started;
        std::ofstream{"/proc/self/task/" + thread + "/comm"} << name;
    }
    return started;
}

}  // namespace Veskor::Utility
