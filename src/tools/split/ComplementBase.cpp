/*
 * Maps single bases to their complements through a table built at compile time, and builds reverse
 * complements from it, throwing invalid_argument for any byte the table has no entry for.
 */
#include "src/tools/split/ComplementBase.h"

#include <array>
#include <stdexcept>

namespace Veskor::Deconcat {
namespace {

// Zero marks a byte without a complement.
constexpr std::array<char, 256> kComplement = [] {
    std::array<char, 256> table{};
    constexpr std::string_view from = "ABCDGHKMNRSTUVWY";
    constexpr std::string_view to = "TVGHCDMKNYSAABWR";
    // Each letter of `from` maps to the letter at the same position in `to`.
    for (size_t i = 0; i < from.size(); ++i) {
        table[static_cast<unsigned char>(from[i])] = to[i];
        // A lower-case letter maps to the same upper-case complement as its upper-case form.
        table[static_cast<unsigned char>(from[i] - 'A' + 'a')] = to[i];
    }
    // Gap and star characters complement to themselves.
    table['*'] = '*';
    table['-'] = '-';
    return table;
}();

}  // namespace

char ComplementBase(char base)
{
    const char complement = kComplement[static_cast<unsigned char>(base)];
    if (complement == 0) throw std::invalid_argument(std::string(1, base) + " is an invalid base!");
    return complement;
}

std::string ReverseComplement(std::string_view bases)
{
    std::string out(bases.size(), '\0');
    auto target = out.begin();
    // The input is read from its end while the output fills from its start. A base without a
    // complement throws partway through, and the partial string is discarded.
    for (auto it = bases.rbegin(); it != bases.rend(); ++it) *target++ = ComplementBase(*it);
    return out;
}

}  // namespace Veskor::Deconcat
