#include "bam/record/SequenceUtils.h"

#include <algorithm>
#include <array>

namespace Veskor::BAM {
namespace {

constexpr std::array<char, 256> MakeComplementTable()
{
    std::array<char, 256> table{};
    constexpr std::string_view from = "ABCDGHKMNRSTUVWY";
    constexpr std::string_view to = "TVGHCDMKNYSAABWR";
    for (std::size_t i = 0; i < from.size(); ++i) {
        table[static_cast<unsigned char>(from[i])] = to[i];
        table[static_cast<unsigned char>(from[i] - 'A' + 'a')] = to[i];
    }
    table['*'] = '*';
    table['-'] = '-';
    return table;
}

constexpr std::array<char, 256> COMPLEMENT = MakeComplementTable();

}  // namespace

char Complement(char base) noexcept { return COMPLEMENT[static_cast<unsigned char>(base)]; }

void ReverseComplement(std::string& bases) noexcept
{
    std::reverse(bases.begin(), bases.end());
    for (char& base : bases) base = Complement(base);
}

char DecodeBase(unsigned code) noexcept
{
    constexpr std::string_view alphabet = "=ACMGRSVTWYHKDBN";
    return alphabet[code & 0xFu];
}

}  // namespace Veskor::BAM
