#include "src/tools/StartupHooks.h"

#include "bam/io/Compare.h"

namespace Veskor::Deconcat::StartupHooks {

void InitDatasetFilterCompareTables() { BAM::InitCompareTables(); }

void InitIndexFilterPropertyTables() { BAM::InitVkiFilterPropertyTables(); }

void InitDatasetElementTables() {}

}  // namespace Veskor::Deconcat::StartupHooks
