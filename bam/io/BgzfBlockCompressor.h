#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace Veskor::BAM {

// The most uncompressed bytes one block holds, as htslib cuts BGZF streams.
inline constexpr std::size_t kBgzfBlockSize = 0xff00;

// The empty member that ends every BGZF file.
inline constexpr std::string_view kBgzfEndOfFile{
    "\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0\x42\x43\x02\0\x1b\0\x03\0\0\0\0\0\0\0\0\0", 28};

// Turns up to kBgzfBlockSize bytes into one BGZF member (gzip header with the "BC" size field,
// raw deflate data at level 1, CRC32 and length), with ISA-L's igzip. Data that would not shrink
// is stored uncompressed, so every block fits a member. A block's member depends on its bytes
// alone, whichever compressor makes it (IgzipStream). One compressor per thread: it holds igzip's
// working memory.
class BgzfBlockCompressor
{
public:
    BgzfBlockCompressor();
    ~BgzfBlockCompressor();
    BgzfBlockCompressor(const BgzfBlockCompressor&) = delete;
    BgzfBlockCompressor& operator=(const BgzfBlockCompressor&) = delete;

    // Replaces `member` with the member of `data`; empty data gives kBgzfEndOfFile. Throws
    // std::length_error for more than kBgzfBlockSize bytes and std::runtime_error when igzip
    // fails (the caller names the file).
    void Compress(std::string_view data, std::vector<char>& member);

private:
    struct Igzip;
    std::unique_ptr<Igzip> igzip_;
};

}  // namespace Veskor::BAM
