#include "bam/record/SequenceUtils.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Veskor::BAM {
namespace {

constexpr std::string_view BASE_ALPHABET = "=ACMGRSVTWYHKDBN";

}  // namespace

void AppendPackedBases(const uint8_t* packed, std::size_t length, std::string& out)
{
    static constexpr std::array<std::array<char, 2>, 256> pairs = [] {
        std::array<std::array<char, 2>, 256> table{};
        for (std::size_t byte = 0; byte < 256; ++byte)
            table[byte] = {BASE_ALPHABET[byte >> 4], BASE_ALPHABET[byte & 0xFu]};
        return table;
    }();
    const std::size_t start = out.size();
    out.resize(start + length);
    char* bases = out.data() + start;
    const std::size_t fullBytes = length / 2;
    for (std::size_t i = 0; i < fullBytes; ++i) std::memcpy(bases + 2 * i, pairs[packed[i]].data(), 2);
    if (length % 2 == 1) bases[length - 1] = pairs[packed[fullBytes]][0];
}

std::string DecodePackedBases(const uint8_t* packed, std::size_t length)
{
    std::string bases;
    AppendPackedBases(packed, length, bases);
    return bases;
}

}  // namespace Veskor::BAM
