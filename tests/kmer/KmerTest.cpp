/*
 * Tests the k-mer code. Bases pack two bits each (A=0, C=1, G=2, T=3) with the first base in the
 * highest bits, which the hand-written Pack mirrors. The tests cover the mask range of
 * KmerSettings, windowing in SequenceToKmers and ScanKmers, and the filtered scans checked against
 * the plain scan on random texts. They also cover single-substitution neighbours and reverse
 * complements.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kmer/Kmer.h"
#include "kmer/KmerNeighbors.h"
#include "kmer/KmerScan.h"
#include "kmer/KmerSettings.h"
#include "kmer/SequenceToKmers.h"

using namespace Veskor;
using ::testing::ElementsAre;

namespace {

std::vector<uint64_t> Values(const std::vector<Kmer>& kmers)
{
    std::vector<uint64_t> values;
    for (const auto& k : kmers) values.push_back(k.value);
    return values;
}

// Packs a word of ACGT by hand: first base highest.
uint64_t Pack(const std::string& word)
{
    uint64_t v = 0;
    // Each base shifts the earlier ones up two bits, e.g. "ACG" is 0b000110 = 6. Only the letters
    // ACGT are passed in, since find would give npos for any other.
    for (const char c : word) v = (v << 2) | static_cast<uint64_t>(std::string("ACGT").find(c));
    return v;
}

int BasesDiffering(const Kmer& a, const Kmer& b)
{
    int differing = 0;
    // Compares the k two-bit base codes one by one and counts the positions that differ.
    for (int p = 0; p < a.k; ++p) differing += ((a.value >> (2 * p)) & 3) != ((b.value >> (2 * p)) & 3);
    return differing;
}

}  // namespace

TEST(KmerSettings, AcceptsOneToThirtyTwoAndMasksTwoKBits)
{
    // The mask keeps the low 2k bits: k = 3 gives 63, and k = 32 needs all 64 bits.
    EXPECT_EQ(KmerSettings(1).mask, 3U);
    EXPECT_EQ(KmerSettings(3).mask, 63U);
    EXPECT_EQ(KmerSettings(32).mask, ~uint64_t{0});
    // Zero, one above 32 and a negative size are each refused with the same message.
    for (const int k : {0, 33, -1}) {
        try {
            KmerSettings settings(k);
            FAIL() << "k = " << k << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "[vkmer] parsing ERROR: kmerSize must be in the range [1, 32].");
        }
    }
}

TEST(SequenceToKmers, WindowsInTextOrderSkippingNonBases)
{
    const KmerSettings k3(3);
    // "ACG" packs to 6 and "CGT" to 27 (0b011011).
    EXPECT_THAT(Values(SequenceToKmers(k3, "ACGT")), ElementsAre(6U, 27U));
    EXPECT_THAT(Values(SequenceToKmers(k3, "acgt")), ElementsAre(6U, 27U));
    // The windows ACN, CNG and NGT hold an N and are skipped; only GTA survives, 0b101100 = 44.
    EXPECT_THAT(Values(SequenceToKmers(k3, "ACNGTA")), ElementsAre(44U));
    EXPECT_THAT(Values(SequenceToKmers(k3, "ACG")), ElementsAre(6U));
    // The bytes 0 to 3 are base codes themselves.
    EXPECT_THAT(Values(SequenceToKmers(k3, std::string("\x00\x01\x02\x03", 4))), ElementsAre(6U, 27U));
    // U is not a base, so only the windows before it count, and each still reports k = 3.
    for (const auto& k : SequenceToKmers(k3, "ACGTU")) EXPECT_EQ(k.k, 3);
}

TEST(SequenceToKmers, TextShorterThanKThrows)
{
    try {
        SequenceToKmers(KmerSettings(3), "AC");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[vkmer] parsing ERROR: DNA sequence shorter than kmer size.");
    }
    // The empty text is shorter than k = 1 and throws as well.
    EXPECT_THROW(SequenceToKmers(KmerSettings(1), ""), std::runtime_error);
}

TEST(SequenceToKmers, ThirtyTwoMersDropTheOldestBase)
{
    // 33 bases give two 32-base windows: T followed by 31 A, then 31 A followed by C.
    const std::string text = "T" + std::string(31, 'A') + "C";
    const auto kmers = SequenceToKmers(KmerSettings(32), text);
    ASSERT_EQ(kmers.size(), 2U);
    // T (code 3) as the first base of 32 lands in the top two bits.
    EXPECT_EQ(kmers[0].value, uint64_t{3} << 62);
    EXPECT_EQ(kmers[1].value, 1U);
}

TEST(ScanKmers, KeepsWindowPositionsAfterANonBase)
{
    std::vector<std::pair<size_t, uint64_t>> seen;
    // Positions are window starts in the text: AC at 0; CN and NG are skipped; GT at 3; TA at 4.
    ScanKmers(KmerSettings(2), "ACNGTA", [&](size_t start, uint64_t value) { seen.emplace_back(start, value); });
    EXPECT_THAT(seen,
                ElementsAre(std::pair<size_t, uint64_t>{0, Pack("AC")}, std::pair<size_t, uint64_t>{3, Pack("GT")},
                            std::pair<size_t, uint64_t>{4, Pack("TA")}));
}

TEST(ScanKmers, PassingScansVisitExactlyTheWindowsThatPass)
{
    // Random texts with lower case, N, other bytes and the codes 0-3, long enough to cross the
    // scan's blocks: the windows visited are the plain scan's windows that pass the test, in
    // order, with their positions; no window with a non-base, whatever the test says of it.
    uint64_t seed = 7;
    // The same LCG step as RandomBases; each draw takes the top bits of the state modulo `range`.
    const auto next = [&seed](uint32_t range) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>((seed >> 33) % range);
    };
    // The first 12 characters are upper-case bases only, so a draw below 12 gives a plain base.
    // The rest add lower case, N, other bytes, and the codes 0 and 3.
    const std::string alphabet = std::string("ACGTACGTACGTacgtN=x") + '\0' + '\3';
    for (int round = 0; round < 200; ++round) {
        const int k = 1 + static_cast<int>(next(32));
        // Every fourth round has a long text of up to k + 2999 bytes; the others stay under k +
        // 80.
        std::string text(k + next(round % 4 == 0 ? 3000 : 80), 'A');
        const bool fewNonBases = next(2) == 0;
        for (auto& c : text)
            c = alphabet[next(fewNonBases && next(50) != 0 ? 12 : static_cast<uint32_t>(alphabet.size()))];
        const KmerSettings settings(k);
        // About one window in three passes; a test that passes everything in some rounds.
        const uint64_t salt = next(1000);
        const bool all = round % 5 == 0;
        const auto maybe = [&](uint64_t value) -> uint64_t {
            // Passes when the top three bits of a multiplicative hash are below 3, so 3 values in
            // 8; in every fifth round it passes everything.
            return all ? 1 : ((value * 0x9E3779B97F4A7C15ULL + salt) >> 61) < 3;
        };
        std::vector<std::pair<size_t, uint64_t>> expected;
        // The plain scan filtered afterwards is the reference that ScanKmersPassing must match, in
        // order and with the same positions.
        ScanKmers(settings, text, [&](size_t start, uint64_t value) {
            if (maybe(value)) expected.emplace_back(start, value);
        });
        std::vector<std::pair<size_t, uint64_t>> seen;
        ScanKmersPassing(settings, text, maybe, [&](size_t start, uint64_t value) { seen.emplace_back(start, value); });
        ASSERT_EQ(seen, expected) << "round " << round << " k " << k << " text " << text;

        // The same with the test made of a test of the first and the last `half` bases.
        const auto half = static_cast<uint32_t>(1 + next(static_cast<uint32_t>(k)));
        // A half of 32 bases (only when k = 32) needs all 64 bits, because shifting by 64 is
        // undefined.
        const uint64_t halfMask = half == 32 ? ~uint64_t{0} : (uint64_t{1} << (2 * half)) - 1;
        expected.clear();
        ScanKmers(settings, text, [&](size_t start, uint64_t value) {
            // The first `half` bases are the top bits after shifting out the other k - half bases;
            // the last `half` bases are the low bits. A window passes if either half passes.
            if (maybe(value >> (2 * (k - half))) || maybe(value & halfMask)) expected.emplace_back(start, value);
        });
        seen.clear();
        ScanKmersWithHalvesPassing(settings, half, text, maybe,
                                   [&](size_t start, uint64_t value) { seen.emplace_back(start, value); });
        ASSERT_EQ(seen, expected) << "round " << round << " k " << k << " half " << half << " text " << text;
    }
    // A text shorter than k throws from both filtered scans, as from SequenceToKmers.
    EXPECT_THROW(ScanKmersPassing(
                     KmerSettings(5), "ACGT", [](uint64_t) { return uint64_t{1}; }, [](size_t, uint64_t) {}),
                 std::runtime_error);
    EXPECT_THROW(ScanKmersWithHalvesPassing(
                     KmerSettings(5), 2, "ACGT", [](uint64_t) { return uint64_t{1}; }, [](size_t, uint64_t) {}),
                 std::runtime_error);
}

TEST(KmerNeighbors, ItselfFirstThenEverySingleSubstitution)
{
    // For k = 1, the neighbours are the base itself and its three substitutions, which are all
    // four codes in order.
    EXPECT_THAT(Values(KmerNeighbors(Kmer{Pack("A"), 1})), ElementsAre(0U, 1U, 2U, 3U));
    for (const std::string& word : std::vector<std::string>{"ACG", "TTTTTTTT", std::string(32, 'G')}) {
        const Kmer kmer{Pack(word), static_cast<uint8_t>(word.size())};
        const auto neighbors = KmerNeighbors(kmer);
        // The k-mer itself plus three substitutions at each of the k positions.
        EXPECT_EQ(neighbors.size(), 3 * word.size() + 1) << word;
        for (const auto& n : neighbors) EXPECT_LE(BasesDiffering(n, kmer), 1) << word;
    }
    // Position 0 (the last base) comes first, in code order; the k-mer itself is among them.
    EXPECT_THAT(Values(KmerNeighbors(Kmer{Pack("AC"), 2})),
                ElementsAre(Pack("AA"), Pack("AC"), Pack("AG"), Pack("AT"), Pack("CC"), Pack("GC"), Pack("TC")));
}

TEST(KmerReverseComplement, ComplementsAndReverses)
{
    // AAC complements to TTG, which reads GTT when reversed.
    EXPECT_EQ(ReverseComplement(Kmer{Pack("AAC"), 3}), (Kmer{Pack("GTT"), 3}));
    const Kmer long32{Pack("ACGTTGCAACGGTTAACCGGTTTTAAAACCCG"), 32};
    EXPECT_EQ(ReverseComplement(long32).value, Pack("CGGGTTTTAAAACCGGTTAACCGTTGCAACGT"));
    // Applying the reverse complement twice gives back the k-mer, for lengths 1, 3 and 32.
    for (const Kmer k : {Kmer{Pack("AAC"), 3}, long32, Kmer{Pack("G"), 1}})
        EXPECT_EQ(ReverseComplement(ReverseComplement(k)), k);
}
