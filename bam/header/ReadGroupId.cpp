/*
 * Derives read-group ids by hashing the movie name, read type and optional strand, with an
 * optional barcode suffix. Also turns an id back into the number an index keeps. Hashing goes
 * through htslib's MD5, and the context is held in a unique_ptr so it is destroyed on every path,
 * including the throw.
 */
#include "bam/header/ReadGroupId.h"

#include <htslib/hts.h>

#include <memory>
#include <stdexcept>

#include "bam/header/BamErrors.h"
#include "core/utility/ErrorText.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM {
namespace {

constexpr size_t ReadGroupIdLength = 8;

struct Md5ContextDeleter
{
    void operator()(hts_md5_context* context) const { hts_md5_destroy(context); }
};

std::string Md5Hex(std::string_view text)
{
    std::unique_ptr<hts_md5_context, Md5ContextDeleter> context{hts_md5_init()};
    if (!context) throw std::runtime_error{Utility::ErrorText{BamErrors::Md5Hash, "could not initialize context"}};
    hts_md5_update(context.get(), text.data(), text.size());
    unsigned char digest[16];
    hts_md5_final(digest, context.get());
    char hex[33];
    hts_md5_hex(hex, digest);
    // hts_md5_hex writes 32 hex digits plus a terminator into the 33-byte buffer; the string takes
    // only the 32 digits.
    return std::string{hex, 32};
}

}  // namespace

std::string ReadGroupIdOf(std::string_view movieName, std::string_view readType, std::optional<Strand> strand)
{
    std::string text;
    // The 7 covers "//" plus the five characters of "//fwd" or "//rev".
    text.reserve(movieName.size() + readType.size() + 7);
    text += movieName;
    text += "//";
    text += readType;
    if (strand) text += *strand == Strand::FORWARD ? "//fwd" : "//rev";
    auto id = Md5Hex(text);
    // Eight hex digits keep the first 32 bits of the 128-bit digest.
    id.resize(ReadGroupIdLength);
    return id;
}

std::string BarcodedReadGroupIdOf(std::string_view movieName, std::string_view readType, BarcodePair barcodes,
                                  std::optional<Strand> strand)
{
    auto id = ReadGroupIdOf(movieName, readType, strand);
    // Barcodes above 32767 are held as negative 16-bit values; a minus sign would make the
    // suffix unreadable.
    id += '/';
    // For example, a barcode held as -1 is written as 65535, so the suffix reads "/65535--…".
    id += std::to_string(static_cast<uint16_t>(barcodes.first));
    id += "--";
    id += std::to_string(static_cast<uint16_t>(barcodes.second));
    return id;
}

int32_t ReadGroupIdNumber(const std::string& id)
{
    const auto fail = [&](const char* problem) {
        return std::runtime_error{
            Utility::ErrorText{BamErrors::ReadGroup, "read group id '" + Utility::EscapedText(id) + "' " + problem +
                                                         " (an index keeps read groups by their hexadecimal ids)"}};
    };
    try {
        // stoul in base 16 stops at the first non-hex character, so "abcd1234/3--5" gives
        // 0xabcd1234. Going through uint32_t keeps the low 32 bits before they are reinterpreted
        // as signed, so 0xffffffff becomes -1.
        return static_cast<int32_t>(static_cast<uint32_t>(std::stoul(id, nullptr, 16)));
    } catch (const std::invalid_argument&) {
        throw fail("does not start with a hexadecimal number");
    } catch (const std::out_of_range&) {
        throw fail("is a hexadecimal number too large for 64 bits");
    }
}

}  // namespace Veskor::BAM
