/*
 * Checks how a CIGAR operation is packed. The constructor takes a code and a length, puts the
 * length above four code bits and refuses M. FromRaw wraps an already packed value with no check,
 * so even M or an unknown code comes through.
 */
#include "core/data/CigarOperation.h"

#include <stdexcept>

#include <gtest/gtest.h>

using Veskor::Data::CigarOperation;
using Veskor::Data::CigarOperationType;

TEST(CigarOperation, PacksLengthAndCode)
{
    const CigarOperation softClip{4, 10};
    // 10·16 + 4 = 164: the length sits above the low four bits, which hold the code.
    EXPECT_EQ(softClip.Raw(), 164u);
    EXPECT_EQ(softClip.Type(), CigarOperationType::SOFT_CLIP);
    EXPECT_EQ(softClip.Length(), 10u);
    EXPECT_EQ(softClip.Char(), 'S');

    const CigarOperation match{CigarOperationType::SEQUENCE_MATCH, 1};
    // 1·16 + 7 = 23, so SEQUENCE_MATCH is code 7 and prints as '='.
    EXPECT_EQ(match.Raw(), 23u);
    EXPECT_EQ(match.Char(), '=');

    // 2^28−1 comes back whole after the four-bit shift.
    EXPECT_EQ(CigarOperation(CigarOperationType::SEQUENCE_MISMATCH, 268435455).Length(), 268435455u);
}

TEST(CigarOperation, RefusesM)
{
    try {
        CigarOperation op{0, 5};
        FAIL() << "M accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "[vkcore] CIGAR operation ERROR: 'M' is not allowed in Veskor BAM files. Use "
                     "'X/=' instead.");
    }
    EXPECT_THROW(CigarOperation(CigarOperationType::ALIGNMENT_MATCH, 1), std::runtime_error);
    // A code whose low four bits are 0 is M as far as BAM is concerned.
    EXPECT_THROW(CigarOperation(16, 1), std::runtime_error);
}

TEST(CigarOperation, WrapsRawValuesFromRecordsUnchecked)
{
    const auto op = CigarOperation::FromRaw((7u << 4) | 0u);
    EXPECT_EQ(op.Type(), CigarOperationType::ALIGNMENT_MATCH);
    EXPECT_EQ(op.Length(), 7u);
    EXPECT_EQ(op.Char(), 'M');
    EXPECT_EQ(CigarOperation::FromRaw(164), CigarOperation(4, 10));
    // Code 15 has no letter; it prints as '?' instead of throwing.
    EXPECT_EQ(CigarOperation::FromRaw(15).Char(), '?');
}
