#include <string>
#include <vector>

#include "core/cli/ProgramEntry.h"
#include "core/runfiles/InterruptWatcher.h"
#include "core/runfiles/OutOfMemory.h"
#include "src/tools/Startup.h"
#include "src/tools/TarnoInterface.h"

namespace {

// Runs before main, so every static table exists before anything reads it.
struct StartupRoutine
{
    StartupRoutine()
    {
        Veskor::Utility::InstallOutOfMemoryHandler("tarno");
        Veskor::Deconcat::RunStartupRoutine();
    }
};

const StartupRoutine startupRoutine;

}  // namespace

int main(int argc, char* argv[])
{
    // First, before any thread starts: every thread inherits the blocked interrupts.
    Veskor::Utility::RemoveTemporaryFilesOnInterrupt("tarno");
    const auto program = Veskor::Deconcat::MakeMultiToolInterface();
    return Veskor::CLI_v2::RunProgram(program, std::vector<std::string>(argv, argv + argc));
}
