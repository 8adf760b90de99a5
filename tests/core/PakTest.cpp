/*
 * Checks finding and reading entries in archives that BuildPak assembles in memory and Open writes
 * to test.pak. PakFind gives the size of an entry, or 0 when there is nothing to read, and leaves
 * the stream at the first byte of its data, so ReadAfterFind makes sense just after a successful
 * find. The expected offsets follow from the layout: 4 bytes of count, 34 per directory entry (4
 * of size, 30 of name), then the data without gaps.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "game/core/Pak.h"
#include "tests/core/PakBuilder.h"
#include "tests/core/TestDir.h"

namespace {

class PakTest : public ::testing::Test {
protected:
    // Overwrites the stored handle without closing it, so a test that opens a second archive calls
    // PakClose first. After such a close another Open must follow, or TearDown would close the
    // same handle twice.
    FILE* Open(const std::string& bytes)
    {
        WriteWholeFile("test.pak", bytes);
        pak = std::fopen("test.pak", "rb");
        return pak;
    }
    // The handle is still null in a test that does not call Open, which PakClose has to accept.
    void TearDown() override { PakClose(pak); }

    // The bytes the stream yields after a find, up to n.
    std::string ReadAfterFind(size_t n)
    {
        std::string s(n, '\0');
        size_t got = std::fread(s.data(), 1, n, pak);
        // Cut to what was really read, so data that ends early shows up as a shorter string and
        // not as trailing zero bytes.
        s.resize(got);
        return s;
    }

    TestDir dir;
    FILE*   pak = nullptr;
};

TEST_F(PakTest, AnEmptyArchiveHasNoEntries)
{
    Open(BuildPak({}));
    EXPECT_EQ(PakFind(pak, "jump.wav"), 0u);
    EXPECT_EQ(PakFind(pak, ""), 0u);
}

TEST_F(PakTest, NamesMatchWhateverTheirCase)
{
    Open(BuildPak({{"jump.wav", "JJJ"}, {"Particles.TXT", "PP"}}));
    struct { const char* wanted; uint32_t size; const char* data; } cases[] = {
        {"JUMP.WAV", 3, "JJJ"}, {"Jump.Wav", 3, "JJJ"}, {"particles.txt", 2, "PP"}, {"PARTICLES.txt", 2, "PP"},
    };
    // From the second case on, the stream stands in the data where the last read ended, so PakFind
    // has to go back to the start by itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        ASSERT_EQ(PakFind(pak, c.wanted), c.size);
        EXPECT_EQ(ReadAfterFind(c.size), c.data);
    }
}

TEST_F(PakTest, OnlyAsciiLettersFoldAndWholeNamesMatch)
{
    Open(BuildPak({{"a_b.txt", "x"}, {"level1.txt", "y"}}));
    EXPECT_EQ(PakFind(pak, "A_B.TXT"), 1u);
    EXPECT_EQ(PakFind(pak, "a b.txt"), 0u);          // '_' and ' ' differ by the case bit, not letters
    EXPECT_EQ(PakFind(pak, "level1.tx"), 0u);
    EXPECT_EQ(PakFind(pak, "level1.txt2"), 0u);
    EXPECT_EQ(PakFind(pak, "level"), 0u);
}

// The sizes 5 and 7 tell the two apart, and A.TXT equals a.txt once case is ignored.
TEST_F(PakTest, TheFirstOfEqualNamesWins)
{
    Open(BuildPak({{"a.txt", "first"}, {"b.txt", "-"}, {"A.TXT", "second!"}}));
    ASSERT_EQ(PakFind(pak, "a.txt"), 5u);
    EXPECT_EQ(ReadAfterFind(5), "first");
}

TEST_F(PakTest, TheLastEntryStartsAfterAllOthers)
{
    Open(BuildPak({{"one", "1"}, {"two", "22"}, {"three", "333"}, {"last", "LAST"}}));
    ASSERT_EQ(PakFind(pak, "last"), 4u);
    // The directory ends at 4 + 136 = 140 and the three earlier entries take 6 bytes, so the data
    // starts at 146.
    EXPECT_EQ(std::ftell(pak), 4 + 34 * 4 + 1 + 2 + 3);
    EXPECT_EQ(ReadAfterFind(4), "LAST");
}

// A size of 0 is also the answer for a name that is not there, so a caller cannot tell the two
// apart. The next entry starts at the same offset as the empty one.
TEST_F(PakTest, AnEmptyEntryReadsAsMissing)
{
    Open(BuildPak({{"empty.txt", ""}, {"full.txt", "abc"}}));
    EXPECT_EQ(PakFind(pak, "empty.txt"), 0u);
    ASSERT_EQ(PakFind(pak, "full.txt"), 3u);
    EXPECT_EQ(ReadAfterFind(3), "abc");
}

// The longest name that leaves room for a closing zero in the 30-byte field.
TEST_F(PakTest, ANameOfTwentyNineCharactersIsFound)
{
    std::string name29 = "abcdefghijklmnopqrstuvwxy.txt";
    ASSERT_EQ(name29.size(), 29u);
    Open(BuildPak({{name29, "ok"}}));
    EXPECT_EQ(PakFind(pak, name29.c_str()), 2u);
    EXPECT_EQ(PakFind(pak, (name29 + "x").c_str()), 0u);
}

// The search has read both directory entries by then, which puts the stream at 72, the first byte
// of data.
TEST_F(PakTest, AMissingNameLeavesTheStreamAfterTheDirectory)
{
    Open(BuildPak({{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(PakFind(pak, "c"), 0u);
    EXPECT_EQ(std::ftell(pak), 4 + 34 * 2);
}

// A count of 1000 would need 34000 bytes of directory in a file of 41. The name does sit in the
// first slot, yet the whole archive is refused.
TEST_F(PakTest, ADirectoryLargerThanTheFileCountsAsMissing)
{
    std::string bytes = BuildPak({{"a.txt", "abc"}}, 1000);
    Open(bytes);
    EXPECT_EQ(PakFind(pak, "a.txt"), 0u);
    std::string huge = BuildPak({{"a.txt", "abc"}}, 0xFFFFFFFF);
    PakClose(pak);
    Open(huge);
    EXPECT_EQ(PakFind(pak, "a.txt"), 0u);
}

TEST_F(PakTest, AnEntryRunningPastTheEndCountsAsMissing)
{
    Open(BuildPak({{"a.txt", "abc"}, {"b.txt", "def", 4}}));
    EXPECT_EQ(PakFind(pak, "b.txt"), 0u);
    EXPECT_EQ(PakFind(pak, "a.txt"), 3u);            // the others are still found
    PakClose(pak);
    // An earlier size so large that every later entry lies past the end.
    Open(BuildPak({{"a.txt", "abc", 0xFFFFFFF0}, {"b.txt", "def"}}));
    // The data of b.txt would start at 72 + 0xFFFFFFF0. Summed in 32 bits that wraps to 56, inside
    // this 78-byte file, and b.txt would wrongly be found.
    EXPECT_EQ(PakFind(pak, "a.txt"), 0u);
    EXPECT_EQ(PakFind(pak, "b.txt"), 0u);
}

TEST_F(PakTest, AFileShorterThanItsCountIsHarmless)
{
    // No bytes at all, half a count, and a count of one without its directory. The explicit
    // lengths are needed because the strings contain zero bytes.
    for (const std::string& bytes : {std::string(), std::string("\x01\x00", 2), std::string("\x01\x00\x00\x00", 4)}) {
        PakClose(pak);
        Open(bytes);
        EXPECT_EQ(PakFind(pak, "a"), 0u);
    }
}

TEST_F(PakTest, ReadEntryIsBoundedByTheBuffer)
{
    Open(BuildPak({{"small", "1234"}, {"past", "xyz", 10}}));
    char buffer[8] = {};
    uint32_t size = 0;
    ASSERT_TRUE(PakReadEntry(pak, "small", buffer, sizeof buffer, &size));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::string(buffer, 4), "1234");
    EXPECT_FALSE(PakReadEntry(pak, "small", buffer, 3, &size));   // larger than the buffer
    // The entry claims 10 bytes where the file has 3 left, which is also more than the buffer
    // holds.
    EXPECT_FALSE(PakReadEntry(pak, "past", buffer, sizeof buffer, &size));
    EXPECT_FALSE(PakReadEntry(pak, "none", buffer, sizeof buffer, &size));
}

TEST_F(PakTest, ArchivesOpenThroughTheResolverAndCloseWhenNull)
{
    std::filesystem::create_directory("data");
    WriteWholeFile("data/data.pak", BuildPak({{"zbrane.txt", "endoffile"}}));
    // The folder on disk is data, so both the backslash and the capital letter have to be resolved
    // for this to open.
    FILE* f = PakOpen("Data\\data.pak");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(PakFind(f, "zbrane.txt"), 9u);
    PakClose(f);
    EXPECT_EQ(PakOpen("data\\missing.pak"), nullptr);
    PakClose(nullptr);
}

} // namespace
