#include "core/cli/AlarmsFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "core/logging/Logger.h"
#include "core/runfiles/DescriptorBuffer.h"
#include "core/runfiles/OutputFile.h"
#include "core/utility/FileKind.h"
#include "core/utility/StringUtils.h"

namespace Veskor::CLI_v2 {
namespace {

constexpr const char* kNeverWritten = ", which is never written";

// The system's text for an errno value.
std::string Reason(int error) { return std::strerror(error); }

// The name a chain of symbolic links ends at (the name itself when it is no link), so that the
// link is kept and what it points to is replaced. A dangling link gives the name it points to.
std::string FollowLinks(std::string name, std::string& problem)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info
        {};
        if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
        if (length < 0) {
            problem = Reason(errno);
            return {};
        }
        target.resize(static_cast<std::size_t>(length));
        if (!target.starts_with('/')) {
            const auto slash = name.rfind('/');
            if (slash != std::string::npos) target.insert(0, name, 0, slash + 1);
        }
        name = std::move(target);
    }
    problem = Reason(ELOOP);
    return {};
}

// Writes all of `text` to `fd` and closes it; the reason of the first failure, empty on success.
std::string WriteAndClose(int fd, std::string_view text)
{
    std::string problem;
    if (!Utility::WriteAllTo(fd, text)) problem = Reason(errno);
    if (::close(fd) != 0 && problem.empty()) problem = Reason(errno);
    return problem;
}

// Replaces the file named `target` with `text`; the reason it could not, empty on success.
std::string WriteReport(const std::string& target, const std::string& text)
{
    std::string problem;
    const std::string name = FollowLinks(target, problem);
    if (name.empty()) return problem;

    struct stat info
    {};
    if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        // What stands there, named: the system's reason alone names no socket nor pipe.
        const auto unwritable = [&](const std::string& why) { return "it is " + Utility::FileKindAt(target) + why; };
        if (S_ISDIR(info.st_mode)) return unwritable(" (" + Reason(EISDIR) + ")");
        // The program refuses a block device before the run; one may stand at the name since.
        if (S_ISBLK(info.st_mode)) return unwritable(kNeverWritten);
        // A device or pipe cannot be replaced by a renamed file without destroying it.
        // Opened without blocking, so a pipe nobody reads fails instead of hanging the run, and
        // without truncating, so a file that came to stand at the name in between stays whole.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            return unwritable(S_ISFIFO(info.st_mode) && error == ENXIO ? " that no program reads" : "") + " (" +
                   Reason(error) + ")";
        }
        // Something else may have come to stand at the name between the look and the open.
        struct stat opened
        {};
        if (::fstat(fd, &opened) != 0 || (!S_ISCHR(opened.st_mode) && !S_ISFIFO(opened.st_mode))) {
            const std::string problem = S_ISBLK(opened.st_mode)
                                            ? "it is " + Utility::FileKindOpened(target, opened.st_mode) + kNeverWritten
                                            : "Is no longer a device or pipe";
            ::close(fd);
            return problem;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return WriteAndClose(fd, text);
    }

    try {
        // Created exclusively and registered, so an interrupt removes it and a planted link is
        // never written through.
        std::optional<Utility::PendingOutput> pending = Utility::PendingOutput::TryCreate(name);
        if (!pending) return Reason(errno);
        if (!pending->WriteAll(text) || !pending->CloseFile()) return Reason(errno);
        pending->Commit();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace

AlarmsFileWriter::AlarmsFileWriter(std::string fileName, const Interface& interface)
    : fileName_{std::move(fileName)}
    , owner_{interface.Name()}
{}

void AlarmsFileWriter::operator()(const Utility::Alarm& alarm) const
{
    try {
        // The text is complete before any file is touched.
        const std::string text = Utility::AlarmsJsonText({alarm}, owner_);
        const std::string problem = WriteReport(fileName_, text);
        if (!problem.empty()) {
            VK_LOG(Logging::LogLevel::FATAL)
                << "Could not rewrite alarms JSON to " << Utility::EscapedText(fileName_) << ": " << problem;
        }
    } catch (...) {
        // Out of memory while reporting a failure: the run's exit code still says it failed.
    }
}

}  // namespace Veskor::CLI_v2
