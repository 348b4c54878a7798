#pragma once

#include <fcntl.h>
#include <htslib/bgzf.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/Htslib.h"

namespace Veskor::BAM::test {

// A descriptor the test opened, closed when it goes.
class Descriptor
{
public:
    Descriptor(const std::string& path, int flags) : fd_{::open(path.c_str(), flags | O_CLOEXEC, 0644)}
    {
        if (fd_ < 0) throw std::runtime_error{"cannot open " + path};
    }
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

inline std::string RandomBytes(std::size_t length, std::mt19937& random)
{
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// Compresses about as a BAM stream does: a few binary bytes, bases, then quality-like text.
inline std::string RecordLike(std::size_t length, std::mt19937& random)
{
    std::string record = RandomBytes(std::min<std::size_t>(length, 4), random);
    while (record.size() < length) record += "ACGT"[random() % 4];
    for (std::size_t i = record.size() / 2; i < record.size(); ++i) record[i] = static_cast<char>('!' + random() % 10);
    return record;
}

// One BGZF member as it lies in a file, read by hand so that its framing is checked too.
struct Member
{
    std::uint64_t offset = 0;  // in the file
    std::string_view deflate;  // its raw deflate data
    std::uint32_t crc = 0;
    std::uint32_t length = 0;  // uncompressed bytes (ISIZE)
};

inline std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The members of a whole BGZF file. Throws std::runtime_error at a header that is not BGZF's
// (gzip, FEXTRA with the one "BC" subfield) or a member that runs past the end.
inline std::vector<Member> Members(std::string_view file)
{
    constexpr std::string_view kStart{"\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0", 16};
    std::vector<Member> members;
    for (std::size_t at = 0; at < file.size();) {
        if (file.size() - at < 26 || file.substr(at, kStart.size()) != kStart) {
            throw std::runtime_error{"no BGZF header at " + std::to_string(at)};
        }
        const std::size_t size = LittleEndian(file, at + 16, 2) + 1;
        if (size < 26 || size > file.size() - at) throw std::runtime_error{"bad BSIZE at " + std::to_string(at)};
        members.push_back({at, file.substr(at + 18, size - 26), LittleEndian(file, at + size - 8, 4),
                           LittleEndian(file, at + size - 4, 4)});
        at += size;
    }
    return members;
}

// Raw deflate data inflated with zlib; throws std::runtime_error when it is not a whole stream.
inline std::string Inflate(std::string_view deflate, std::size_t length)
{
    std::string out(length + 1, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) throw std::runtime_error{"inflateInit2"};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflate.data()));
    stream.avail_in = static_cast<uInt>(deflate.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    out.resize(stream.total_out);
    inflateEnd(&stream);
    if (!whole) throw std::runtime_error{"deflate data is not one whole stream"};
    return out;
}

inline TestSupport::BgzfPtr OpenBgzf(const std::string& path)
{
    TestSupport::BgzfPtr file{bgzf_open(path.c_str(), "r")};
    if (!file) throw std::runtime_error{"htslib cannot open " + path};
    return file;
}

// The whole uncompressed stream, read with htslib.
inline std::string Decompress(const std::string& path)
{
    const TestSupport::BgzfPtr file = OpenBgzf(path);
    std::string stream;
    char buffer[1 << 16];
    ssize_t got = 0;
    while ((got = bgzf_read(file.get(), buffer, sizeof buffer)) > 0)
        stream.append(buffer, static_cast<std::size_t>(got));
    if (got < 0) throw std::runtime_error{"htslib cannot read " + path};
    return stream;
}

// `length` bytes from the virtual offset `offset`, read with htslib; fewer at the end of the file.
inline std::string ReadAt(BGZF* file, std::uint64_t offset, std::size_t length)
{
    if (bgzf_seek(file, static_cast<std::int64_t>(offset), SEEK_SET) != 0) {
        throw std::runtime_error{"htslib cannot seek to " + std::to_string(offset)};
    }
    std::string bytes(length, '\0');
    const ssize_t got = bgzf_read(file, bytes.data(), length);
    if (got < 0) throw std::runtime_error{"htslib cannot read at " + std::to_string(offset)};
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

}  // namespace Veskor::BAM::test
