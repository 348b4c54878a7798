#pragma once

#include <string>
#include <vector>

namespace Veskor::Utility {

// True when both names lead to one existing file (same device and inode), so symbolic and
// hard links count; false when either does not exist.
bool IsSameFile(const std::string& first, const std::string& second);

// Throws std::runtime_error "[vkcore] output file ERROR: output is the same file as an
// input:" with both names, when any output names the same file as any input. Checked before
// anything is opened for writing, so a run never overwrites what it reads.
void RefuseOutputsThatAreInputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

// One output file written under a temporary name beside its target and renamed into place
// when complete, so an interrupted or failed run never leaves a complete-looking file and never
// removes what was there before. Without Commit the temporary file is removed on destruction.
class PendingOutput
{
public:
    // Picks a temporary name "<target>.tmp-<pid>-<n>" that does not exist yet; nothing is
    // created on disk.
    explicit PendingOutput(std::string target);
    ~PendingOutput();

    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    PendingOutput(PendingOutput&& other) noexcept;
    PendingOutput& operator=(PendingOutput&& other) noexcept;

    const std::string& Target() const { return target_; }
    const std::string& TemporaryName() const { return temporary_; }

    // Renames the temporary file onto the target. Throws std::runtime_error naming both and
    // the system's reason when that fails; the temporary file is removed then.
    void Commit();
    // Removes the temporary file if it exists; never touches the target.
    void Discard() noexcept;

    bool Committed() const { return committed_; }

private:
    std::string target_;
    std::string temporary_;
    bool committed_ = false;
};

// Removes `name` only when it is a regular file (never a directory, device or the target of a
// symbolic link); returns whether it was removed. For clean-up of files this run created.
bool RemoveCreatedFile(const std::string& name) noexcept;

}  // namespace Veskor::Utility
