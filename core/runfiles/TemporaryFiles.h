#pragma once

#include <sys/types.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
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

// The failure a commit reports when the file system fails right after every output was moved into
// place: the renames may not survive its recovery, so the run still fails.
class RenamesMayNotSurvive : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Whether a failure that would end the run now comes once its outputs are in place for good (a
// commit kept them; not RenamesMayNotSurvive): the run has then done all it was asked, and ends
// with 0, the failure told as a warning (OutputsKeptText), since any other code would say that
// every file stands as it stood before the run. Every program's last word on a failure asks this.
bool OutputsKeptDespite(const std::exception& failure) noexcept;
// The same for a failure that is no exception (an allocation that failed, ended at once).
bool OutputsKept() noexcept;

// What follows a failure's message in the warning that tells it; the out-of-memory exit, which
// may not allocate, writes it as it stands.
inline constexpr char kOutputsKeptWords[] =
    ", once this run's outputs were all in place; they are kept and the run ends";

// The warning that tells such a failure: the message followed by kOutputsKeptWords.
std::string OutputsKeptText(const std::string& message);

// For a process about to end at once (out of memory): removes every registered temporary file
// and keeps the lock, so that none appears after. Allocates nothing; waits for the lock a second
// at most (another thread may hold it), and removes nothing without it.
void RemoveTemporaryFilesBeforeAbruptExit() noexcept;

// The most characters the temporary names of this process add to their stem.
std::size_t TemporarySuffixLength();

}  // namespace Veskor::Utility
