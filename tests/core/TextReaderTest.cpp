/*
 * Checks a text reader that takes words, integers and floats from a buffer of given size, and a
 * seedable random number generator. The reader tests walk through one buffer, so each expectation
 * depends on how far the reads before it moved. The random tests seed first, since the state
 * carries over from call to call.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/core/Random.h"
#include "game/core/TextReader.h"

namespace {

TEST(TextReader, ReadsWordsNumbersAndFloatsAsTheFormattedReadsDo)
{
    const char text[] = "  zbran\tpistol\r\n-12 +7 3.5 -0.25e2 .5 x";
    // The size leaves out the closing zero, so the reader gets the text alone.
    TextReader in(text, sizeof text - 1);
    char w[TextReader::TokenBytes];
    int32_t n = 0;
    float f = 0;
    ASSERT_TRUE(in.Word(w));
    EXPECT_STREQ(w, "zbran");
    ASSERT_TRUE(in.Word(w));
    EXPECT_STREQ(w, "pistol");
    ASSERT_TRUE(in.Number(&n));
    EXPECT_EQ(n, -12);
    ASSERT_TRUE(in.Number(&n));
    EXPECT_EQ(n, 7);
    ASSERT_TRUE(in.Float(&f));
    EXPECT_FLOAT_EQ(f, 3.5f);
    ASSERT_TRUE(in.Float(&f));
    EXPECT_FLOAT_EQ(f, -25.0f);
    ASSERT_TRUE(in.Float(&f));
    EXPECT_FLOAT_EQ(f, 0.5f);
    EXPECT_FALSE(in.Number(&n));                     // "x" is no number and stays to be read
    EXPECT_FALSE(in.Float(&f));
    ASSERT_TRUE(in.Word(w));
    EXPECT_STREQ(w, "x");
    EXPECT_TRUE(in.AtEnd());
    EXPECT_FALSE(in.Word(w));
    EXPECT_STREQ(w, "");
}

TEST(TextReader, NeverReadsPastTheEntryAndCutsLongWords)
{
    char text[200];
    std::memset(text, 'a', sizeof text);
    TextReader in(text, 100);                        // no terminator: the size alone bounds it
    char w[TextReader::TokenBytes];
    ASSERT_TRUE(in.Word(w));
    EXPECT_EQ(std::strlen(w), size_t(TextReader::TokenBytes - 1));
    // The part of a long word that does not fit is consumed with it, so 100 letters give one word
    // and no second.
    EXPECT_FALSE(in.Word(w));

    const char digits[] = "99999999999 -99999999999 1e99999";
    TextReader big(digits, sizeof digits - 1);
    int32_t n = 0;
    float f = 0;
    // Numbers out of range still count as read and are clamped, 1e99999 to the largest finite
    // float instead of infinity.
    ASSERT_TRUE(big.Number(&n));
    EXPECT_EQ(n, INT32_MAX);
    ASSERT_TRUE(big.Number(&n));
    EXPECT_EQ(n, INT32_MIN);
    ASSERT_TRUE(big.Float(&f));
    EXPECT_FLOAT_EQ(f, 3.4028234e38f);

    TextReader none(nullptr, 10);
    EXPECT_FALSE(none.Word(w));
    EXPECT_TRUE(none.AtEnd());
}

TEST(Random, IsTheClassicSequenceAndSeedable)
{
    SeedRandom(1);
    const int first[] = {41, 18467, 6334, 26500, 19169};
    for (int expected : first) EXPECT_EQ(Random(), expected);
    SeedRandom(1);
    EXPECT_EQ(Random(), 41);
}

TEST(Random, BelowNIsTheScaledDrawCappedAtNMinusOne)
{
    SeedRandom(7);
    for (int i = 0; i < 20000; ++i) {
        const int r = RandomBelow(5);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 4);
    }
    EXPECT_EQ(RandomBelow(0), 0);
    EXPECT_EQ(RandomBelow(-3), 0);
    SeedRandom(1);
    EXPECT_EQ(RandomBelow(32767), 41);               // trunc(41 * 32767 / 32767)
}

}  // namespace
