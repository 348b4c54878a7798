/*
 * Builds and parses the "run-id=<id>" program-line description of a split run, each id a fresh
 * UUID.
 */
#include "src/tools/payload/SplitRunId.h"

#include "core/utility/Uuid.h"

namespace Veskor::Deconcat {
namespace {

constexpr std::string_view kRunIdKey{"run-id="};

}  // namespace

std::string NewSplitRunId() { return Utility::GenerateUuid(); }

std::string SplitRunDescription(std::string_view runId) { return std::string{kRunIdKey} + std::string{runId}; }

std::optional<std::string> SplitRunIdOf(std::string_view description)
{
    // Without the key there is no id; the bare key yields an empty one.
    if (!description.starts_with(kRunIdKey)) return std::nullopt;
    return std::string{description.substr(kRunIdKey.size())};
}

}  // namespace Veskor::Deconcat
