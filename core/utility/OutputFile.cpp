#include "core/utility/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/FileKind.h"
#include "core/utility/OlderFiles.h"
#include "core/utility/TemporaryFiles.h"

namespace Veskor::Utility {

bool IsSameFile(const std::string& first, const std::string& second)
{
    struct stat a
    {};
    struct stat b
    {};
    if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void RefuseOutputsThatAreInputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs)
{
    for (const auto& output : outputs) {
        for (const auto& input : inputs) {
            if (!IsSameFile(output, input)) continue;
            throw std::runtime_error{ErrorText{CoreErrors::OutputFile, "output is the same file as an input:"}
                                         .Name("output", output)
                                         .Name("input", input)};
        }
    }
}

namespace {

std::string OutputErrorText(const std::string& what, const std::string& file, int error)
{
    return ErrorText{CoreErrors::OutputFile, what + ":"}.File(file).Reason(error);
}

}  // namespace

std::optional<PendingOutput> PendingOutput::TryCreate(std::string target)
{
    CreatedTemporaryFile created = CreateTemporaryFile(target, O_WRONLY, 0666);
    if (created.fd < 0) return std::nullopt;
    const bool replacesAFile = DropCachedPages(target);
    return PendingOutput{std::move(target), std::move(created.name), created.fd, replacesAFile};
}

PendingOutput PendingOutput::Create(std::string target)
{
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
    if (!committed_) Discard();
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : target_{std::move(other.target_)}
    , temporary_{std::move(other.temporary_)}
    , fd_{std::exchange(other.fd_, -1)}
    , replacesAFile_{other.replacesAFile_}
    , committed_{other.committed_}
{
    other.temporary_.clear();
    other.committed_ = true;
}

PendingOutput& PendingOutput::operator=(PendingOutput&& other) noexcept
{
    if (this != &other) {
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
    if (committed_) return;
    Finish();
    if (!MoveTemporaryFile(temporary_, target_)) {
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

// The lock file of every output folder: held while a run renames into the folder, then removed.
constexpr const char* kFolderLockFile = ".tarno.lock";

// Opens the folder's lock file, creating it when missing: never through a link, never a pipe or
// device, and readable by every user whatever the umask (all a lock needs), so that another
// user's run into the same folder can take it too. -1 with errno set when it cannot be had.
int OpenLockFile(int folder)
{
    for (;;) {
        // Looked at first: opening a device can do something.
        struct stat entry
        {};
        if (::fstatat(folder, kFolderLockFile, &entry, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(entry.st_mode)) {
            errno = S_ISDIR(entry.st_mode) ? EISDIR : EINVAL;
            return -1;
        }
        int fd = ::openat(folder, kFolderLockFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::openat(folder, kFolderLockFile, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0444);
            if (fd < 0 && errno == EEXIST) continue;  // another run made it first
            if (fd >= 0) ::fchmod(fd, 0444);
        }
        if (fd < 0) return -1;
        struct stat info
        {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
        ::close(fd);
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
}

// The message of a folder whose lock file this run cannot open. Where something stands there it
// says what, and that it must go (naming who may remove it in a folder with the sticky bit): that
// says more than the system's reason, which is given only for a file.
std::string LockFileErrorText(int folder, const std::string& name, int error)
{
    struct stat info
    {};
    if (::fstatat(folder, kFolderLockFile, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return OutputErrorText("could not lock the output folder, so another run could rename into it at the same time",
                               name, error);
    }
    std::string what = FileKindAt(name);
    if (S_ISREG(info.st_mode)) {
        what = "a file this user may not open";
    } else if (S_ISLNK(info.st_mode)) {
        what += ", which no run follows";
    } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        what += ", which no run opens";
    } else {
        what += ", which no run can lock";
    }
    std::string who;
    struct stat folderInfo
    {};
    if (::fstat(folder, &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX) != 0 && info.st_uid != ::geteuid()) {
        who = " by its owner (user " + std::to_string(info.st_uid) +
              "), the folder's owner or root, as the folder has the sticky bit,";
    }
    return OutputErrorText("could not lock the output folder: its lock file is " + what + "; it must be removed" + who +
                               " before this user's runs can write into this folder",
                           name, S_ISREG(info.st_mode) ? error : 0);
}

// The folder part of an output name ("" for the working folder), as the lock is taken in it.
std::string FolderOf(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? "" : target.substr(0, slash + 1);
}

// Whether the folder's lock file name still leads to the file open as `fd`: the run that held it
// before may have removed it, and a third made a new one, while this run waited for its lock.
bool StillNamed(int folder, int fd)
{
    struct stat named
    {};
    struct stat held
    {};
    return ::fstatat(folder, kFolderLockFile, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Advisory locks on the folders of a set of outputs, taken in one order (device, inode) so that
// two runs never wait for each other's second folder. Every run takes the same lock whatever its
// rights on a folder: the folder's lock file, which needs only the rights of a writer there. It
// is removed while still held, so that no run leaves one behind; an interrupt removes it too (a
// run killed outright leaves it, and the next run takes it over).
class FolderLocks
{
public:
    // `waiting` is told the name of a lock file another process holds, before this one waits.
    FolderLocks(const std::vector<std::string>& targets, const std::function<void(const std::string&)>& waiting)
    {
        std::vector<std::tuple<dev_t, ino_t, std::string>> folders;
        for (const std::string& target : targets) {
            std::string folder = FolderOf(target);
            struct stat info
            {};
            if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) continue;  // its rename fails and says why
            folders.emplace_back(info.st_dev, info.st_ino, std::move(folder));
        }
        std::sort(folders.begin(), folders.end());
        held_.reserve(folders.size());
        try {
            for (std::size_t i = 0; i < folders.size(); ++i) {
                const auto& [device, inode, folder] = folders[i];
                if (i > 0 && std::get<0>(folders[i - 1]) == device && std::get<1>(folders[i - 1]) == inode) continue;
                Lock(folder, waiting);
            }
        } catch (...) {
            Release();
            throw;
        }
    }

    ~FolderLocks() { Release(); }

    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;

private:
    struct Held
    {
        int folder;
        int fd;
        std::string name;
    };

    void Lock(const std::string& folder, const std::function<void(const std::string&)>& waiting)
    {
        std::string name = folder + kFolderLockFile;
        const int path = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (path < 0) return;  // gone since: its rename fails and reports why
        bool told = false;
        for (;;) {
            const int fd = OpenLockFile(path);
            if (fd < 0) {
                const int error = errno;
                std::string message = LockFileErrorText(path, name, error);
                ::close(path);
                throw std::runtime_error{message};
            }
            int locked = ::flock(fd, LOCK_EX | LOCK_NB);
            if (locked != 0 && errno == EWOULDBLOCK) {
                // Anyone who may write into the folder can hold it for ever: the user must learn why
                // the run stands still.
                if (!told && waiting) waiting(name);
                told = true;
                while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
                }
            }
            // Where the file system cannot lock (ENOLCK, EOPNOTSUPP on some network file systems)
            // the set is renamed without the lock.
            const bool ours = RegisterRunFileIf(name, [&] { return StillNamed(path, fd); });
            if (ours || locked != 0) {
                held_.push_back({path, fd, std::move(name)});
                return;
            }
            ::close(fd);  // a newer lock file stands at the name: that one is taken
        }
    }

    // Each lock file is removed while still locked, and only while the name still leads to it: a
    // run waiting for it then finds the name gone and makes a new one.
    void Release() noexcept
    {
        for (auto held = held_.rbegin(); held != held_.rend(); ++held) {
            ForgetRunFile(held->name, [&] {
                return !StillNamed(held->folder, held->fd) || ::unlinkat(held->folder, kFolderLockFile, 0) == 0;
            });
            ::close(held->fd);
            ::close(held->folder);
        }
        held_.clear();
    }

    std::vector<Held> held_;
};

}  // namespace

void OutputSet::Add(PendingOutput& output) { outputs_.push_back(&output); }

void OutputSet::Commit(const std::function<void(std::size_t)>& afterRename)
{
    std::vector<std::string> targets;
    for (PendingOutput* output : outputs_) {
        output->Finish();
        if (!output->Committed()) targets.push_back(output->Target());
    }
    const std::size_t leftBefore = FilesLeftBehind().size();
    {
        // Taken before the temporary files' lock: a signal that comes while another run's renames
        // go on ends this run at once.
        const FolderLocks folders{targets, waitingForLock_};
        TemporaryFilesLock together;
        const std::size_t failed = together.PrepareBackups(targets);
        if (failed < targets.size()) {
            // A folder cannot be replaced by a file at all.
            const int error = errno;
            const std::string message = OutputErrorText(
                error == EISDIR ? "could not move a finished output into place"
                                : "what stands at an output name can be neither linked nor moved aside, so replacing "
                                  "it could not be taken back",
                targets[failed], error);
            throw std::runtime_error{WithNotPutBack(message, together.TakeBack())};
        }
        try {
            std::size_t renamed = 0;
            for (PendingOutput* output : outputs_) {
                output->Commit();
                if (afterRename) afterRename(++renamed);
            }
        } catch (const std::exception& e) {
            const std::vector<NotPutBack> left = together.TakeBack();
            if (left.empty()) throw;
            throw std::runtime_error{WithNotPutBack(e.what(), left)};
        }
        together.KeepAsRunOutputs();
    }
    std::vector<FileLeftBehind> left = FilesLeftBehind();
    left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(std::min(leftBefore, left.size())));
    ReportFilesLeftByTheCommit(left);
}

void OutputSet::ReportFilesLeftByTheCommit(const std::vector<FileLeftBehind>& left) const
{
    // Renames just made may be lost in the recovery of a file system that failed right after them:
    // the run cannot say its outputs are in place. Those files are named with the run's failure.
    for (const FileLeftBehind& file : left) {
        if (!IsFailingFileSystem(file.error)) continue;
        throw std::runtime_error{ErrorText{CoreErrors::OutputFile,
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

void RefuseUnusableLockFiles(const std::vector<std::string>& outputs)
{
    std::vector<std::string> folders;
    for (const std::string& output : outputs) {
        std::string folder = FolderOf(output);
        if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
        folders.push_back(folder);
        const int path = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (path < 0) continue;  // creating the output says why
        // Opened, never locked or created: the lock is taken only while the run renames.
        struct stat entry
        {};
        int error = 0;
        if (::fstatat(path, kFolderLockFile, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            error = 0;  // none yet, or a folder this user cannot search: creating the output says why
        } else if (!S_ISREG(entry.st_mode)) {
            error = EINVAL;
        } else {
            const int fd = ::openat(path, kFolderLockFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) error = errno == ENOENT ? 0 : errno;
            if (fd >= 0) ::close(fd);
        }
        if (error == 0) {
            ::close(path);
            continue;
        }
        std::string message = LockFileErrorText(path, folder + kFolderLockFile, error);
        ::close(path);
        throw std::runtime_error{message};
    }
}

void RefuseTooLongOutputName(const std::string& output, std::size_t addedLength)
{
    const std::size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : output.substr(0, slash + 1);
    const std::size_t componentLength = output.size() - (slash == std::string::npos ? 0 : slash + 1);
    // A folder that is not there yet has the system's usual limit; creating the file reports it.
    const long folderLimit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t nameLimit = folderLimit > 0 ? static_cast<std::size_t>(folderLimit) : NAME_MAX;
    const std::size_t added = addedLength + TemporarySuffixLength();
    std::string limit;
    if (componentLength + added > nameLimit) {
        limit = "a name in its folder holds at most " + std::to_string(nameLimit) + " characters";
    } else if (output.size() + added >= PATH_MAX) {
        // PATH_MAX counts the NUL that ends a path.
        limit = "a path, its folders included, holds at most " + std::to_string(PATH_MAX - 1) + " characters";
    }
    if (limit.empty()) return;
    throw std::runtime_error{
        OutputErrorText("output name too long for its temporary files (" + limit + ")", output, ENAMETOOLONG)};
}

void RefuseTooLongOutputNames(const std::vector<std::string>& outputs)
{
    for (const std::string& output : outputs) RefuseTooLongOutputName(output);
}

bool WriteAllTo(int fd, std::string_view bytes) noexcept
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

DescriptorBuffer::DescriptorBuffer(int fd) : fd_{fd}, buffer_(std::size_t{1} << 16)
{
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool DescriptorBuffer::Drain()
{
    const char* next = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (error_ != 0) return false;
    if (WriteAllTo(fd_, {next, left})) return true;
    error_ = errno;
    return false;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c)
{
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int DescriptorBuffer::sync() { return Drain() ? 0 : -1; }

bool RemoveCreatedFile(const std::string& name) noexcept
{
    struct stat info
    {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::unlink(name.c_str()) == 0;
}

}  // namespace Veskor::Utility
