#pragma once

#include "finder/AbstractDeconcatAlgorithm.h"

namespace Veskor::Deconcat {

// The "chunk" finder: pseudo-adapters of 10 bases every 1000 bases, whatever the read holds.
class ChunkDeconcatAlgorithm final : public AbstractDeconcatAlgorithm
{
public:
    explicit ChunkDeconcatAlgorithm(const FinderSettings& settings) : AbstractDeconcatAlgorithm(settings) {}

    // {k, [1000(k+1), 1000(k+1) + 10)} for every such interval that ends before the read's
    // last base; reads neither the bases nor the adapters. Never throws but for memory.
    std::vector<AdapterLocation> FindAdapters(std::string_view bases,
                                              const std::vector<Adapter>& adapters) const override;
};

}  // namespace Veskor::Deconcat
