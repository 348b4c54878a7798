/*
 * Builds an adapter and its reverse complement once, at construction.
 */
#include "finder/Adapter.h"

#include <utility>

#include "finder/ComplementBase.h"

namespace Veskor::Deconcat {

// Reads sequence after the move, which works because sequence is declared, and so initialized,
// first.
Adapter::Adapter(std::string adapterName, std::string bases, int32_t adapterIndex)
    : name(std::move(adapterName))
    , sequence(std::move(bases))
    , reverseComplement(ReverseComplement(sequence))
    , index(adapterIndex)
{}

}  // namespace Veskor::Deconcat
