#include "core/utility/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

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
            std::ostringstream message;
            message << "[vkcore] output file ERROR: output is the same file as an input:\n"
                    << "  output: " << output << "\n"
                    << "  input: " << input;
            throw std::runtime_error{message.str()};
        }
    }
}

namespace {

// Only an entry that is there counts: an lstat that fails for another reason (a file where a
// directory should be, no search permission) fails the same way for every candidate, and the
// open of the chosen name then reports it.
bool EntryExists(const std::string& name)
{
    struct stat info
    {};
    return ::lstat(name.c_str(), &info) == 0;
}

std::string FreshTemporaryName(const std::string& target)
{
    // Unique within the process by the counter and between processes by the pid; an entry
    // left by someone else is skipped rather than reused.
    static std::atomic<unsigned long> counter{0};
    const std::string stem = target + ".tmp-" + std::to_string(::getpid()) + "-";
    for (;;) {
        std::string name = stem + std::to_string(counter.fetch_add(1));
        if (!EntryExists(name)) return name;
    }
}

}  // namespace

PendingOutput::PendingOutput(std::string target) : target_{std::move(target)}, temporary_{FreshTemporaryName(target_)}
{}

PendingOutput::~PendingOutput()
{
    if (!committed_) Discard();
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : target_{std::move(other.target_)}
    , temporary_{std::move(other.temporary_)}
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
        committed_ = other.committed_;
        other.temporary_.clear();
        other.committed_ = true;
    }
    return *this;
}

void PendingOutput::Commit()
{
    if (committed_) return;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        Discard();
        std::ostringstream message;
        message << "[vkcore] output file ERROR: could not move a finished output into place:\n"
                << "  file: " << target_ << "\n"
                << "  from: " << temporary_ << "\n"
                << "  reason: " << std::strerror(error);
        throw std::runtime_error{message.str()};
    }
    committed_ = true;
}

void PendingOutput::Discard() noexcept
{
    if (!temporary_.empty()) RemoveCreatedFile(temporary_);
}

bool RemoveCreatedFile(const std::string& name) noexcept
{
    struct stat info
    {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::unlink(name.c_str()) == 0;
}

}  // namespace Veskor::Utility
