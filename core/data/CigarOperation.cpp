/*
 * Builds and reads packed CIGAR operations, rejecting M on construction but not when wrapping raw
 * values.
 */
#include "core/data/CigarOperation.h"

#include <stdexcept>

#include "core/utility/CoreErrors.h"
#include "core/utility/ErrorText.h"

namespace Veskor::Data {

// Only the low 4 bits of the type are kept. Type 7 with length 5 gives 5 << 4 | 7 = 87, while type
// 16 masks to 0 and is rejected.
CigarOperation::CigarOperation(int type, uint32_t length) : raw_{(length << 4) | (static_cast<uint32_t>(type) & 0xFu)}
{
    if ((raw_ & 0xFu) == 0) {
        throw std::runtime_error{Utility::ErrorText{CoreErrors::CigarOperation,
                                                    "'M' is not allowed in Veskor BAM files. Use 'X/=' instead."}};
    }
}

CigarOperation::CigarOperation(CigarOperationType type, uint32_t length)
    : CigarOperation{static_cast<int>(type), length}
{}

CigarOperation CigarOperation::FromRaw(uint32_t raw) noexcept
{
    CigarOperation op;
    op.raw_ = raw;
    return op;
}

char CigarOperation::Char() const noexcept
{
    constexpr char Chars[] = "MIDNSHP=X";
    const uint32_t code = raw_ & 0xFu;
    // Codes 9 to 15 fit in 4 bits but have no character.
    return code < 9 ? Chars[code] : '?';
}

}  // namespace Veskor::Data
