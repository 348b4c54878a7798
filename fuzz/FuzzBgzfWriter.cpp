// The BGZF writer: fuzzer-chosen writes, records, block ends and marks, read back with htslib.
// Input: one byte for the thread count, then steps of one byte (the step's kind in the low two
// bits, a length multiplier above them) and, for writes, two bytes of length; the bytes written
// repeat the rest of the input.
#include <htslib/bgzf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bam/io/BgzfWriter.h"

namespace {

using Veskor::BAM::BgzfWriter;

// Stops the run on a difference: libFuzzer keeps the input.
void Require(bool holds)
{
    if (!holds) std::abort();
}

class Input
{
public:
    Input(const uint8_t* data, std::size_t size) : data_{data}, size_{size} {}
    bool Empty() const { return at_ >= size_; }
    unsigned Byte() { return Empty() ? 0 : data_[at_++]; }
    // `length` bytes repeating what is left of the input (zeros when nothing is).
    std::string Bytes(std::size_t length) const
    {
        std::string bytes(length, '\0');
        if (Empty()) return bytes;
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(data_[at_ + i % (size_ - at_)]);
        return bytes;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::string Decompress(BGZF* in, std::size_t expected)
{
    std::string stream;
    stream.reserve(expected);
    char buffer[1 << 16];
    ssize_t got = 0;
    while ((got = bgzf_read(in, buffer, sizeof buffer)) > 0) stream.append(buffer, static_cast<std::size_t>(got));
    Require(got == 0);
    return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Enough for blocks in flight to run out (four per thread), little enough to run fast.
    constexpr std::size_t kMostBytes = 384 << 10;
    Input input{data, size};
    const int fd = ::memfd_create("bgzf", MFD_CLOEXEC);
    Require(fd >= 0);
    std::string stream;
    std::vector<std::uint64_t> marks;  // positions in the stream
    std::vector<std::uint64_t> offsets;
    {
        BgzfWriter writer{fd, "fuzz.bgzf", 1 + input.Byte() % 3,
                          [&](std::uint64_t offset) { offsets.push_back(offset); }};
        while (!input.Empty() && stream.size() < kMostBytes) {
            const unsigned step = input.Byte();
            const unsigned kind = step & 3;
            if (kind == 2) {
                writer.EndBlock();
            } else if (kind == 3) {
                marks.push_back(stream.size());
                writer.Mark();
            } else {
                std::size_t length = input.Byte();
                length = (length << 8 | input.Byte()) * (1 + (step >> 2 & 3));
                const std::string bytes = input.Bytes(length);
                if (kind == 1) {
                    marks.push_back(stream.size());
                    writer.WriteRecord(bytes);
                } else {
                    writer.Write(bytes);
                }
                stream += bytes;
            }
        }
        writer.Close();
        Require(writer.UncompressedOffset() == stream.size());
    }

    Require(::lseek(fd, 0, SEEK_SET) == 0);
    BGZF* in = bgzf_dopen(fd, "r");  // takes the descriptor
    Require(in != nullptr);
    Require(bgzf_check_EOF(in) == 1);
    Require(Decompress(in, stream.size()) == stream);
    Require(offsets.size() == marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const std::size_t length = std::min<std::size_t>(16, stream.size() - marks[i]);
        std::string bytes(length, '\0');
        Require(bgzf_seek(in, static_cast<std::int64_t>(offsets[i]), SEEK_SET) == 0);
        Require(bgzf_read(in, bytes.data(), length) == static_cast<ssize_t>(length));
        Require(bytes == stream.substr(marks[i], length));
    }
    bgzf_close(in);
    return 0;
}
