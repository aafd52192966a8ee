/*
 * Checks that ByteChunk appends values low byte first, and that a read returns the position just
 * after it, or -1 when refused.
 */
#include "framework/byte_chunk.h"

#include <climits>
#include <cstring>

#include <gtest/gtest.h>

namespace morvelt::fw {
namespace {

TEST(ByteChunk, WritesLittleEndianAndReadsItBack) {
    ByteChunk c;
    c.PutInt32LE(0x564C5331);
    c.PutDoubleLE(-2.5);
    c.PutInt32LE(-2);
    ASSERT_EQ(c.Size(), 16);
    const std::uint8_t magic[] = {0x31, 0x53, 0x4C, 0x56};
    EXPECT_EQ(std::memcmp(c.Data(), magic, 4), 0);
    // -2.5 is -1.25 x 2, which as an IEEE double is 0xC004000000000000.
    const std::uint8_t minusTwoPointFive[] = {0, 0, 0, 0, 0, 0, 0x04, 0xC0};
    EXPECT_EQ(std::memcmp(c.Data() + 4, minusTwoPointFive, 8), 0);

    std::int32_t i = 0;
    double d = 0.0;
    EXPECT_EQ(c.GetInt32(i, 0), 4);
    EXPECT_EQ(i, 0x564C5331);
    EXPECT_EQ(c.GetDouble(d, 4), 12);
    EXPECT_EQ(d, -2.5);
    EXPECT_EQ(c.GetInt32(i, 12), 16);
    EXPECT_EQ(i, -2);
}

TEST(ByteChunk, ReadsThatDoNotLieWhollyInsideFailAndLeaveTheValue) {
    ByteChunk c;
    c.PutInt32LE(1);
    c.PutInt32LE(2);
    std::int32_t i = 99;
    double d = 99.0;
    // Eight bytes are stored, so a read at 5 would need a ninth; at INT_MAX - 2, adding the 4
    // bytes would overflow an int.
    for (int pos : {5, 8, -1, -4, INT_MAX, INT_MAX - 2, INT_MIN}) {
        EXPECT_EQ(c.GetInt32(i, pos), -1) << pos;
        EXPECT_EQ(i, 99);
    }
    EXPECT_EQ(c.GetDouble(d, 1), -1);
    EXPECT_EQ(c.GetDouble(d, 0), 8);
    char raw[4];
    // A negative position fails even when zero bytes are asked for.
    EXPECT_EQ(c.GetBytes(raw, -1, 0), -1);
    EXPECT_EQ(c.GetBytes(raw, 4, 4), 8);
}

}  // namespace
}  // namespace morvelt::fw
