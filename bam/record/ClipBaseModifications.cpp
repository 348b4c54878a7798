/*
 * Cuts a read's MM and ML base-modification tags down to a range of its native bases.
 * ParseModificationLists scans the MM text once, checks each list against the MM grammar and the
 * ML size, and places a per-list cursor at the first modification not in front of the cut.
 * CutModificationLists then copies each list's header, rewrites the skip counts of the
 * modifications inside the range, and copies their ML probabilities. The cursor fields in
 * ModificationList let later cuts whose fronts do not decrease resume where the last one stopped.
 * ModifiedBaseCounter supplies the count of a list's bases in any stretch of the read.
 */
#include "bam/record/ClipBaseModifications.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>

#include "bam/record/RecordError.h"
#include "core/utility/StringUtils.h"

namespace Veskor::BAM::internal {
namespace {

[[noreturn]] void ThrowMalformed(std::string_view mm)
{
    ThrowRecordError("malformed 'MM' tag: '" + Utility::EscapedText(mm) + "'");
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool IsLower(char c) noexcept { return c >= 'a' && c <= 'z'; }

// The order of these letters fixes the indices that LETTER_INDEX gives them.
constexpr std::string_view COUNTED_LETTERS = "ACGTU";
// One past the last index, so an uncounted character never matches a letter found in
// COUNTED_LETTERS.
constexpr std::size_t NOT_COUNTED = COUNTED_LETTERS.size();

// The index in COUNTED_LETTERS of every character in either case, NOT_COUNTED for the others.
constexpr std::array<uint8_t, 256> LETTER_INDEX = [] {
    std::array<uint8_t, 256> index{};
    index.fill(static_cast<uint8_t>(NOT_COUNTED));
    for (std::size_t i = 0; i < COUNTED_LETTERS.size(); ++i) {
        index[static_cast<unsigned char>(COUNTED_LETTERS[i])] = static_cast<uint8_t>(i);
        // Maps the lower-case form to the same index: 'g' gets index 2, like 'G'.
        index[static_cast<unsigned char>(COUNTED_LETTERS[i] - 'A' + 'a')] = static_cast<uint8_t>(i);
    }
    return index;
}();

struct ListHeader
{
    std::size_t end = 0;    // behind the codes and the optional mode character
    std::size_t codes = 0;  // probabilities per modified base
    char base = 0;
};

// Reads one list header from pos, for example "C+m?" (base C, 1 code, end 4) or "C+mh." (2 codes,
// end 5); a digit run such as "C+27551" counts as 1 code.
ListHeader ParseHeader(std::string_view mm, std::size_t pos)
{
    ListHeader header;
    // Base, strand sign and the first code character must all be present before mm[pos + 2] is
    // read.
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
    // An optional mode character, '.' or '?', belongs to the header and ends up between
    // headerBegin and headerEnd.
    if (p < mm.size() && (mm[p] == '.' || mm[p] == '?')) ++p;
    header.end = p;
    return header;
}

void AppendDecimal(std::string& out, uint64_t value)
{
    // 24 characters hold any uint64_t (at most 20 digits), so to_chars cannot fail and its result
    // needs no check.
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.push_back(',');
    out.append(digits.data(), result.ptr);
}

}  // namespace

std::size_t ModifiedBaseCounter::Count(char base, std::size_t begin, std::size_t end) const
{
    end = std::min(end, bases_.size());
    if (begin >= end) return 0;
    if (base == 'N') return end - begin;
    const std::size_t letter = COUNTED_LETTERS.find(base);
    if (letter == std::string_view::npos) return 0;
    const std::size_t t = COUNTED_LETTERS.find('T');
    std::size_t n = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const std::size_t index = LETTER_INDEX[static_cast<unsigned char>(bases_[i])];
        // A 'U' list also counts T bases: in "ACgtT", Count('U', 0, 5) and Count('T', 0, 5) both
        // give 2.
        n += index == letter || (base == 'U' && index == t);
    }
    return n;
}

void ParseModificationLists(std::string_view mm, std::size_t mlSize, const ModifiedBaseCounter& bases,
                            std::size_t clipFront, std::vector<ModificationList>& lists)
{
    lists.clear();
    std::size_t mlIndex = 0;
    std::size_t pos = 0;
    while (pos < mm.size()) {
        const ListHeader header = ParseHeader(mm, pos);
        ModificationList list;
        list.base = header.base;
        list.codes = header.codes;
        list.headerBegin = pos;
        list.headerEnd = header.end;
        list.mlBegin = mlIndex;
        list.next = header.end;
        list.nextMl = mlIndex;
        // Count of the list's bases in front of the cut; a modification whose rank is at most this
        // lies in front of the cut.
        const uint64_t prefix = bases.Count(header.base, 0, clipFront);
        list.cursorFront = clipFront;
        list.cursorPrefix = prefix;
        // Rank of a modified base among the list's bases, from 1: skips ",2,0" give ranks 3 and 4.
        uint64_t rank = 0;
        std::size_t p = header.end;
        while (p < mm.size() && mm[p] == ',') {
            ++p;
            uint64_t skip = 0;
            const auto parsed = std::from_chars(mm.data() + p, mm.data() + mm.size(), skip);
            // Rejects an entry with no digits or a value too large for uint64_t.
            if (parsed.ec != std::errc{} || parsed.ptr == mm.data() + p) ThrowMalformed(mm);
            p = static_cast<std::size_t>(parsed.ptr - mm.data());
            // Checked before the probabilities are consumed, so every ML index the cut later reads
            // lies below mlSize.
            if (mlIndex + header.codes > mlSize)
                ThrowRecordError("'ML' tag holds fewer values than 'MM' lists modifications");
            rank += skip + 1;
            mlIndex += header.codes;
            // Moves the cursor past each modification in front of the cut; nextMl points at the
            // probabilities of the first one that is not.
            if (rank <= prefix) {
                list.next = p;
                list.rankBefore = rank;
                list.nextMl = mlIndex;
            }
        }
        // The last list may lack its closing semicolon; it is written back with one.
        if (p < mm.size() && mm[p] != ';') ThrowMalformed(mm);
        list.entriesEnd = p;
        lists.push_back(list);
        // Steps over the ';'; at the end of the text pos becomes size + 1 and the loop stops, and
        // an empty text yields no lists.
        pos = p + 1;
    }
}

void CutModificationLists(std::vector<ModificationList>& lists, std::string_view mm, std::span<const uint8_t> ml,
                          const ModifiedBaseCounter& bases, std::size_t clipFront, std::size_t clipLength,
                          std::string& mmOut, std::vector<uint8_t>& mlOut)
{
    mmOut.clear();
    mlOut.clear();
    for (ModificationList& list : lists) {
        mmOut.append(mm.substr(list.headerBegin, list.headerEnd - list.headerBegin));
        // What lay in front of an earlier cut lies in front of this one only when it starts no earlier.
        uint64_t prefix = 0;
        // A front that moved back behind the cursor restarts the list from its first entry;
        // otherwise the prefix grows by the list's bases between the old and new fronts, for
        // example 3 plus the 2 C bases in [10, 15) gives 5.
        if (clipFront < list.cursorFront) {
            list.next = list.headerEnd;
            list.rankBefore = 0;
            list.nextMl = list.mlBegin;
            prefix = bases.Count(list.base, 0, clipFront);
        } else {
            prefix = list.cursorPrefix + bases.Count(list.base, list.cursorFront, clipFront);
        }
        list.cursorFront = clipFront;
        list.cursorPrefix = prefix;

        // The list's bases inside [clipFront, clipFront + clipLength), which bound the ranks of
        // modifications kept.
        const uint64_t kept = bases.Count(list.base, clipFront, clipFront + clipLength);
        uint64_t rank = list.rankBefore;  // of the current modified base among the list's bases, from 1
        std::size_t mlIndex = list.nextMl;
        bool firstKept = true;
        std::size_t p = list.next;
        while (p < list.entriesEnd) {
            ++p;  // the ","
            uint64_t skip = 0;
            // Entries were checked by ParseModificationLists, so the parse result needs no check
            // here.
            p = static_cast<std::size_t>(std::from_chars(mm.data() + p, mm.data() + list.entriesEnd, skip).ptr -
                                         mm.data());
            rank += skip + 1;
            if (rank <= prefix) {
                list.next = p;
                list.rankBefore = rank;
                // This entry's probabilities lie in front of the cut too, so the cursor's ML index
                // moves past them.
                list.nextMl = mlIndex + list.codes;
            } else if (rank <= prefix + kept) {
                // The first kept modification is counted from the cut front: with prefix 5 and
                // rank 8 its skip becomes 2. Later ones keep their skips, since the bases between
                // them all lie inside the range.
                AppendDecimal(mmOut, firstKept ? rank - prefix - 1 : skip);
                firstKept = false;
                mlOut.insert(mlOut.end(), ml.begin() + static_cast<std::ptrdiff_t>(mlIndex),
                             ml.begin() + static_cast<std::ptrdiff_t>(mlIndex + list.codes));
            } else {
                break;  // ranks only grow
            }
            mlIndex += list.codes;
        }
        // Every list written, the last one included, closes with ';'.
        mmOut.push_back(';');
    }
}

// A single cut: the lists and their cursors are local, so nothing carries over to the next call.
void ClipBaseModifications(std::string_view bases, std::string_view mm, std::span<const uint8_t> ml,
                           std::size_t clipFront, std::size_t clipLength, std::string& mmOut,
                           std::vector<uint8_t>& mlOut)
{
    const ModifiedBaseCounter counter{bases};
    std::vector<ModificationList> lists;
    ParseModificationLists(mm, ml.size(), counter, clipFront, lists);
    CutModificationLists(lists, mm, ml, counter, clipFront, clipLength, mmOut, mlOut);
}

}  // namespace Veskor::BAM::internal
