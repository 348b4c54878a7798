#include "core/runfiles/EndedRuns.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace Veskor::Utility {

namespace {

// The process number in an entry named "<stem>.tmp-<pid>-<n>", with `stem` set; 0 for any other.
pid_t TemporaryOwner(const std::string& entry, std::string& stem)
{
    const std::size_t mark = entry.rfind(".tmp-");
    if (mark == std::string::npos) return 0;
    const std::string_view rest = std::string_view{entry}.substr(mark + 5);
    const std::size_t dash = rest.find('-');
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 9 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) return 0;
    stem = entry.substr(0, mark);
    return static_cast<pid_t>(std::stol(std::string{rest.substr(0, dash)}));
}

// Whether the regular file at `name` is locked by no process: no live run holds it. One this
// user cannot open may be a live run's, and never counts; opening follows no link and opens
// nothing but a regular file (a pipe would wait for a writer, a device may do something).
bool HeldByNoRun(const std::string& name)
{
    struct stat entry
    {};
    if (::lstat(name.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) return false;
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened
    {};
    struct flock lock
    {};
    lock.l_type = F_WRLCK;  // any lock, shared or not, would keep it from being taken
    lock.l_whence = SEEK_SET;
    const bool free = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == entry.st_dev &&
                      opened.st_ino == entry.st_ino && ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
    ::close(fd);
    return free;
}

}  // namespace

std::vector<std::string> TemporariesOfEndedRuns(const std::vector<std::string>& outputs)
{
    std::vector<std::pair<std::string, std::string>> named;  // (folder, file name) of each output
    for (const std::string& output : outputs) {
        const std::size_t slash = output.rfind('/');
        named.emplace_back(slash == std::string::npos ? "" : output.substr(0, slash + 1),
                           slash == std::string::npos ? output : output.substr(slash + 1));
    }
    std::vector<std::string> folders;
    for (const auto& [folder, file] : named) {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
        if (listing == nullptr) continue;
        while (const dirent* entry = ::readdir(listing)) {
            std::string stem;
            const pid_t owner = TemporaryOwner(entry->d_name, stem);
            // An output's own temporary files, and those of the scratch files named after it.
            const bool ours = owner > 0 && std::any_of(named.begin(), named.end(), [&](const auto& output) {
                                  return output.first == folder && stem.starts_with(output.second) &&
                                         (stem.size() == output.second.size() || stem[output.second.size()] == '.');
                              });
            if (ours && HeldByNoRun(folder + entry->d_name)) found.push_back(folder + entry->d_name);
        }
        ::closedir(listing);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace Veskor::Utility
