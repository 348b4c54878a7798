#include "src/tools/Startup.h"

#include <htslib/hts_log.h>

#include "bam/dataset/ElementTables.h"
#include "bam/io/Compare.h"
#include "bam/record/HtslibVersion.h"
#include "bam/record/RecordType.h"
#include "core/cli/BuiltinOptions.h"
#include "core/cli/OptionValue.h"
#include "src/tools/split/SplitOptions.h"
#include "src/tools/undo/UndoOptions.h"

namespace Veskor::Deconcat {

void RunStartupRoutine()
{
    // The scrap region types, BAM version constants, header tokens and field tags, read-group
    // tables, the record tag table and frame codec tables are compile-time constants of their areas.
    BAM::InitCompareTables();
    BAM::InitVkiFilterPropertyTables();
    BAM::InitScrapZmwTypeTable();
    BAM::internal::InitElementNamespaceTable();
    BAM::internal::InitElementTypeTable();
    hts_set_log_level(HTS_LOG_OFF);
    BAM::InitHtslibLongCigarSupport();
    CLI_v2::BuiltinOptions();
    CLI_v2::InitOptionTypeTable();
    UndoOptions();
    SplitOptions();
}

}  // namespace Veskor::Deconcat
