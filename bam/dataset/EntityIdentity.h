#pragma once

#include <string>

#include "bam/dataset/DataSetBase.h"

namespace Veskor::BAM {

// Whether an identity attribute's value has the form that a code-built element's has (the
// forms the dataset schema asks for): CreatedAt, MetaType, TimeStampedName, UniqueId, Version.
// Any other attribute name gives false.
bool IsWellFormedIdentity(const std::string& attribute, const std::string& value);

// Makes `dataset` describe itself as a new dataset that the schema accepts, whatever document it
// was read from: the root, and every resource and index file of its resource lists and of its
// sub-datasets' lists, get each identity attribute they lack or that is not well formed, as a
// code-built element gets it (a root's MetaType from its kind, a resource's
// "Veskor.FileTypes.unknown"); the sub-datasets themselves only have ill-formed values
// replaced, since the schema lets them go without. Well-formed values are kept. Shared
// sub-trees change for every tree that holds them.
void CompleteIdentities(DataSetBase& dataset);

}  // namespace Veskor::BAM
