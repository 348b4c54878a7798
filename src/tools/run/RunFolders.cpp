/*
 * Logs the three warnings a run gives about its output folders: temporary files left by runs that
 * ended without removing them, a wait on a lock file another process holds, and older outputs a
 * finished commit could not remove. Each warning goes out at WARN through VK_LOG. The first two
 * pass the file names they show through Utility::EscapedText, while the last passes its names on
 * to Utility::FilesStayWarning as given.
 */
#include "src/tools/run/RunFolders.h"

#include <vector>

#include "core/logging/Logger.h"
#include "core/runfiles/EndedRuns.h"
#include "core/runfiles/OutputFile.h"
#include "core/utility/StringUtils.h"

namespace Veskor::Deconcat {

void WarnOfFilesLeftByEndedRuns(const Utility::RunFiles& files)
{
    const std::vector<std::string> left = Utility::TemporariesOfEndedRuns(files.outputs);
    if (left.empty()) return;
    std::string names;
    // Joins the escaped names with ", " and no separator before the first: {"a", "b"} gives "a,
    // b".
    for (const std::string& name : left) names += (names.empty() ? "" : ", ") + Utility::EscapedText(name);
    // A run that failed and named its files left them too, so the words fit either end.
    VK_LOG(Logging::LogLevel::WARN) << "temporary files of a run that ended without removing them (killed outright, "
                                       "the machine stopped, or a run that could not remove them and named them) "
                                       "stand beside this run's outputs, and this run leaves them as they are: "
                                    << names
                                    << ". Some may hold the older outputs that run was replacing; see the README "
                                       "(\"Files a killed run leaves\") before removing them";
}

void WarnOfWaitForLock(const std::string& lockFile)
{
    VK_LOG(Logging::LogLevel::WARN) << "waiting for the lock file " << Utility::EscapedText(lockFile)
                                    << ", which another process holds (another run moving its outputs into the same "
                                       "folder, or anything else that locks that file): this run moves its outputs "
                                       "into place once it is let go";
}

void WarnOfFilesLeftByTheCommit(const std::string& names)
{
    // The wording comes whole from Utility::FilesStayWarning; this only logs it at WARN.
    VK_LOG(Logging::LogLevel::WARN) << Utility::FilesStayWarning(names);
}

}  // namespace Veskor::Deconcat
