#pragma once

// Start-up steps whose tables belong to areas that are not built yet. Each area fills its
// hook with a call to its own table builder when it lands; until then a hook does nothing,
// and the area's lookups build their tables on first use.
namespace Veskor::Deconcat::StartupHooks {

// Dataset filter comparison-operator tables (BAM reading and indexes).
void InitDatasetFilterCompareTables();

// Index filter property and local-context flag tables (BAM reading and indexes).
void InitIndexFilterPropertyTables();

// Dataset element namespace and type tables, and the dataset-format version (dataset XML).
void InitDatasetElementTables();

}  // namespace Veskor::Deconcat::StartupHooks
