#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Veskor::Deconcat {

// Each split run draws an id of its own, which both of its BAM files carry in the description of
// their "tarno-split" program line: two runs of one command line on one input write the same
// program line and read groups otherwise, and undo must not take one's segment reads with the
// other's non-passing reads.

// A new random run id.
std::string NewSplitRunId();

// The program-line description of the run with this id: "run-id=" and the id.
std::string SplitRunDescription(std::string_view runId);

// The run id a "tarno-split" program-line description holds; nothing for one without (files written
// before split gave its runs an id).
std::optional<std::string> SplitRunIdOf(std::string_view description);

}  // namespace Veskor::Deconcat
