/*
 * Implements the registry helpers that the temporary files, the commit group and the interrupt
 * watcher call while holding the registry's mutex. TheRegistry hands out one registry that is
 * never destroyed. Temporary names are built from the stem and the process id. A name and its lock
 * descriptor are dropped together once the file is renamed or removed. Failed removals are
 * recorded once each, and nothing here throws.
 */
#include "core/runfiles/TemporaryRegistry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Veskor::Utility {

TemporaryRegistry& TheRegistry()
{
    // The union's empty destructor never runs the registry's destructor, so the mutex and vectors
    // outlive static destruction.
    union Storage
    {
        Storage() : registry{} {}
        ~Storage() {}
        TemporaryRegistry registry;
    };
    static Storage storage;
    return storage.registry;
}

// For stem "out.bam" in process 4242 this gives "out.bam.tmp-4242-".
std::string TemporaryNamePrefix(const std::string& stem) { return stem + ".tmp-" + std::to_string(::getpid()) + "-"; }

// Reserving one slot past the current size lets the next push_back of a name succeed without
// allocating.
void ReserveName(TemporaryRegistry& registry) { registry.names.reserve(registry.names.size() + 1); }

void ForgetTemporaryName(TemporaryRegistry& registry, const std::string& name) noexcept
{
    const auto found = std::find_if(registry.names.begin(), registry.names.end(),
                                    [&](const RegisteredName& registered) { return registered.name == name; });
    // A name that is not registered is ignored.
    if (found == registry.names.end()) return;
    // A lock of -1 means no descriptor is held.
    if (found->lock >= 0) ::close(found->lock);
    registry.names.erase(found);
}

bool LockAsThisRuns(int fd, bool writable) noexcept
{
    // Zero-filled, so l_start and l_len of 0 cover the whole file, and l_pid is 0 as open file
    // description locks require.
    struct flock lock
    {};
    lock.l_type = writable ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    // F_OFD_SETLK does not wait: a conflicting lock or an unsupported file system returns false at
    // once.
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

void NoteLeftBehind(TemporaryRegistry& registry, const std::string& name, int error, FileLeftBehind::Kind kind,
                    const std::string& output) noexcept
{
    // The push_back may throw on allocation; the catch swallows it, so the name is simply not
    // noted.
    try {
        const bool noted = std::any_of(registry.leftBehind.begin(), registry.leftBehind.end(),
                                       [&](const FileLeftBehind& left) { return left.name == name; });
        if (!noted) registry.leftBehind.push_back({name, error, kind, output});
    } catch (...) {
    }
    // errno is set to `error`, so a caller that passed errno finds it unchanged afterwards.
    errno = error;
}

void NoteLeftBehind(TemporaryRegistry& registry, const RegisteredName& registered, int error) noexcept
{
    NoteLeftBehind(registry, registered.name, error, registered.kind, registered.output);
}

void UnlinkRegisteredNames(const TemporaryRegistry& registry) noexcept
{
    // No name is noted, so nothing allocates; failures are ignored.
    for (const RegisteredName& registered : registry.names) ::unlink(registered.name.c_str());
}

void UnlinkRegisteredNamesNotingFailures(TemporaryRegistry& registry) noexcept
{
    for (const RegisteredName& registered : registry.names) {
        // ENOENT counts as already removed and is not noted.
        if (::unlink(registered.name.c_str()) != 0 && errno != ENOENT) NoteLeftBehind(registry, registered, errno);
    }
}

}  // namespace Veskor::Utility
