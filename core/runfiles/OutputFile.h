#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/runfiles/TemporaryFiles.h"

namespace Veskor::Utility {

// A run's outputs: each written under a temporary name (PendingOutput), and all of them moved into
// place together or none (OutputSet).

// One output file written under a temporary name beside its target and renamed into place
// when complete, so an interrupted or failed run never leaves a complete-looking file and never
// removes what was there before. Without Commit the temporary file is removed on destruction.
// The temporary file is registered with the run's temporary files (TemporaryFiles.h), which an
// interrupt removes.
class PendingOutput
{
public:
    // Creates the temporary file "<target>.tmp-<pid>-<n>" exclusively (never through a link,
    // never over an existing entry), open for writing. Throws std::runtime_error naming the
    // target and the system's reason when it cannot be created.
    static PendingOutput Create(std::string target);
    // As Create; empty with errno set when the file cannot be created.
    static std::optional<PendingOutput> TryCreate(std::string target);

    ~PendingOutput();

    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    PendingOutput(PendingOutput&& other) noexcept;
    PendingOutput& operator=(PendingOutput&& other) noexcept;

    const std::string& Target() const { return target_; }
    const std::string& TemporaryName() const { return temporary_; }
    // The temporary file open for writing (Create), -1 once finished or when only reserved.
    int Descriptor() const { return fd_; }
    // Whether a regular file stood at the target when this was created: the commit will replace
    // it. Its cached pages were dropped then (OlderFiles.h).
    bool ReplacesAFile() const { return replacesAFile_; }

    // Appends all of `bytes`; false with errno set when a write fails.
    bool WriteAll(std::string_view bytes) noexcept;
    // Appends all of `bytes`. Throws std::runtime_error naming the target and the system's
    // reason when a write fails.
    void Write(std::string_view bytes);
    // Closes the temporary file, so that everything that can fail has failed before any output
    // of a run is moved into place; false with errno set when closing reports a failed write.
    // Later calls do nothing.
    bool CloseFile() noexcept;
    // CloseFile, throwing as Write does.
    void Finish();

    // Finish, then renames the temporary file onto the target. Throws std::runtime_error naming
    // the target and the system's reason when that fails; the temporary file is removed then.
    void Commit();
    // Removes the temporary file if it exists; never touches the target.
    void Discard() noexcept;

    bool Committed() const { return committed_; }

private:
    PendingOutput(std::string target, std::string temporary, int fd, bool replacesAFile);
    [[noreturn]] void ThrowWriteError(int error) const;

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool replacesAFile_ = false;
    bool committed_ = false;
};

// Every output of a run, moved into place together at its end: all of them or none. While the
// set is renamed it holds an advisory lock (flock) on the lock file ".tarno.lock" of each output
// folder, so that two runs on one machine writing the same names end with every output from the
// same run, whatever rights each has on the folder; the lock file is removed before the lock is
// let go. A folder where no lock can be taken (some network file systems) is renamed into without
// one. What stands at each output name is kept aside before the first rename, so that every
// rename can be taken back. A fatal signal that comes from the first rename on waits until the
// set is either all in place (the run then ends normally) or all taken back (TemporaryFilesLock.h).
class OutputSet
{
public:
    // Adds an output, moved in the order added (a listing of the others last). The caller keeps
    // it alive until Commit returns.
    void Add(PendingOutput& output);

    // Finishes every output (closing reports a failed write), then moves all of them onto their
    // targets. Throws std::runtime_error naming the file when an output cannot be finished, when a
    // folder's lock file cannot be opened (a link or pipe at its name), when what stands at an
    // output name can be kept aside neither as a hard link nor by renaming it aside (before
    // anything is changed), or when a rename fails (everything is put back then; where putting
    // back fails too, a line "not put back: " for each such output says what it holds now and
    // where its older file is). Once every output is in place, a removal of what was kept aside
    // (or of a folder's lock file) that fails because the file system fails (IsFailingFileSystem)
    // throws too: the renames may not survive its recovery; the files left are FilesLeftBehind.
    // `afterRename`, when given, runs after each rename with the number of outputs in place.
    void Commit(const std::function<void(std::size_t)>& afterRename = {});

    // `warn` is told, once every output is in place, of the files this commit kept aside and could
    // not remove, each with the reason ("NAME (the older file of OUTPUT; REASON)", escaped): the run
    // is complete, and they are left to the user. (Where the reason is a failing file system,
    // Commit throws instead: the renames may not survive its recovery.)
    // Without one, the warning goes to standard error: no caller leaves them unnamed.
    void WarnWhenFilesStay(std::function<void(const std::string& names)> warn) { filesStay_ = std::move(warn); }

    // `warn` is told the name of a folder's lock file that another process holds when the commit
    // comes to it, before the commit waits for it (for as long as that process holds it).
    void WarnWhenWaitingForLock(std::function<void(const std::string& lockFile)> warn)
    {
        waitingForLock_ = std::move(warn);
    }

private:
    void ReportFilesLeftByTheCommit(const std::vector<FileLeftBehind>& left) const;

    std::vector<PendingOutput*> outputs_;
    std::function<void(const std::string&)> waitingForLock_;
    std::function<void(const std::string&)> filesStay_;
};

// The warning of the files a complete commit kept aside and could not remove, `names` as
// WarnWhenFilesStay gives them.
std::string FilesStayWarning(const std::string& names);

// Removes `name` only when it is a regular file (never a directory, device or the target of a
// symbolic link); returns whether it was removed. For clean-up of files this run created.
bool RemoveCreatedFile(const std::string& name) noexcept;

}  // namespace Veskor::Utility
