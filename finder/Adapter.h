#pragma once

#include <cstdint>
#include <string>

namespace Veskor::Deconcat {

// One adapter of the adapters file: its name, its bases as read, their upper-case
// reverse complement and its 0-based position in the adapter list.
struct Adapter
{
    std::string name;
    std::string sequence;
    std::string reverseComplement;
    int32_t index = 0;

    // Computes the reverse complement. Throws std::invalid_argument for a base without a
    // complement ("<base> is an invalid base!").
    Adapter(std::string name, std::string sequence, int32_t index);
};

}  // namespace Veskor::Deconcat
