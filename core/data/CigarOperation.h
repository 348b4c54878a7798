#pragma once

#include <cstdint>

namespace Veskor::Data {

// BAM operation codes, numbered as in the BAM file format (and htslib's BAM_C* constants).
enum class CigarOperationType : uint8_t
{
    ALIGNMENT_MATCH = 0,   // M
    INSERTION = 1,         // I
    DELETION = 2,          // D
    REFERENCE_SKIP = 3,    // N
    SOFT_CLIP = 4,         // S
    HARD_CLIP = 5,         // H
    PADDING = 6,           // P
    SEQUENCE_MATCH = 7,    // =
    SEQUENCE_MISMATCH = 8  // X
};

// One CIGAR operation packed as length << 4 | code: the layout of one element of a BAM
// record's CIGAR array, so sequences of it are copied to and from records unchanged.
class CigarOperation
{
public:
    CigarOperation() = default;

    // Throws std::runtime_error when the code is M (0): this system writes = and X.
    CigarOperation(int type, uint32_t length);
    CigarOperation(CigarOperationType type, uint32_t length);

    // Wraps a packed value as read from a record; any code is accepted.
    static CigarOperation FromRaw(uint32_t raw) noexcept;

    uint32_t Raw() const noexcept { return raw_; }
    CigarOperationType Type() const noexcept { return static_cast<CigarOperationType>(raw_ & 0xFu); }
    uint32_t Length() const noexcept { return raw_ >> 4; }

    // The operation's SAM character ("MIDNSHP=X"), '?' for codes beyond X.
    char Char() const noexcept;

    friend bool operator==(CigarOperation lhs, CigarOperation rhs) noexcept = default;

private:
    uint32_t raw_ = 0;
};

static_assert(sizeof(CigarOperation) == sizeof(uint32_t));

}  // namespace Veskor::Data
