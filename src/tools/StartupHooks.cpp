#include "src/tools/StartupHooks.h"

namespace Veskor::Deconcat::StartupHooks {

void InitDatasetFilterCompareTables() {}

void InitIndexFilterPropertyTables() {}

void InitDatasetElementTables() {}

void InitRecordTables() {}

void InitLongCigarSupport() {}

}  // namespace Veskor::Deconcat::StartupHooks
