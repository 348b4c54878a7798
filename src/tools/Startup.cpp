#include "src/tools/Startup.h"

#include <htslib/hts_log.h>
#include <unistd.h>

#include <new>

#include "core/cli/BuiltinOptions.h"
#include "core/cli/OptionValue.h"
#include "src/tools/StartupHooks.h"
#include "src/tools/split/SplitOptions.h"
#include "src/tools/undo/UndoOptions.h"

namespace Veskor::Deconcat {

namespace {

[[noreturn]] void ExitOutOfMemory()
{
    // Nothing here may allocate.
    static const char message[] = "tarno ERROR: 'out of memory'\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(12);
}

}  // namespace

void RunStartupRoutine()
{
    StartupHooks::InitDatasetFilterCompareTables();
    StartupHooks::InitIndexFilterPropertyTables();
    // The BAM version constants, header tokens and field tags, read-group tables and the
    // frame codec tables are compile-time constants of their areas.
    StartupHooks::InitDatasetElementTables();
    hts_set_log_level(HTS_LOG_OFF);
    StartupHooks::InitRecordTables();
    StartupHooks::InitLongCigarSupport();
    CLI_v2::BuiltinOptions();
    CLI_v2::InitOptionTypeTable();
    UndoOptions();
    SplitOptions();
}

void InstallOutOfMemoryHandler() { std::set_new_handler(ExitOutOfMemory); }

}  // namespace Veskor::Deconcat
