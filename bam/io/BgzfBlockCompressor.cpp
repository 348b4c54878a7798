#include "bam/io/BgzfBlockCompressor.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "bam/io/IgzipStream.h"

namespace Veskor::BAM {
namespace {

// gzip header with FEXTRA and its one "BC" subfield; the two bytes after it hold the member's
// size less one.
constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kTrailerSize = 8;
constexpr std::array<std::uint8_t, 16> kHeaderStart{0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 'B', 'C', 2, 0};
// A deflate stored block: final-block flag, then LEN and its complement.
constexpr std::size_t kStoredHeaderSize = 5;

void PutUInt16(char* out, std::size_t value)
{
    out[0] = static_cast<char>(value & 0xff);
    out[1] = static_cast<char>(value >> 8 & 0xff);
}

void PutUInt32(char* out, std::uint32_t value)
{
    PutUInt16(out, value & 0xffff);
    PutUInt16(out + 2, value >> 16);
}

// Writes `data` as one final stored block at `out`; returns the bytes written.
std::size_t PutStoredBlock(char* out, std::string_view data)
{
    out[0] = 1;
    PutUInt16(out + 1, data.size());
    PutUInt16(out + 3, ~data.size() & 0xffff);
    std::memcpy(out + kStoredHeaderSize, data.data(), data.size());
    return kStoredHeaderSize + data.size();
}

}  // namespace

struct BgzfBlockCompressor::Igzip
{
    IgzipStream stream;
    std::array<std::uint8_t, ISAL_DEF_LVL1_DEFAULT> levelBuffer{};
};

BgzfBlockCompressor::BgzfBlockCompressor() : igzip_{std::make_unique<Igzip>()} {}

BgzfBlockCompressor::~BgzfBlockCompressor() = default;

void BgzfBlockCompressor::Compress(std::string_view data, std::vector<char>& member)
{
    if (data.empty()) {
        member.assign(kBgzfEndOfFile.begin(), kBgzfEndOfFile.end());
        return;
    }
    if (data.size() > kBgzfBlockSize) {
        throw std::length_error{"BGZF block of " + std::to_string(data.size()) + " bytes"};
    }
    // Room for the data stored as it is: compressed output must come out smaller.
    member.resize(kHeaderSize + kStoredHeaderSize + data.size() + kTrailerSize);
    char* deflate = member.data() + kHeaderSize;

    isal_zstream& stream = igzip_->stream.Get();
    isal_deflate_stateless_init(&stream);
    stream.level = 1;
    stream.level_buf = igzip_->levelBuffer.data();
    stream.level_buf_size = static_cast<std::uint32_t>(igzip_->levelBuffer.size());
    stream.gzip_flag = IGZIP_DEFLATE;
    stream.end_of_stream = 1;
    stream.flush = NO_FLUSH;
    // igzip only reads its input, though its field is not const.
    stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<std::uint32_t>(data.size());
    stream.next_out = reinterpret_cast<std::uint8_t*>(deflate);
    stream.avail_out = static_cast<std::uint32_t>(data.size());
    const int status = isal_deflate_stateless(&stream);

    std::size_t deflateSize = 0;
    if (status == COMP_OK) {
        deflateSize = stream.total_out;
    } else if (status == STATELESS_OVERFLOW) {
        deflateSize = PutStoredBlock(deflate, data);
    } else {
        throw std::runtime_error{"igzip failed with status " + std::to_string(status)};
    }

    const std::size_t size = kHeaderSize + deflateSize + kTrailerSize;
    std::memcpy(member.data(), kHeaderStart.data(), kHeaderStart.size());
    PutUInt16(member.data() + kHeaderStart.size(), size - 1);
    const auto crc = crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    PutUInt32(member.data() + kHeaderSize + deflateSize, crc);
    PutUInt32(member.data() + kHeaderSize + deflateSize + 4, static_cast<std::uint32_t>(data.size()));
    member.resize(size);
}

}  // namespace Veskor::BAM
