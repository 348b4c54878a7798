/*
 * Creates each output under a temporary name beside its target (CreateTemporaryFile), writes
 * through its descriptor, closes it in Finish and renames it onto the target in Commit. An output
 * that is neither committed nor moved from removes its temporary file when destroyed. A move hands
 * over the name and descriptor and marks the source committed, so the source's destructor removes
 * nothing. OutputSet::Commit finishes every output before taking any lock. Under the folders'
 * locks and one TemporaryFilesLock it keeps the targets aside, commits the outputs in the order
 * added, and takes everything back if any step throws. Afterwards it reports the files that this
 * commit left behind.
 */
#include "core/runfiles/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/runfiles/DescriptorBuffer.h"
#include "core/runfiles/FolderLocks.h"
#include "core/runfiles/OlderFiles.h"
#include "core/runfiles/OutputErrors.h"
#include "core/runfiles/TemporaryFiles.h"
#include "core/runfiles/TemporaryFilesLock.h"
#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::Utility {

std::optional<PendingOutput> PendingOutput::TryCreate(std::string target)
{
    CreatedTemporaryFile created = CreateTemporaryFile(target, O_WRONLY, 0666);
    if (created.fd < 0) return std::nullopt;
    // Runs only once the temporary file exists, so a failed creation leaves the older file's
    // cached pages alone; the result is stored as replacesAFile_.
    const bool replacesAFile = DropCachedPages(target);
    return PendingOutput{std::move(target), std::move(created.name), created.fd, replacesAFile};
}

PendingOutput PendingOutput::Create(std::string target)
{
    // The target is copied here because it is still needed for the message; errno is read right
    // after TryCreate fails, before anything else can change it.
    std::optional<PendingOutput> output = TryCreate(target);
    if (!output) throw std::runtime_error{OutputErrorText("could not create file", target, errno)};
    return std::move(*output);
}

PendingOutput::PendingOutput(std::string target, std::string temporary, int fd, bool replacesAFile)
    : target_{std::move(target)}
    , temporary_{std::move(temporary)}
    , fd_{fd}
    , replacesAFile_{replacesAFile}
{}

PendingOutput::~PendingOutput()
{
    // A committed or moved-from output has committed_ set, so only an output that still owns an
    // unfinished temporary file removes it.
    if (!committed_) Discard();
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : target_{std::move(other.target_)}
    , temporary_{std::move(other.temporary_)}
    , fd_{std::exchange(other.fd_, -1)}
    , replacesAFile_{other.replacesAFile_}
    , committed_{other.committed_}
{
    // A moved-from string is not guaranteed to be empty; clearing it, with committed_ set, makes
    // the source's destructor and Discard do nothing.
    other.temporary_.clear();
    other.committed_ = true;
}

PendingOutput& PendingOutput::operator=(PendingOutput&& other) noexcept
{
    if (this != &other) {
        // The output being replaced removes its own temporary file first, so that file is not left
        // behind.
        if (!committed_) Discard();
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        fd_ = std::exchange(other.fd_, -1);
        replacesAFile_ = other.replacesAFile_;
        committed_ = other.committed_;
        other.temporary_.clear();
        other.committed_ = true;
    }
    return *this;
}

bool PendingOutput::WriteAll(std::string_view bytes) noexcept
{
    // After Finish, fd_ is -1, so a late write fails with EBADF instead of going to whatever
    // descriptor now has that number.
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return WriteAllTo(fd_, bytes);
}

void PendingOutput::ThrowWriteError(int error) const
{
    throw std::runtime_error{OutputErrorText("could not write file", target_, error)};
}

void PendingOutput::Write(std::string_view bytes)
{
    if (!WriteAll(bytes)) ThrowWriteError(errno);
}

bool PendingOutput::CloseFile() noexcept
{
    // Some file systems report a failed write only when the file is closed.
    return fd_ < 0 || ::close(std::exchange(fd_, -1)) == 0;
}

void PendingOutput::Finish()
{
    if (!CloseFile()) ThrowWriteError(errno);
}

void PendingOutput::Commit()
{
    // Commit on an output that is already committed returns at once, so OutputSet::Commit can call
    // it on every output it holds.
    if (committed_) return;
    Finish();
    if (!MoveTemporaryFile(temporary_, target_)) {
        // errno is saved before Discard, whose close and removal may change it.
        const int error = errno;
        Discard();
        throw std::runtime_error{OutputErrorText("could not move a finished output into place", target_, error)};
    }
    committed_ = true;
}

void PendingOutput::Discard() noexcept
{
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) RemoveTemporaryFile(temporary_);
}

namespace {

// The message of a failed set, with a line for each output that was not put back as it stood.
std::string WithNotPutBack(std::string message, const std::vector<NotPutBack>& left)
{
    for (const NotPutBack& output : left) message += "\n  not put back: " + DescribeNotPutBack(output);
    return message;
}

}  // namespace

