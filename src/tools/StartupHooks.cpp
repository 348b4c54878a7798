/*
 * Each hook forwards to its area's table builder; the element hook builds the namespace table
 * before the type table.
 */
#include "src/tools/StartupHooks.h"

#include "bam/dataset/ElementTables.h"
#include "bam/io/Compare.h"

namespace Veskor::Deconcat::StartupHooks {

void InitDatasetFilterCompareTables() { BAM::InitCompareTables(); }

void InitIndexFilterPropertyTables() { BAM::InitVkiFilterPropertyTables(); }

void InitDatasetElementTables()
{
    BAM::internal::InitElementNamespaceTable();
    BAM::internal::InitElementTypeTable();
}

}  // namespace Veskor::Deconcat::StartupHooks
