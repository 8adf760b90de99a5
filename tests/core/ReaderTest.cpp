/*
 * Covers the bounded reader over a byte buffer: values come out in order with the low byte first,
 * and a take or seek past the end fails and leaves the reader failed.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "game/core/Reader.h"

namespace {

TEST(Reader, TakesWholeValuesInOrder)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB, 0xCC};
    Reader r(bytes, sizeof bytes);
    uint32_t u = 0;
    uint16_t h = 0;
    ASSERT_TRUE(r.Read(&u));
    EXPECT_EQ(u, 0x04030201u);
    ASSERT_TRUE(r.Read(&h));
    EXPECT_EQ(h, 0xBBAAu);
    EXPECT_EQ(r.Position(), 6u);
    EXPECT_EQ(r.Remaining(), 1u);
    EXPECT_FALSE(r.Failed());
}

TEST(Reader, ATakeThatDoesNotFitFailsWithoutCopyingAndStaysFailed)
{
    const uint8_t bytes[] = {1, 2, 3};
    Reader r(bytes, sizeof bytes);
    uint32_t u = 0x55555555;
    EXPECT_FALSE(r.Read(&u));
    // The pattern set beforehand proves that no part of the three available bytes was copied.
    EXPECT_EQ(u, 0x55555555u);
    EXPECT_TRUE(r.Failed());
    uint8_t b = 0;
    EXPECT_FALSE(r.Read(&b));                        // even a take that would fit
    EXPECT_EQ(r.Peek(1), nullptr);
}

TEST(Reader, SkipSeekAndPeekAreBounded)
{
    const uint8_t bytes[] = {9, 8, 7, 6};
    Reader r(bytes, sizeof bytes);
    EXPECT_TRUE(r.Skip(3));
    ASSERT_NE(r.Peek(1), nullptr);
    EXPECT_EQ(*r.Peek(1), 6);
    // Too long a peek gives null but does not fail the reader, as the Seek after it still
    // succeeds.
    EXPECT_EQ(r.Peek(2), nullptr);
    EXPECT_TRUE(r.Seek(4));                          // the end itself is a position
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_TRUE(r.Skip(0));
    EXPECT_FALSE(r.Seek(5));
    EXPECT_TRUE(r.Failed());

    // A new reader is needed because the failed Seek has left r unusable.
    Reader huge(bytes, sizeof bytes);
    EXPECT_FALSE(huge.Skip(SIZE_MAX));               // no wrap-around past the end
    // A null pointer overrides the stated size, so 100 becomes 0.
    Reader none(nullptr, 100);                       // no data is no bytes
    EXPECT_EQ(none.Size(), 0u);
    uint8_t b = 0;
    EXPECT_FALSE(none.Read(&b));
}

} // namespace
