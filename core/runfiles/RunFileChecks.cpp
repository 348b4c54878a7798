#include "core/runfiles/RunFileChecks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>

#include "core/runfiles/InputFile.h"
#include "core/runfiles/OutputNameRefusals.h"
#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/FileKind.h"

namespace Veskor::Utility {
namespace {

// The kernel's limit on links followed while one name is resolved.
constexpr int kMaxLinks = 40;

void PushComponents(const std::string& name, std::deque<std::string>& components)
{
    std::deque<std::string> parts;
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        if (slash > start) parts.push_back(name.substr(start, slash - start));
        start = slash + 1;
    }
    components.insert(components.begin(), parts.begin(), parts.end());
}

std::string WorkingFolder()
{
    std::string folder(PATH_MAX, '\0');
    if (::getcwd(folder.data(), folder.size()) == nullptr) return "/";
    folder.resize(folder.find('\0'));
    return folder;
}

// Where a resolved name leads: the deepest of its folders that exists, by device and inode (which
// a folder mounted under a second name shares), and the rest of the name below it as written.
struct Place
{
    dev_t device = 0;
    ino_t inode = 0;
    std::string below;
    friend bool operator==(const Place&, const Place&) = default;
};

std::optional<Place> PlaceOf(const std::string& resolved)
{
    std::string folder = resolved;
    std::string below;
    while (folder.size() > 1) {
        const std::size_t slash = folder.rfind('/');
        const std::string last = folder.substr(slash + 1);
        below = below.empty() ? last : last + "/" + below;
        folder.resize(std::max<std::size_t>(slash, 1));
        struct stat info
        {};
        if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Place{info.st_dev, info.st_ino, below};
    }
    return std::nullopt;
}

}  // namespace

namespace {

// ResolvedName, calling `reached` with every name it reaches on the way, each link before it is
// followed.
std::string Resolve(const std::string& name, const std::function<void(const std::string&)>& reached)
{
    std::deque<std::string> components;
    PushComponents(name, components);
    std::deque<std::string> resolved;  // the components of a real folder while `present`
    if (!name.starts_with('/')) PushComponents(WorkingFolder(), resolved);
    bool present = true;
    int links = 0;
    const auto joined = [&resolved] {
        std::string path;
        for (const std::string& component : resolved) path += "/" + component;
        return path.empty() ? std::string{"/"} : path;
    };
    while (!components.empty()) {
        const std::string component = std::move(components.front());
        components.pop_front();
        if (component == ".") continue;
        if (component == "..") {
            if (!resolved.empty()) resolved.pop_back();
            continue;
        }
        resolved.push_back(component);
        if (!present) continue;
        const std::string path = joined();
        if (reached) reached(path);
        struct stat info
        {};
        if (::lstat(path.c_str(), &info) != 0) {
            present = false;
            continue;
        }
        if (!S_ISLNK(info.st_mode) || ++links > kMaxLinks) continue;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0) continue;
        target.resize(static_cast<std::size_t>(length));
        resolved.pop_back();
        if (target.starts_with('/')) resolved.clear();
        PushComponents(target, components);
    }
    return joined();
}

// Whether a name the kernel reaches is a standard stream or an open descriptor: "/dev/stdin",
// "/dev/stdout", "/dev/stderr", anything under "/dev/fd" or under a process's "fd" folder in
// /proc (its tasks' included). What such a link leads to is another file, or a pipe.
bool IsDescriptorName(const std::string& path)
{
    if (path == "/dev/stdin" || path == "/dev/stdout" || path == "/dev/stderr" || path.starts_with("/dev/fd/")) {
        return true;
    }
    if (!path.starts_with("/proc/")) return false;
    std::deque<std::string> components;
    PushComponents(path, components);
    if (components.size() < 4) return false;
    return std::find(components.begin() + 2, components.end(), "fd") + 1 < components.end();
}

}  // namespace

std::string ResolvedName(const std::string& name) { return Resolve(name, {}); }

bool NameOneFile(const std::string& first, const std::string& second)
{
    if (first == second || IsSameFile(first, second)) return true;
    const std::string resolvedFirst = ResolvedName(first);
    const std::string resolvedSecond = ResolvedName(second);
    if (resolvedFirst == resolvedSecond) return true;
    const std::optional<Place> place = PlaceOf(resolvedFirst);
    return place && place == PlaceOf(resolvedSecond);
}

void RefuseInputsThatAreNotFiles(const std::vector<std::string>& inputs)
{
    for (const std::string& input : inputs) {
        struct stat info
        {};
        // Nothing at the name, or a name that cannot be followed (a loop of links): its open says
        // so, with the system's reason. A link to nothing is refused here.
        if (::stat(input.c_str(), &info) == 0 ? S_ISREG(info.st_mode)
                                              : errno != ENOENT || ::lstat(input.c_str(), &info) != 0) {
            continue;
        }
        throw std::runtime_error{NotRegularInputText(input, FileKindAt(input))};
    }
}

void RefuseOutputNameWithoutFileName(const std::string& output)
{
    const auto slash = output.rfind('/');
    const std::string last = slash == std::string::npos ? output : output.substr(slash + 1);
    if (!last.empty() && last != "." && last != "..") return;
    throw std::runtime_error{ErrorText{CoreErrors::OutputFile,
                                       "output name has no file name (its last part is empty, \".\" or "
                                       "\"..\"; give one such as \"folder/out.bam\"):"}
                                 .File(output)};
}

void RefuseBlockDevices(const std::vector<std::string>& names, const std::string& what)
{
    for (const std::string& name : names) {
        struct stat info
        {};
        if (name.empty() || ::stat(name.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) continue;
        throw std::runtime_error{
            ErrorText{CoreErrors::OutputFile, what + " is " + FileKindAt(name) + ", which is never written:"}.File(
                name)};
    }
}

void RefuseNonRegularOutputs(const std::vector<std::string>& outputs)
{
    RefuseBlockDevices(outputs);
    for (const std::string& output : outputs) {
        struct stat info
        {};
        if (::stat(output.c_str(), &info) != 0 || S_ISREG(info.st_mode)) continue;
        throw std::runtime_error{
            ErrorText{CoreErrors::OutputFile, "output exists and is not a regular file but " + FileKindAt(output) + ":"}
                .File(output)};
    }
}

void RefuseOutputsThatAreDescriptors(const std::vector<std::string>& outputs)
{
    for (const std::string& output : outputs) {
        bool descriptor = output == "-";
        if (!descriptor)
            Resolve(output, [&](const std::string& path) { descriptor = descriptor || IsDescriptorName(path); });
        if (!descriptor) continue;
        throw std::runtime_error{ErrorText{CoreErrors::OutputFile,
                                           "an output must be a file, not standard output or another open descriptor:"}
                                     .File(output)};
    }
}

}  // namespace Veskor::Utility
