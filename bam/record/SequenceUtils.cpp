/*
 * Decodes and joins BAM base sequences packed as two 4-bit codes per byte, with the first base in
 * the high four bits. Decoding looks up a precomputed pair of characters per byte. PackedBasesJoin
 * keeps bases packed: it copies whole bytes when its own count is even, shifts by half a byte when
 * it is odd, and builds reverse complements base by base through a 16-entry table of complement
 * codes.
 */
#include "bam/record/SequenceUtils.h"

#include <htslib/sam.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace Veskor::BAM {
namespace {

constexpr std::string_view BASE_ALPHABET = "=ACMGRSVTWYHKDBN";

}  // namespace

void AppendPackedBases(const uint8_t* packed, std::size_t length, std::string& out)
{
    // Each stored byte decodes to two characters at once; for example, 0x12 gives "AC" because
    // codes 1 and 2 are A and C.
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
    // With an odd length, the last base is the high four bits of the byte after the full pairs;
    // for example, length 3 reads the high half of byte 1.
    if (length % 2 == 1) bases[length - 1] = pairs[packed[fullBytes]][0];
}

void PackedBasesJoin::AppendBase(uint8_t code)
{
    // An even count means the next base starts a fresh byte in its high four bits, leaving the low
    // four bits 0 as Bytes() promises.
    if (size_ % 2 == 0) {
        bytes_.push_back(static_cast<uint8_t>(code << 4));
    } else {
        bytes_.back() = static_cast<uint8_t>(bytes_.back() | code);
    }
    ++size_;
}

void PackedBasesJoin::Append(const uint8_t* packed, std::size_t length, bool reverseComplement)
{
    if (reverseComplement) {
        // The base codes of the complements of the characters the codes stand for.
        static const std::array<uint8_t, 16> complement = [] {
            std::array<uint8_t, 16> codes{};
            for (std::size_t code = 0; code < codes.size(); ++code)
                codes[code] = seq_nt16_table[static_cast<uint8_t>(Complement(BASE_ALPHABET[code]))];
            return codes;
        }();
        // Walks from the last base to the first. Base i-1 sits in byte (i-1)/2, in the high four
        // bits when i-1 is even.
        for (std::size_t i = length; i > 0; --i) {
            const uint8_t byte = packed[(i - 1) / 2];
            AppendBase(complement[(i - 1) % 2 == 0 ? byte >> 4 : byte & 0xFu]);
        }
        return;
    }
    if (length == 0) return;
    const std::size_t fullBytes = length / 2;
    if (size_ % 2 == 0) {
        bytes_.insert(bytes_.end(), packed, packed + fullBytes);
    } else {
        // Every base moves by half a byte.
        const std::size_t at = bytes_.size();
        bytes_.resize(at + fullBytes);
        // out starts at the last existing byte, whose low four bits are free. Each source byte's
        // high half fills that gap and its low half opens the next byte; for example, 0x10
        // followed by 0x24 becomes 0x12, 0x40.
        uint8_t* out = bytes_.data() + at - 1;
        for (std::size_t i = 0; i < fullBytes; ++i) {
            out[i] = static_cast<uint8_t>(out[i] | packed[i] >> 4);
            out[i + 1] = static_cast<uint8_t>(packed[i] << 4);
        }
    }
    // size_ is raised before the trailing odd base is appended, so AppendBase sees the right
    // parity.
    size_ += 2 * fullBytes;
    if (length % 2 == 1) AppendBase(packed[fullBytes] >> 4);
}

std::string DecodePackedBases(const uint8_t* packed, std::size_t length)
{
    std::string bases;
    AppendPackedBases(packed, length, bases);
    return bases;
}

}  // namespace Veskor::BAM
