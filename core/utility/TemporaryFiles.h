#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Veskor::Utility {

// The temporary files of this run, kept so that an interrupted run can remove them all. Each
// one is created and registered under one lock, and renamed into place or removed and forgotten
// under it too: whoever holds the lock sees exactly the temporary files that exist, and while it
// is held no new one can appear.

// A temporary file just created: its name and its open descriptor (owned by the caller).
struct CreatedTemporaryFile
{
    std::string name;
    int fd = -1;
};

// Creates "<stem>.tmp-<pid>-<n>" at the first n of this process's counter where no entry exists,
// never through a link nor over an entry planted at a guessable name, with `access` (O_WRONLY or
// O_RDWR) and `mode` (less the umask). The run holds a lock on the file (an open file description
// lock) from before its name appears until the name is renamed or removed, whatever closes the
// returned descriptor: so another run tells it from a file a run that ended left
// (TemporariesOfEndedRuns). Returns fd -1 with errno set when the file cannot be created.
CreatedTemporaryFile CreateTemporaryFile(const std::string& stem, int access, mode_t mode);

// Renames a registered temporary file onto `target` and forgets it; false with errno set, and
// the file still registered, when the rename fails. Under a TemporaryFilesLock the rename can be
// taken back.
bool MoveTemporaryFile(const std::string& name, const std::string& target);

// Removes a registered temporary file when it is a regular file (never a folder or what a link
// points to) and forgets it; whether a file was removed (errno set when the removal failed, the
// file then one of FilesLeftBehind).
bool RemoveTemporaryFile(const std::string& name) noexcept;

// A file of this run other than a temporary file, such as a folder's lock file while the run
// holds it: registered while `stillOurs` says so, under the lock, so that an interrupt removes it
// then and never once another run's file has taken its name. Returns what `stillOurs` said.
bool RegisterRunFileIf(const std::string& name, const std::function<bool()>& stillOurs);

// Forgets a file registered by RegisterRunFileIf and runs `remove` under the lock, so that no
// interrupt removes the name between the two. `remove` returns false with errno set when the file
// stays (ENOENT aside): it is then one of FilesLeftBehind.
void ForgetRunFile(const std::string& name, const std::function<bool()>& remove) noexcept;

// A file of this run that it could not remove (RemoveTemporaryFile, ForgetRunFile, the older files
// of a group that failed or was kept, an interrupt): it stays, and the run must name it.
struct FileLeftBehind
{
    enum class Kind
    {
        Temporary,    // a cut-short or unused new file
        OlderOutput,  // the older file of `output`, kept aside while the group was renamed
        RunFile,      // another file of the run (RegisterRunFileIf), such as a folder's lock file
    };
    std::string name;
    int error = 0;  // why it could not be removed
    Kind kind = Kind::Temporary;
    std::string output;  // Kind::OlderOutput: the output whose older file it holds
};

// Every file this run left, each once, in the order met: a failed run names them, so that the user
// can find them, and says which hold older outputs. Empty when every file was removed.
std::vector<FileLeftBehind> FilesLeftBehind();

// "NAME (REASON)", "NAME (the older file of OUTPUT; REASON)", names escaped: for messages.
std::string DescribeFileLeftBehind(const FileLeftBehind& file);

// A failed run's message with a line "not removed (REASON): NAME" (", the older file of OUTPUT"
// before the ':' where it holds one) for each of FilesLeftBehind: every program that reports a
// failure adds them, so that the user neither thinks such a file gone nor removes an older output.
std::string WithFilesLeftBehind(std::string message);

// Whether a removal failed because the file system itself fails (turned read-only after an error,
// an I/O error, found damaged): renames made just before may not survive its recovery.
bool IsFailingFileSystem(int error);

// A target that taking back a group could not put back as it stood (a second rename or removal
// failed there as well): it holds the group's new file, or nothing, and its older file, if it had
// one, stands under `olderFile`. That file is no temporary file of the run any more: nothing
// removes it.
struct NotPutBack
{
    std::string target;
    std::string olderFile;  // empty: there was none
    bool missing = false;   // nothing stands at the target
};

// "<target> holds this run's file, its older file is now <olderFile>", and the like, the names
// escaped as in every message: for messages.
std::string DescribeNotPutBack(const NotPutBack& output);

