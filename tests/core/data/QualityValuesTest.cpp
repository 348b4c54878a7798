/*
 * Checks that quality values print as FASTQ text by adding 33 to each byte, and that parsing that
 * text gives the same values back.
 */
#include "core/data/QualityValues.h"

#include <gtest/gtest.h>

using Veskor::Data::QualityValues;

TEST(QualityValues, FastqAddsThirtyThree)
{
    EXPECT_EQ((QualityValues{0, 30, 93}.Fastq()), "!?~");
    EXPECT_EQ(QualityValues{}.Fastq(), "");
    // 8-bit arithmetic: 255 + 33 wraps to 32.
    EXPECT_EQ(QualityValues{255}.Fastq(), " ");
}

TEST(QualityValues, FastqRoundTrip)
{
    QualityValues all;
    for (int q = 0; q < 256; ++q) all.push_back(static_cast<uint8_t>(q));
    // Every byte value, wrapped ones included.
    EXPECT_EQ(QualityValues::FromFastq(all.Fastq()), all);
    EXPECT_EQ(QualityValues::FromFastq("!?~"), (QualityValues{0, 30, 93}));
}
