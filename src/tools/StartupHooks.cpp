#include "src/tools/StartupHooks.h"

#include "bam/dataset/ElementTables.h"

namespace Veskor::Deconcat::StartupHooks {

void InitDatasetFilterCompareTables() {}

void InitIndexFilterPropertyTables() {}

void InitDatasetElementTables()
{
    BAM::internal::InitElementNamespaceTable();
    BAM::internal::InitElementTypeTable();
}

}  // namespace Veskor::Deconcat::StartupHooks
