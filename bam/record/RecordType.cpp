/*
 * Maps "sz" characters to scrap ZMW types through a 256-entry table that is built once, on first
 * use. The characters C, M, N and S map to themselves and every other byte maps to 0.
 */
#include "bam/record/RecordType.h"

#include <array>

namespace Veskor::BAM {
namespace {

const std::array<uint8_t, 256>& ScrapZmwTypes()
{
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> types{};
        for (const char letter : {'C', 'M', 'N', 'S'})
            types[static_cast<uint8_t>(letter)] = static_cast<uint8_t>(letter);
        return types;
    }();
    return table;
}

}  // namespace

// Only forces the table's one-time build; a lookup would build it as well.
void InitScrapZmwTypeTable() { ScrapZmwTypes(); }

uint8_t ScrapZmwTypeOf(uint8_t character) { return ScrapZmwTypes()[character]; }

}  // namespace Veskor::BAM
