#include "bam/record/ClipBaseModifications.h"

#include <array>
#include <charconv>
#include <stdexcept>

#include "bam/record/RecordError.h"

namespace Veskor::BAM::internal {
namespace {

[[noreturn]] void ThrowMalformed(std::string_view mm)
{
    ThrowRecordError("malformed 'MM' tag: '" + std::string{mm} + "'");
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool IsLower(char c) noexcept { return c >= 'a' && c <= 'z'; }

// How many bases of [begin, end) a list's base letter stands for; N stands for every base.
class BaseCounter
{
public:
    explicit BaseCounter(std::string_view bases) : bases_{bases} {}

    std::size_t Count(char base, std::size_t begin, std::size_t end) const
    {
        end = std::min(end, bases_.size());
        if (begin >= end) return 0;
        if (base == 'N') return end - begin;
        const char alternative = base == 'U' ? 'T' : base;
        std::size_t n = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const char c = static_cast<char>(bases_[i] & ~0x20);  // upper case
            n += (c == base) | (c == alternative);
        }
        return n;
    }

private:
    std::string_view bases_;
};

struct ListHeader
{
    std::size_t end = 0;     // behind the codes and the optional mode character
    std::size_t codes = 0;   // probabilities per modified base
    char base = 0;
};

ListHeader ParseHeader(std::string_view mm, std::size_t pos)
{
    ListHeader header;
    if (pos + 3 > mm.size()) ThrowMalformed(mm);
    header.base = mm[pos];
    if (std::string_view{"ACGTUN"}.find(header.base) == std::string_view::npos) ThrowMalformed(mm);
    if (mm[pos + 1] != '+' && mm[pos + 1] != '-') ThrowMalformed(mm);
    std::size_t p = pos + 2;
    if (IsLower(mm[p])) {
        while (p < mm.size() && IsLower(mm[p])) {
            ++p;
            ++header.codes;
        }
    } else if (IsDigit(mm[p])) {
        // A ChEBI number names a single modification.
        while (p < mm.size() && IsDigit(mm[p])) ++p;
        header.codes = 1;
    } else {
        ThrowMalformed(mm);
    }
    if (p < mm.size() && (mm[p] == '.' || mm[p] == '?')) ++p;
    header.end = p;
    return header;
}

void AppendDecimal(std::string& out, uint64_t value)
{
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.push_back(',');
    out.append(digits.data(), result.ptr);
}

}  // namespace

void ClipBaseModifications(std::string_view bases, std::string_view mm, std::span<const uint8_t> ml,
                           std::size_t clipFront, std::size_t clipLength, std::string& mmOut,
                           std::vector<uint8_t>& mlOut)
{
    mmOut.clear();
    mlOut.clear();
    const BaseCounter counter{bases};
    std::size_t mlIndex = 0;
    std::size_t pos = 0;
    while (pos < mm.size()) {
        const ListHeader header = ParseHeader(mm, pos);
        mmOut.append(mm.substr(pos, header.end - pos));

        const uint64_t prefix = counter.Count(header.base, 0, clipFront);
        const uint64_t kept = counter.Count(header.base, clipFront, clipFront + clipLength);
        uint64_t rank = 0;  // of the current modified base among the list's bases, from 1
        bool firstKept = true;
        std::size_t p = header.end;
        while (p < mm.size() && mm[p] == ',') {
            ++p;
            uint64_t skip = 0;
            const auto parsed = std::from_chars(mm.data() + p, mm.data() + mm.size(), skip);
            if (parsed.ec != std::errc{} || parsed.ptr == mm.data() + p) ThrowMalformed(mm);
            p = static_cast<std::size_t>(parsed.ptr - mm.data());
            rank += skip + 1;
            if (mlIndex + header.codes > ml.size()) {
                ThrowRecordError("'ML' tag holds fewer values than 'MM' lists modifications");
            }
            if (rank > prefix && rank <= prefix + kept) {
                AppendDecimal(mmOut, firstKept ? rank - prefix - 1 : skip);
                firstKept = false;
                mlOut.insert(mlOut.end(), ml.begin() + mlIndex, ml.begin() + mlIndex + header.codes);
            }
            mlIndex += header.codes;
        }
        // The last list may lack its closing semicolon; it is written back with one.
        if (p < mm.size() && mm[p] != ';') ThrowMalformed(mm);
        mmOut.push_back(';');
        pos = p + 1;
    }
}

}  // namespace Veskor::BAM::internal
