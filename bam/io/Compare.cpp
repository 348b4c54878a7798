/*
 * Builds the lookup tables for filter parsing and defines the hole-number ordering used by merging
 * readers. Each table is a function-local static, built once on its first call and returned by
 * reference after that, so callers share one read-only map that lasts until program exit. The Init
 * functions call the accessors only to trigger that first build at start-up.
 */
#include "bam/io/Compare.h"

#include "bam/record/BamRecord.h"

namespace Veskor::BAM {

const std::unordered_map<std::string, Compare::Type>& Compare::OperatorAliases()
{
    // Several spellings map to one kind: "in" and "not_in" read as EQUAL and NOT_EQUAL, and
    // entity-escaped forms such as "&lt;" match operator text that was never unescaped.
    static const std::unordered_map<std::string, Type> table{{"==", EQUAL},
                                                             {"=", EQUAL},
                                                             {"eq", EQUAL},
                                                             {"in", EQUAL},
                                                             {"!=", NOT_EQUAL},
                                                             {"ne", NOT_EQUAL},
                                                             {"not_in", NOT_EQUAL},
                                                             {"<", LESS_THAN},
                                                             {"lt", LESS_THAN},
                                                             {"&lt;", LESS_THAN},
                                                             {"<=", LESS_THAN_EQUAL},
                                                             {"lte", LESS_THAN_EQUAL},
                                                             {"&lt;=", LESS_THAN_EQUAL},
                                                             {">", GREATER_THAN},
                                                             {"gt", GREATER_THAN},
                                                             {"&gt;", GREATER_THAN},
                                                             {">=", GREATER_THAN_EQUAL},
                                                             {"gte", GREATER_THAN_EQUAL},
                                                             {"&gt;=", GREATER_THAN_EQUAL},
                                                             {"&", CONTAINS},
                                                             {"~", NOT_CONTAINS}};
    return table;
}

const std::unordered_map<Compare::Type, Compare::Names>& Compare::TypeNames()
{
    // Holds one entry for each declared Type. Every op text here is also a key of OperatorAliases,
    // so an operator can be printed and then parsed back to the same kind.
    static const std::unordered_map<Type, Names> table{
        {EQUAL, {"Compare::EQUAL", "==", "eq"}},
        {NOT_EQUAL, {"Compare::NOT_EQUAL", "!=", "ne"}},
        {LESS_THAN, {"Compare::LESS_THAN", "<", "lt"}},
        {LESS_THAN_EQUAL, {"Compare::LESS_THAN_EQUAL", "<=", "lte"}},
        {GREATER_THAN, {"Compare::GREATER_THAN", ">", "gt"}},
        {GREATER_THAN_EQUAL, {"Compare::GREATER_THAN_EQUAL", ">=", "gte"}},
        {CONTAINS, {"Compare::CONTAINS", "&", "and"}},
        {NOT_CONTAINS, {"Compare::NOT_CONTAINS", "~", "not"}}};
    return table;
}

// Compares only HoleNumber with <, which is a strict weak ordering. Records that share a hole
// number are equivalent, so their relative order is left to the container that uses this.
bool Compare::Zmw::operator()(const BamRecord& lhs, const BamRecord& rhs) const
{
    return lhs.HoleNumber() < rhs.HoleNumber();
}

const std::unordered_map<std::string, std::int32_t>& VkiFilterPropertyCodes()
{
    // Several names share one code, so "ts", "tstart" and "pos" all give the same property. Keys
    // are lower case, and unordered_map lookup is exact, so other letter cases find nothing.
    static const std::unordered_map<std::string, std::int32_t> table{
        {"ae", 0},        {"aend", 0},    {"alignedlength", 1}, {"as", 2},       {"astart", 2},
        {"readstart", 2}, {"bc", 4},      {"barcode", 4},       {"bcf", 5},      {"bq", 6},
        {"bcq", 6},       {"bcr", 7},     {"accuracy", 9},      {"identity", 9}, {"cx", 10},
        {"mapqv", 11},    {"movie", 12},  {"n_subreads", 17},   {"qid", 18},     {"qe", 19},
        {"qend", 19},     {"length", 20}, {"querylength", 20},  {"qname", 21},   {"qname_file", 22},
        {"qs", 23},       {"qstart", 23}, {"rq", 24},           {"te", 26},      {"tend", 26},
        {"rname", 28},    {"ts", 29},     {"tstart", 29},       {"pos", 29},     {"zm", 30},
        {"zmw", 30}};
    return table;
}

const std::unordered_map<std::string, std::uint8_t>& LocalContextFlagValues()
{
    // Every value except NO_LOCAL_CONTEXT is a distinct single bit, so flags combine with |. For
    // example, ADAPTER_BEFORE | BARCODE_AFTER is 1 | 8 = 9, and 0 means no flag is set.
    static const std::unordered_map<std::string, std::uint8_t> table{
        {"NO_LOCAL_CONTEXT", 0}, {"ADAPTER_BEFORE", 1},      {"ADAPTER_AFTER", 2},
        {"BARCODE_BEFORE", 4},   {"BARCODE_AFTER", 8},       {"FORWARD_PASS", 16},
        {"REVERSE_PASS", 32},    {"ADAPTER_BEFORE_BAD", 64}, {"ADAPTER_AFTER_BAD", 128}};
    return table;
}

// The returned references are discarded; the calls exist only to construct the statics.
void InitCompareTables()
{
    Compare::OperatorAliases();
    Compare::TypeNames();
}

void InitVkiFilterPropertyTables()
{
    VkiFilterPropertyCodes();
    LocalContextFlagValues();
}

}  // namespace Veskor::BAM