void OutputSet::Add(PendingOutput& output) { outputs_.push_back(&output); }

void OutputSet::Commit(const std::function<void(std::size_t)>& afterRename)
{
    // Every output is closed before any lock is taken, so a write failure reported at close throws
    // before anything is renamed; already committed outputs are closed but left out of the
    // targets.
    std::vector<std::string> targets;
    for (PendingOutput* output : outputs_) {
        output->Finish();
        if (!output->Committed()) targets.push_back(output->Target());
    }
    // Counts entries from earlier commits so only this commit's are reported: with 2 entries
    // before and 5 after, entries 2 to 4 are reported.
    const std::size_t leftBefore = FilesLeftBehind().size();
    {
        // Taken before the temporary files' lock: a signal that comes while another run's renames
        // go on ends this run at once.
        const FolderLocks folders{targets, waitingForLock_};
        TemporaryFilesLock together;
        // Returns the index of the first target that could not be kept aside, or targets.size()
        // when all were: with 3 targets and a failure at the second, it returns 1.
        const std::size_t failed = together.PrepareBackups(targets);
        if (failed < targets.size()) {
            // A folder cannot be replaced by a file at all.
            const int error = errno;
            const std::string message = OutputErrorText(
                error == EISDIR ? "could not move a finished output into place"
                                : "what stands at an output name can be neither linked nor moved aside, so replacing "
                                  "it could not be taken back",
                targets[failed], error);
            // The backups made so far are taken back, and any output that could not be put back
            // gets its own line in the message.
            throw std::runtime_error{WithNotPutBack(message, together.TakeBack())};
        }
        try {
            std::size_t renamed = 0;
            for (PendingOutput* output : outputs_) {
                output->Commit();
                // The count includes outputs that were already committed before this call, since
                // each pass of the loop adds one.
                if (afterRename) afterRename(++renamed);
            }
        } catch (const std::exception& e) {
            const std::vector<NotPutBack> left = together.TakeBack();
            // When everything was put back, the original exception is rethrown unchanged, so it
            // keeps its own type.
            if (left.empty()) throw;
            throw std::runtime_error{WithNotPutBack(e.what(), left)};
        }
        // Reached only once every rename has succeeded, and inside the scope, so before the locks
        // are released.
        together.KeepAsRunOutputs();
    }
    std::vector<FileLeftBehind> left = FilesLeftBehind();
    // min keeps the erase inside the list if it now holds fewer entries than were counted before.
    left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(std::min(leftBefore, left.size())));
    ReportFilesLeftByTheCommit(left);
}

void OutputSet::ReportFilesLeftByTheCommit(const std::vector<FileLeftBehind>& left) const
{
    // Renames just made may be lost in the recovery of a file system that failed right after them:
    // the run cannot say its outputs are in place. Those files are named with the run's failure.
    for (const FileLeftBehind& file : left) {
        // The first file whose removal failed because the file system failed throws at once; files
        // that failed for other reasons are only named below.
        if (!IsFailingFileSystem(file.error)) continue;
        throw RenamesMayNotSurvive{ErrorText{CoreErrors::OutputFile,
                                             "this run's outputs were moved into place, but the file system failed "
                                             "right after (" +
                                                 std::string{std::strerror(file.error)} +
                                                 "): the renames may not survive its recovery, after which an output "
                                                 "may hold its older file again, or nothing. The files this run could "
                                                 "not remove are named below, and which of them hold older outputs"}};
    }
    // Every output is new and in place; what stays of the older ones is only named. A folder's
    // lock file that another user's run may not remove (a sticky folder) stays as it always does.
    std::string names;
    for (const FileLeftBehind& file : left) {
        // Run files such as a folder's lock file are left out of the warning.
        if (file.kind == FileLeftBehind::Kind::RunFile) continue;
        names += (names.empty() ? "" : ", ") + DescribeFileLeftBehind(file);
    }
    if (names.empty()) return;
    if (filesStay_) {
        filesStay_(names);
    } else {
        WriteAllTo(STDERR_FILENO, "WARNING: " + FilesStayWarning(names) + "\n");
    }
}

std::string FilesStayWarning(const std::string& names)
{
    return "this run's outputs are all in place, but files it kept aside while it moved them there could not be "
           "removed, and stand beside them: " +
           names + ". Each holds the older output named with it, which this run replaced";
}

bool RemoveCreatedFile(const std::string& name) noexcept
{
    struct stat info
    {};
    // lstat does not follow links, so a symbolic link, a directory or a device returns false
    // without being unlinked.
    if (::lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::unlink(name.c_str()) == 0;
}

}  // namespace Veskor::Utility
