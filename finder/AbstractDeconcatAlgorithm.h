#pragma once

#include <string_view>
#include <vector>

#include "finder/Adapter.h"
#include "finder/AdapterLocation.h"
#include "finder/FinderSettings.h"

namespace Veskor::Deconcat {

// Base of the adapter finders. A finder holds its own copy of what it reads, answers the same
// for the same read whatever it was asked before, and may be called from many threads at once.
class AbstractDeconcatAlgorithm
{
public:
    explicit AbstractDeconcatAlgorithm(const FinderSettings& settings) : settings_(settings) {}
    virtual ~AbstractDeconcatAlgorithm() = default;

    AbstractDeconcatAlgorithm(const AbstractDeconcatAlgorithm&) = delete;
    AbstractDeconcatAlgorithm& operator=(const AbstractDeconcatAlgorithm&) = delete;

    // The adapter occurrences in `bases` (0-based, right-open intervals), in no promised
    // order. Const and reentrant: all working data is local to the call.
    virtual std::vector<AdapterLocation> FindAdapters(std::string_view bases,
                                                      const std::vector<Adapter>& adapters) const = 0;

    const FinderSettings& Settings() const noexcept { return settings_; }

private:
    const FinderSettings settings_;
};

}  // namespace Veskor::Deconcat
