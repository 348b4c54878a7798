#pragma once

#include "finder/AbstractDeconcatAlgorithm.h"

namespace Veskor::Deconcat {

// The "align" finder: per adapter the first exact copy of it or its reverse complement,
// else its best homopolymer-aware placement when that reaches 80 percent of a perfect score.
class AlignDeconcatAlgorithm final : public AbstractDeconcatAlgorithm
{
public:
    explicit AlignDeconcatAlgorithm(const FinderSettings& settings) : AbstractDeconcatAlgorithm(settings) {}

    // At most one location per adapter, in adapter-list order. Throws std::invalid_argument
    // ("<c> is an invalid base!") for a read byte without a complement inside a realigned window.
    std::vector<AdapterLocation> FindAdapters(std::string_view bases,
                                              const std::vector<Adapter>& adapters) const override;
};

}  // namespace Veskor::Deconcat
