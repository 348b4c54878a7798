/*
 * Derives the non-passing companion's name by swapping the extension through ReplaceExtension.
 */
#include "src/tools/payload/CompanionName.h"

#include "core/utility/StringUtils.h"

namespace Veskor::Deconcat {

std::string NonPassingName(const std::string& name) { return Utility::ReplaceExtension(name, "non_passing.bam"); }

}  // namespace Veskor::Deconcat
