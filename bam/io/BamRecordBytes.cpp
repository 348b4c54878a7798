/*
 * Serializes an htslib record into the bytes BAM stores for it. AppendBamRecordBytes is
 * AppendBamRecordHead followed by the record's tail. The head function first checks the fields BAM
 * cannot hold, before anything is appended. It then writes the block size, the eight core words
 * and the unpadded name. It either returns the untouched tail as a view into the record or, for a
 * CIGAR too long for the 16-bit count, writes the whole record itself with the CIGAR moved into a
 * trailing "CG" tag.
 */
#include "bam/io/BamRecordBytes.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string_view>

namespace Veskor::BAM {
namespace {

// Little-endian, as BAM stores numbers.
void PutUInt32(std::string& out, std::uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF),
                           static_cast<char>(value >> 16 & 0xFF), static_cast<char>(value >> 24 & 0xFF)};
    out.append(bytes, 4);
}

void PutBytes(std::string& out, const std::uint8_t* data, std::size_t length)
{
    out.append(reinterpret_cast<const char*>(data), length);
}

}  // namespace

bool AppendBamRecordBytes(const bam1_t& record, std::string& out)
{
    std::string_view rest;
    if (!AppendBamRecordHead(record, out, rest)) return false;
    out.append(rest);
    return true;
}

bool AppendBamRecordHead(const bam1_t& record, std::string& out, std::string_view& rest)
{
    rest = {};
    const bam1_core_t& core = record.core;
    // l_qname counts htslib's NUL padding; taking off l_extranul leaves the name with one
    // terminating NUL, the length BAM keeps in the low byte of the third core word.
    const std::uint32_t nameLength = core.l_qname - core.l_extranul;
    if (nameLength > 255) {
        errno = EOVERFLOW;
        return false;
    }
    // As htslib, which gives a reason only for the name.
    if (core.pos > INT_MAX || core.mpos > INT_MAX || core.isize < INT_MIN || core.isize > INT_MAX) {
        errno = 0;
        return false;
    }
    const bool longCigar = core.n_cigar > 0xffff;
    const std::uint32_t* cigar = bam_get_cigar(&record);
    hts_pos_t referenceLength = 0;
    if (longCigar) {
        // The placeholder's skip operation must hold the reference length.
        referenceLength = bam_cigar2rlen(static_cast<int>(core.n_cigar), cigar);
        // Each CIGAR operation keeps its length in the 28 bits above its 4-bit code, so the skip
        // operation written below cannot hold 2^28 or more.
        if (referenceLength >= (1 << 28)) {
            errno = 0;
            return false;
        }
    }

    // "CG", "B", "I", the operation count and the placeholder's two operations.
    const std::uint32_t blockSize =
        static_cast<std::uint32_t>(record.l_data) - core.l_extranul + 32 + (longCigar ? 16 : 0);
    out.reserve(out.size() + 4 + 32 + nameLength);
    PutUInt32(out, blockSize);
    PutUInt32(out, static_cast<std::uint32_t>(core.tid));
    PutUInt32(out, static_cast<std::uint32_t>(core.pos));
    PutUInt32(out,
              static_cast<std::uint32_t>(core.bin) << 16 | static_cast<std::uint32_t>(core.qual) << 8 | nameLength);
    PutUInt32(out, static_cast<std::uint32_t>(core.flag) << 16 | (longCigar ? 2 : core.n_cigar & 0xffff));
    PutUInt32(out, static_cast<std::uint32_t>(core.l_qseq));
    PutUInt32(out, static_cast<std::uint32_t>(core.mtid));
    PutUInt32(out, static_cast<std::uint32_t>(core.mpos));
    PutUInt32(out, static_cast<std::uint32_t>(core.isize));
    PutBytes(out, record.data, nameLength);
    // In record.data the CIGAR starts after the padded name, so writing only nameLength name bytes
    // leaves the padding out.
    const auto cigarStart = static_cast<std::size_t>(core.l_qname);
    const std::size_t dataEnd = static_cast<std::size_t>(record.l_data);
    if (!longCigar) {
        // The view points into record.data, so it holds only while the record's data stays
        // unchanged.
        rest = {reinterpret_cast<const char*>(record.data + cigarStart), dataEnd - cigarStart};
        return true;
    }
    out.reserve(out.size() + 4 + blockSize - 32 - nameLength);
    const std::size_t cigarEnd = cigarStart + 4 * static_cast<std::size_t>(core.n_cigar);
    PutUInt32(out, static_cast<std::uint32_t>(core.l_qseq) << 4 | BAM_CSOFT_CLIP);
    PutUInt32(out, static_cast<std::uint32_t>(referenceLength) << 4 | BAM_CREF_SKIP);
    // Bases, qualities and the record's own tags follow the placeholder unchanged; the CG tag goes
    // after them, as an array of n_cigar uint32 values ("B" with subtype "I").
    PutBytes(out, record.data + cigarEnd, dataEnd - cigarEnd);
    out.append(std::string_view{"CGBI"});
    PutUInt32(out, core.n_cigar);
    for (std::uint32_t i = 0; i < core.n_cigar; ++i) PutUInt32(out, cigar[i]);
    return true;
}

}  // namespace Veskor::BAM
