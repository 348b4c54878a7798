#include "finder/ComplementBase.h"

#include <stdexcept>

#include "core/data/Complement.h"
#include "core/utility/StringUtils.h"

namespace Veskor::Deconcat {

char ComplementBase(char base)
{
    // The table the records use too: one complement rule for adapters and reads alike.
    const char complement = Data::Complement(base);
    if (complement == 0) throw std::invalid_argument(Utility::EscapedText({&base, 1}) + " is an invalid base!");
    return complement;
}

std::string ReverseComplement(std::string_view bases)
{
    std::string out(bases.size(), '\0');
    auto target = out.begin();
    for (auto it = bases.rbegin(); it != bases.rend(); ++it) *target++ = ComplementBase(*it);
    return out;
}

}  // namespace Veskor::Deconcat
