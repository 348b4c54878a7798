#include "bam/record/ClipBaseModifications.h"

#include <algorithm>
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

constexpr std::size_t CHECKPOINT_EVERY = 64;
constexpr std::string_view COUNTED_LETTERS = "ACGTU";
constexpr std::size_t NOT_COUNTED = COUNTED_LETTERS.size();

// The index in COUNTED_LETTERS of every character in either case, NOT_COUNTED for the others.
constexpr std::array<uint8_t, 256> LETTER_INDEX = [] {
    std::array<uint8_t, 256> index{};
    index.fill(static_cast<uint8_t>(NOT_COUNTED));
    for (std::size_t i = 0; i < COUNTED_LETTERS.size(); ++i) {
        index[static_cast<unsigned char>(COUNTED_LETTERS[i])] = static_cast<uint8_t>(i);
        index[static_cast<unsigned char>(COUNTED_LETTERS[i] - 'A' + 'a')] = static_cast<uint8_t>(i);
    }
    return index;
}();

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

void ModifiedBaseCounter::Reset(std::string_view bases, bool checkpoints)
{
    bases_ = bases;
    checkpoints_.clear();
    if (!checkpoints) return;
    checkpoints_.reserve(bases.size() / CHECKPOINT_EVERY + 1);
    // One slot past the counted letters takes every other character.
    std::array<uint32_t, NOT_COUNTED + 1> counts{};
    const auto checkpoint = [&] { checkpoints_.push_back({counts[0], counts[1], counts[2], counts[3], counts[4]}); };
    for (std::size_t i = 0; i < bases.size(); ++i) {
        if (i % CHECKPOINT_EVERY == 0) checkpoint();
        ++counts[LETTER_INDEX[static_cast<unsigned char>(bases[i])]];
    }
    if (bases.size() % CHECKPOINT_EVERY == 0) checkpoint();
}

std::size_t ModifiedBaseCounter::Prefix(std::size_t letter, std::size_t position) const
{
    const std::size_t checkpoint = position / CHECKPOINT_EVERY;
    std::size_t n = checkpoints_[checkpoint][letter];
    for (std::size_t i = checkpoint * CHECKPOINT_EVERY; i < position; ++i)
        n += LETTER_INDEX[static_cast<unsigned char>(bases_[i])] == letter;
    return n;
}

std::size_t ModifiedBaseCounter::Count(char base, std::size_t begin, std::size_t end) const
{
    end = std::min(end, bases_.size());
    if (begin >= end) return 0;
    if (base == 'N') return end - begin;
    const std::size_t letter = COUNTED_LETTERS.find(base);
    if (letter == std::string_view::npos) return 0;
    const std::size_t t = COUNTED_LETTERS.find('T');
    if (checkpoints_.empty()) {
        std::size_t n = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t index = LETTER_INDEX[static_cast<unsigned char>(bases_[i])];
            n += index == letter || (base == 'U' && index == t);
        }
        return n;
    }
    std::size_t n = Prefix(letter, end) - Prefix(letter, begin);
    if (base == 'U') n += Prefix(t, end) - Prefix(t, begin);
    return n;
}

void ClipBaseModifications(std::string_view bases, std::string_view mm, std::span<const uint8_t> ml,
                           std::size_t clipFront, std::size_t clipLength, std::string& mmOut,
                           std::vector<uint8_t>& mlOut)
{
    ClipBaseModifications(ModifiedBaseCounter{bases}, mm, ml, clipFront, clipLength, mmOut, mlOut);
}

void ClipBaseModifications(const ModifiedBaseCounter& counter, std::string_view mm, std::span<const uint8_t> ml,
                           std::size_t clipFront, std::size_t clipLength, std::string& mmOut,
                           std::vector<uint8_t>& mlOut)
{
    mmOut.clear();
    mlOut.clear();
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
