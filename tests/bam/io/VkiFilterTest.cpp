/*
 * Checks the compare-kind tables and the filter property tables, then checks the verdicts of
 * VkiZmwFilter and the VkiFilter compositions built from it. The verdicts are checked against an
 * index of seven rows whose hole numbers are kHoles. The fixture writes a BAM file with its index,
 * then loads the index as VkiRawData. The Rows helper asks a filter about every row in order and
 * keeps the accepted row numbers. Each expected row list can therefore be read straight off
 * kHoles.
 */
#include "bam/io/VkiFilter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bam/io/VkiRawData.h"
#include "tests/bam/io/IndexedFixtures.h"
#include "tests/bam/io/TestFiles.h"

namespace Veskor::BAM {
namespace {

using ::testing::ThrowsMessage;

TEST(CompareTablesTest, AliasesAndNamesOfEveryKind)
{
    InitCompareTables();
    // Compared as a whole map, so an alias added or dropped anywhere fails, not only a changed
    // one. "in" and "not_in" map to the plain equality kinds, not the containment kinds.
    const std::unordered_map<std::string, Compare::Type> aliases{{"==", Compare::EQUAL},
                                                                 {"=", Compare::EQUAL},
                                                                 {"eq", Compare::EQUAL},
                                                                 {"in", Compare::EQUAL},
                                                                 {"!=", Compare::NOT_EQUAL},
                                                                 {"ne", Compare::NOT_EQUAL},
                                                                 {"not_in", Compare::NOT_EQUAL},
                                                                 {"<", Compare::LESS_THAN},
                                                                 {"lt", Compare::LESS_THAN},
                                                                 {"&lt;", Compare::LESS_THAN},
                                                                 {"<=", Compare::LESS_THAN_EQUAL},
                                                                 {"lte", Compare::LESS_THAN_EQUAL},
                                                                 {"&lt;=", Compare::LESS_THAN_EQUAL},
                                                                 {">", Compare::GREATER_THAN},
                                                                 {"gt", Compare::GREATER_THAN},
                                                                 {"&gt;", Compare::GREATER_THAN},
                                                                 {">=", Compare::GREATER_THAN_EQUAL},
                                                                 {"gte", Compare::GREATER_THAN_EQUAL},
                                                                 {"&gt;=", Compare::GREATER_THAN_EQUAL},
                                                                 {"&", Compare::CONTAINS},
                                                                 {"~", Compare::NOT_CONTAINS}};
    EXPECT_EQ(Compare::OperatorAliases(), aliases);
    // The alpha names of the containment kinds are names, not operator texts.
    EXPECT_FALSE(Compare::OperatorAliases().contains("and"));
    EXPECT_FALSE(Compare::OperatorAliases().contains("not"));

    // Each tuple holds a kind, its integer value, its display name, its operator text and its
    // alpha name. The integer check fixes the enum numbering at 0 to 7.
    const std::vector<std::tuple<Compare::Type, std::int32_t, std::string, std::string, std::string>> names{
        {Compare::EQUAL, 0, "Compare::EQUAL", "==", "eq"},
        {Compare::NOT_EQUAL, 1, "Compare::NOT_EQUAL", "!=", "ne"},
        {Compare::LESS_THAN, 2, "Compare::LESS_THAN", "<", "lt"},
        {Compare::LESS_THAN_EQUAL, 3, "Compare::LESS_THAN_EQUAL", "<=", "lte"},
        {Compare::GREATER_THAN, 4, "Compare::GREATER_THAN", ">", "gt"},
        {Compare::GREATER_THAN_EQUAL, 5, "Compare::GREATER_THAN_EQUAL", ">=", "gte"},
        {Compare::CONTAINS, 6, "Compare::CONTAINS", "&", "and"},
        {Compare::NOT_CONTAINS, 7, "Compare::NOT_CONTAINS", "~", "not"}};
    // The size check comes first, so an extra kind in TypeNames fails even though the loop never
    // looks it up.
    ASSERT_EQ(Compare::TypeNames().size(), names.size());
    for (const auto& [type, value, display, op, alpha] : names) {
        EXPECT_EQ(static_cast<std::int32_t>(type), value);
        // at() throws for a kind absent from the table, which fails the test instead of reading a
        // default.
        const Compare::Names& found = Compare::TypeNames().at(type);
        EXPECT_EQ(found.displayName, display);
        EXPECT_EQ(found.op, op);
        EXPECT_EQ(found.alphaName, alpha);
        // Every operator text leads back to its kind.
        EXPECT_EQ(Compare::OperatorAliases().at(op), type) << op;
    }
}

TEST(CompareTablesTest, PropertyCodesAndContextFlags)
{
    InitVkiFilterPropertyTables();
    // Several aliases share one code, and the codes are not contiguous: 3, 8, 13 to 16, 25 and 27
    // have no entry here.
    const std::unordered_map<std::string, std::int32_t> codes{
        {"ae", 0},        {"aend", 0},    {"alignedlength", 1}, {"as", 2},       {"astart", 2},
        {"readstart", 2}, {"bc", 4},      {"barcode", 4},       {"bcf", 5},      {"bq", 6},
        {"bcq", 6},       {"bcr", 7},     {"accuracy", 9},      {"identity", 9}, {"cx", 10},
        {"mapqv", 11},    {"movie", 12},  {"n_subreads", 17},   {"qid", 18},     {"qe", 19},
        {"qend", 19},     {"length", 20}, {"querylength", 20},  {"qname", 21},   {"qname_file", 22},
        {"qs", 23},       {"qstart", 23}, {"rq", 24},           {"te", 26},      {"tend", 26},
        {"rname", 28},    {"ts", 29},     {"tstart", 29},       {"pos", 29},     {"zm", 30},
        {"zmw", 30}};
    EXPECT_EQ(VkiFilterPropertyCodes(), codes);
    // Apart from NO_LOCAL_CONTEXT at 0, each flag is a distinct power of two and so occupies its
    // own bit.
    const std::unordered_map<std::string, std::uint8_t> flags{
        {"NO_LOCAL_CONTEXT", 0}, {"ADAPTER_BEFORE", 1},      {"ADAPTER_AFTER", 2},
        {"BARCODE_BEFORE", 4},   {"BARCODE_AFTER", 8},       {"FORWARD_PASS", 16},
        {"REVERSE_PASS", 32},    {"ADAPTER_BEFORE_BAD", 64}, {"ADAPTER_AFTER_BAD", 128}};
    EXPECT_EQ(LocalContextFlagValues(), flags);
}

// Hole numbers of the fixture index, row by row: negative, repeated and out of order.
const std::vector<std::int32_t> kHoles{-1, 0, 5, 5, 7, 2'000'000'000, 3};

class VkiFilterTest : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the temporary directory exists before Path() is used.
        TempDirTest::SetUp();
        test::WriteIndexedBam(Path("f.bam"), kHoles);
        // The index is loaded from the file name with ".vki" appended.
        index_.emplace(Path("f.bam") + ".vki");
        // This guarantees that row r of the loaded index has hole number kHoles[r], which every
        // expected row list below relies on.
        ASSERT_EQ(index_->basicData.holeNumber, kHoles);
    }

