#include "src/tools/StartupHooks.h"

namespace Veskor::Deconcat::StartupHooks {

void InitDatasetFilterCompareTables() {}

void InitIndexFilterPropertyTables() {}

void InitDatasetElementTables() {}

}  // namespace Veskor::Deconcat::StartupHooks
