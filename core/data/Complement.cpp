/*
 * Complements bases through a 256-entry table built at compile time, and reverse-complements in
 * place by swapping from both ends.
 */
#include "core/data/Complement.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace Veskor::Data {
namespace {

constexpr std::array<char, 256> MakeComplementTable()
{
    std::array<char, 256> table{};
    constexpr std::string_view from = "ABCDGHKMNRSTUVWY";
    constexpr std::string_view to = "TVGHCDMKNYSAABWR";
    for (std::size_t i = 0; i < from.size(); ++i) {
        table[static_cast<unsigned char>(from[i])] = to[i];
        // Lower-case letters share the upper-case mapping, so 'a' and 'A' both give 'T'.
        table[static_cast<unsigned char>(from[i] - 'A' + 'a')] = to[i];
    }
    table['*'] = '*';
    table['-'] = '-';
    return table;
}

constexpr std::array<char, 256> COMPLEMENT = MakeComplementTable();

}  // namespace

char Complement(char base) noexcept { return COMPLEMENT[static_cast<unsigned char>(base)]; }

void ReverseComplement(std::span<char> bases) noexcept
{
    // Without this check, size() - 1 would wrap around on an empty span.
    if (bases.empty()) return;
    std::size_t front = 0;
    std::size_t back = bases.size() - 1;
    for (; front < back; ++front, --back) {
        const char complementedFront = Complement(bases[front]);
        bases[front] = Complement(bases[back]);
        bases[back] = complementedFront;
    }
    // An odd length leaves a middle base that the loop never reached, so it is complemented in
    // place here.
    if (front == back) bases[front] = Complement(bases[front]);
}

void ReverseComplement(std::string& bases) noexcept { ReverseComplement(std::span<char>{bases.data(), bases.size()}); }

}  // namespace Veskor::Data
