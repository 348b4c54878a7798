#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace Veskor::BAM {

class BamRecord;

struct Compare
{
    // Comparison kinds of the filters; the values are stored, so they never change.
    enum Type : std::int32_t
    {
        EQUAL = 0,
        NOT_EQUAL = 1,
        LESS_THAN = 2,
        LESS_THAN_EQUAL = 3,
        GREATER_THAN = 4,
        GREATER_THAN_EQUAL = 5,
        CONTAINS = 6,
        NOT_CONTAINS = 7
    };

    struct Names
    {
        std::string displayName;  // "Compare::EQUAL"
        std::string op;           // "=="
        std::string alphaName;    // "eq"
    };

    // Operator text or alias ("==", "in", "&lt;", ...) to its kind. "and" and "not" are
    // alpha names only, not aliases.
    static const std::unordered_map<std::string, Type>& OperatorAliases();
    // Every kind with its display name, operator and alpha name.
    static const std::unordered_map<Type, Names>& TypeNames();

    // Merge order of records by hole number (signed); equal hole numbers are equivalent.
    struct Zmw
    {
        bool operator()(const BamRecord& lhs, const BamRecord& rhs) const;
    };
};

// Property names of index filters ("zm", "qstart", ...) to their codes.
const std::unordered_map<std::string, std::int32_t>& VkiFilterPropertyCodes();
// Local-context flag names ("ADAPTER_BEFORE", ...) to their flag bits.
const std::unordered_map<std::string, std::uint8_t>& LocalContextFlagValues();

// Build the tables above; run by the start-up routine so no lookup builds them later.
void InitCompareTables();
void InitVkiFilterPropertyTables();

}  // namespace Veskor::BAM