    // The rows a filter accepts.
    template <typename Filter>
    std::vector<std::size_t> Rows(const Filter& filter) const
    {
        std::vector<std::size_t> rows;
        // Row numbers are collected in ascending order. This works for any type with
        // Accepts(index, row), so single and composite filters share it.
        for (std::size_t row = 0; row < index_->numReads; ++row) {
            if (filter.Accepts(*index_, row)) rows.push_back(row);
        }
        return rows;
    }

    // Held in an optional so it can be built in SetUp, after the file it reads exists.
    std::optional<VkiRawData> index_;
};

TEST_F(VkiFilterTest, SingleValueComparesSignedHoleNumbers)
{
    using Rows_ = std::vector<std::size_t>;
    // With kHoles {-1, 0, 5, 5, 7, 2e9, 3}, LESS_THAN 5 accepts -1, 0 and 3, which are rows 0, 1
    // and 6. LESS_THAN 0 accepting only row 0 shows -1 is compared as signed, and GREATER_THAN
    // -2e9 accepting every row shows the same for the low end.
    const std::vector<std::tuple<Compare::Type, std::int32_t, Rows_>> cases{
        {Compare::EQUAL, 5, {2, 3}},
        {Compare::EQUAL, -1, {0}},
        {Compare::EQUAL, 6, {}},
        {Compare::NOT_EQUAL, 5, {0, 1, 4, 5, 6}},
        {Compare::LESS_THAN, 0, {0}},
        {Compare::LESS_THAN, 5, {0, 1, 6}},
        {Compare::LESS_THAN_EQUAL, 5, {0, 1, 2, 3, 6}},
        {Compare::GREATER_THAN, 5, {4, 5}},
        {Compare::GREATER_THAN_EQUAL, 5, {2, 3, 4, 5}},
        {Compare::GREATER_THAN, -2'000'000'000, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& [type, value, rows] : cases) {
        const VkiZmwFilter filter{value, type};
        EXPECT_EQ(Rows(filter), rows) << Compare::TypeNames().at(type).displayName << " " << value;
        // Wrapped alone, the filter gives the same verdicts.
        EXPECT_EQ(Rows(VkiFilter{filter}), rows);
    }
}

TEST_F(VkiFilterTest, WhitelistTestsMembershipOfDistinctValues)
{
    using Rows_ = std::vector<std::size_t>;
    // Duplicates in the list and values found in no row (99) do not change the result. EQUAL and
    // NOT_EQUAL with a list give the same rows as CONTAINS and NOT_CONTAINS. An empty list
    // contains nothing, so CONTAINS accepts no row and NOT_CONTAINS accepts all seven.
    const std::vector<std::tuple<std::vector<std::int32_t>, Compare::Type, Rows_>> cases{
        {{5, 3, 5, 5, 99}, Compare::CONTAINS, {2, 3, 6}},
        {{5, 3}, Compare::EQUAL, {2, 3, 6}},
        {{5, 3, 3}, Compare::NOT_CONTAINS, {0, 1, 4, 5}},
        {{5, 3}, Compare::NOT_EQUAL, {0, 1, 4, 5}},
        {{-1}, Compare::CONTAINS, {0}},
        {std::vector<std::int32_t>{}, Compare::CONTAINS, Rows_{}},
        {std::vector<std::int32_t>{}, Compare::NOT_CONTAINS, Rows_{0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& [whitelist, type, rows] : cases) {
        const VkiZmwFilter filter{whitelist, type};
        EXPECT_EQ(Rows(filter), rows) << Compare::TypeNames().at(type).displayName;
    }
    // Hole 7 occurs only at row 4.
    EXPECT_EQ(Rows(VkiZmwFilter{std::vector<std::int32_t>{7}}), (Rows_{4}));  // CONTAINS by default

    // The ordering kinds are rejected when a list-valued filter is constructed, not when it is
    // first asked about a row.
    for (const Compare::Type type :
         {Compare::LESS_THAN, Compare::LESS_THAN_EQUAL, Compare::GREATER_THAN, Compare::GREATER_THAN_EQUAL}) {
        EXPECT_THAT(
            [&] { VkiZmwFilter filter(std::vector<std::int32_t>{1}, type); },
            ThrowsMessage<std::runtime_error>("[vkbam] VKI filter ERROR: multi-valued filters (e.g. whitelists) can "
                                              "only check for containment."));
    }
}

TEST_F(VkiFilterTest, BadRowsAndKindsFail)
{
    // kHoles.size() is one past the last row, and Accepts reports it as out_of_range.
    EXPECT_THROW(VkiZmwFilter(5, Compare::EQUAL).Accepts(*index_, kHoles.size()), std::out_of_range);
    // Kind 8 is one past NOT_CONTAINS. Building the filter succeeds, and only Accepts throws.
    const VkiZmwFilter unknown{5, static_cast<Compare::Type>(8)};
    EXPECT_THAT([&] { unknown.Accepts(*index_, 0); },
                ThrowsMessage<std::runtime_error>("[vkbam] compare ERROR: encountered unsupported compare type"));
    // Building a composite with kind 2 does not throw here, outside the lambda. The copy
    // constructor is what rejects it.
    const VkiFilter badComposition{static_cast<VkiFilter::CompositionType>(2)};
    EXPECT_THAT([&] { VkiFilter copy{badComposition}; },
                ThrowsMessage<std::runtime_error>("[vkbam] VKI filter ERROR: invalid composite filter type"));
}

// A child with an unknown kind throws when asked, which shows whether it was asked.
TEST_F(VkiFilterTest, CompositionsStopAtTheDecidingChild)
{
    // Constructing with kind 99 succeeds, but any call to Accepts throws, so a throw proves this
    // child was consulted.
    const VkiZmwFilter throwing{0, static_cast<Compare::Type>(99)};

    VkiFilter intersect{VkiFilter::INTERSECT};
    intersect.AddChild(VkiZmwFilter{0, Compare::GREATER_THAN_EQUAL});
    intersect.AddChild(VkiZmwFilter{5, Compare::LESS_THAN_EQUAL});
    // The two bounds keep holes 0 to 5: 0, 5, 5 and 3, which are rows 1, 2, 3 and 6.
    EXPECT_EQ(Rows(intersect), (std::vector<std::size_t>{1, 2, 3, 6}));
    intersect.AddChild(throwing);
    // Row 0 has hole -1 and fails the first child, so the result is decided before the throwing
    // child. Row 1 passes both bounds and reaches it.
    EXPECT_FALSE(intersect.Accepts(*index_, 0));  // rejected by the first child
    EXPECT_THROW(intersect.Accepts(*index_, 1), std::runtime_error);

    VkiFilter unite{VkiFilter::UNION};
    unite.AddChild(VkiZmwFilter{-1, Compare::EQUAL});
    unite.AddChild(VkiZmwFilter{std::vector<std::int32_t>{7, 3}});
    // Hole -1 is at row 0, and holes 7 and 3 are at rows 4 and 6.
    EXPECT_EQ(Rows(unite), (std::vector<std::size_t>{0, 4, 6}));
    unite.AddChild(throwing);
    // Row 1 has hole 0, which matches neither of the first two children, so the third child is
    // asked and throws.
    EXPECT_TRUE(unite.Accepts(*index_, 0));  // accepted by the first child
    EXPECT_THROW(unite.Accepts(*index_, 1), std::runtime_error);
}

TEST_F(VkiFilterTest, CopiesAreIndependentOfTheirSource)
{
    // An optional, so the moved-from source can be destroyed while the copies and the moved filter
    // are still in use.
    std::optional<VkiFilter> source{VkiFilter::UNION};
    source->AddChild(VkiZmwFilter{std::vector<std::int32_t>{5}});
    VkiFilter copy{*source};
    VkiFilter assigned;
    assigned = *source;
    source->AddChild(VkiZmwFilter{0, Compare::EQUAL});  // changes the source only
    // Adding EQUAL 0 brings in row 1 (hole 0) next to rows 2 and 3 (hole 5). The copy and the
    // assigned filter made earlier still accept only rows 2 and 3.
    EXPECT_EQ(Rows(*source), (std::vector<std::size_t>{1, 2, 3}));
    VkiFilter moved{std::move(*source)};
    // Destroying the source after the move shows the moved filter keeps its children on its own.
    source.reset();
    for (const VkiFilter* filter : {&copy, &assigned}) {
        EXPECT_EQ(Rows(*filter), (std::vector<std::size_t>{2, 3}));
    }
    EXPECT_EQ(Rows(moved), (std::vector<std::size_t>{1, 2, 3}));
}

}  // namespace
}  // namespace Veskor::BAM