// A group of temporary files moved into place all together or not at all. While a lock lives, an
// interrupt waits, so the renames its thread makes go in before it looks. When the outermost
// lock ends without Keep (a rename failed, an exception unwinds), the renames made under it are
// taken back: what stood at each target before is put back and a target that did not exist is
// removed again. What stands at a target is kept aside before its rename: as a hard link, or,
// where none can be made (no hard links on the file system, a file of another user), by renaming
// it aside; a rename whose target can be kept aside neither way is refused. Held by the thread
// that renames, for as long as the renames take; an inner lock only waits for the outermost one.
class TemporaryFilesLock
{
public:
    TemporaryFilesLock();
    ~TemporaryFilesLock();
    TemporaryFilesLock(const TemporaryFilesLock&) = delete;
    TemporaryFilesLock& operator=(const TemporaryFilesLock&) = delete;

    // Keeps aside what stands at each of `targets` now, before any of them is replaced, so that
    // no rename begins that could not be taken back. Returns the index of the first target whose
    // file can be kept aside neither way (errno set; what was kept aside before it is put back by
    // TakeBack or at the lock's end), or targets.size().
    std::size_t PrepareBackups(const std::vector<std::string>& targets);

    // Takes back the renames made under this (outermost) lock now, as its end without Keep would,
    // and returns the targets that could not be put back as they stood: for the message of the
    // failed group.
    std::vector<NotPutBack> TakeBack();

    // Every file of the group is in place: the older files kept aside are removed at the end.
    void Keep() { kept_ = true; }
    // Keep, for the group of a run's outputs: from the end of this lock on, an interrupt no longer
    // ends the process but is reported as having come once the outputs were in place.
    void KeepAsRunOutputs()
    {
        kept_ = true;
        runOutputs_ = true;
    }

private:
    bool kept_ = false;
    bool runOutputs_ = false;
    bool takenBack_ = false;  // its renames were taken back
};

// For a process about to end at once (out of memory): removes every registered temporary file
// and keeps the lock, so that none appears after. Allocates nothing; waits for the lock a second
// at most (another thread may hold it), and removes nothing without it.
void RemoveTemporaryFilesBeforeAbruptExit() noexcept;

// The entries beside `outputs` (in their folders, names as given) that a run's temporary files
// would be named, "<output>[.<more>].tmp-<pid>-<n>", regular files that no run holds: what a run
// ended outright (SIGKILL, a power loss) left, or one of an earlier version that held no lock. A
// run's process number says nothing here (process number namespaces): a live run holds a lock on
// each of its files (CreateTemporaryFile), and one this user cannot open is never counted. Among
// them may be older outputs a run had kept aside, so they are only ever reported, never removed.
// Sorted.
std::vector<std::string> TemporariesOfEndedRuns(const std::vector<std::string>& outputs);

// The most characters the temporary names of this process add to their stem.
std::size_t TemporarySuffixLength();

// On a signal that would end the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
// SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN to SIGRTMAX, and
// SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS when another process sends them):
// removes every registered temporary file, writes one line "<program> ERROR: 'interrupted by
// SIG...; ...'" to standard error and ends the process with 128 + the signal's number. A signal
// that comes while a TemporaryFilesLock is held waits for its end: when its renames were taken
// back the line says so (and names what could not be put back); once a run's outputs are in
// place (KeepAsRunOutputs) the line says that instead and the run goes on to its end (which
// waits a second at most for that line, at exit). A signal ignored when this is called stays
// ignored (nohup). SIGPIPE is ignored, so that a closed pipe
// fails the write instead of ending the run, and SIGXFSZ too, so that a write past the file size
// limit fails as a write error (EFBIG). SIGILL to SIGSYS raised by the process itself (a crash,
// abort) do what they did before: nothing is cleaned up after a fault. Call at the start of
// main, before any thread exists: the signals from outside are blocked in the calling thread,
// every thread started later inherits that, and one watcher thread waits for them, and for the
// others, which a handler hands on to it. Signals 32 and 33, the C library's own, are left to its
// handlers, which drop them when another process sends them: the run goes on.
void RemoveTemporaryFilesOnInterrupt(std::string_view program);

// `tell` is told the text of each line RemoveTemporaryFilesOnInterrupt writes to standard error,
// and whether the process ends with it (an ERROR line; else a WARN line, the run going on), before
// the line is written: so that a run's log file says how the run ended too. Called on the thread
// that waits for the signals, under the temporary files' lock; it must return soon (a second at
// most), and must not take that lock. Empty: no one else is told.
void TellInterruptsTo(std::function<void(bool ends, const std::string& text)> tell);

}  // namespace Veskor::Utility
