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
                                         .Line("output", output)
                                         .Line("input", input)};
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
    return PendingOutput{std::move(target), std::move(created.name), created.fd};
}

PendingOutput PendingOutput::Create(std::string target)
{
    std::optional<PendingOutput> output = TryCreate(target);
    if (!output) throw std::runtime_error{OutputErrorText("could not create file", target, errno)};
    return std::move(*output);
}

PendingOutput::PendingOutput(std::string target, std::string temporary, int fd)
    : target_{std::move(target)}
    , temporary_{std::move(temporary)}
    , fd_{fd}
{}

PendingOutput::~PendingOutput()
{
    if (!committed_) Discard();
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : target_{std::move(other.target_)}
    , temporary_{std::move(other.temporary_)}
    , fd_{std::exchange(other.fd_, -1)}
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

// Advisory locks on the folders of a set of outputs, taken in one order (device, inode) so that
// two runs never wait for each other's second folder.
class FolderLocks
{
public:
    explicit FolderLocks(const std::vector<std::string>& targets)
    {
        std::vector<std::tuple<dev_t, ino_t, int>> folders;
        for (const std::string& target : targets) {
            const std::size_t slash = target.rfind('/');
            const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat info
            {};
            if (fd < 0) continue;  // its rename fails and reports why
            if (::fstat(fd, &info) != 0) {
                ::close(fd);
                continue;
            }
            folders.emplace_back(info.st_dev, info.st_ino, fd);
        }
        std::sort(folders.begin(), folders.end());
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const auto& [device, inode, fd] = folders[i];
            if (i > 0 && std::get<0>(folders[i - 1]) == device && std::get<1>(folders[i - 1]) == inode) {
                ::close(fd);
                continue;
            }
            // Where the file system cannot lock (EBADF, ENOLCK, EOPNOTSUPP on some network file
            // systems) the set is renamed without the lock.
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            fds_.push_back(fd);
        }
    }

    ~FolderLocks()
    {
        for (const int fd : fds_) ::close(fd);
    }

    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;

private:
    std::vector<int> fds_;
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
    // Taken before the temporary files' lock: a signal that comes while another run's renames
    // go on ends this run at once.
    const FolderLocks folders{targets};
    TemporaryFilesLock together;
    const std::size_t failed = together.PrepareBackups(targets);
    if (failed < targets.size()) {
        // A folder cannot be replaced by a file at all.
        const int error = errno;
        throw std::runtime_error{OutputErrorText(
            error == EISDIR ? "could not move a finished output into place"
                            : "what stands at an output name can be neither linked nor moved aside, so replacing "
                              "it could not be taken back",
            targets[failed], error)};
    }
    std::size_t renamed = 0;
    for (PendingOutput* output : outputs_) {
        output->Commit();
        if (afterRename) afterRename(++renamed);
    }
    together.KeepAsRunOutputs();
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
    if (componentLength + added > nameLimit || output.size() + added >= PATH_MAX) {
        throw std::runtime_error{
            OutputErrorText("output name too long for its temporary files (a name in its folder holds at most " +
                                std::to_string(nameLimit) + " characters)",
                            output, ENAMETOOLONG)};
    }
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
