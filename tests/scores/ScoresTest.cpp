// The score table: MD5, the file with its check, loading, saving, the update after a level.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/scores/Scores.h"
#include "game/shell/Game.h"
#include "tests/core/LogRows.h"
#include "tests/core/TestDir.h"
#include "tests/scores/ScoreFiles.h"
#include "tests/shell/TestPlatform.h"

namespace fs = std::filesystem;

namespace {

// Checks the score table from its MD5 digest up to the Game constructor. The fixture tests share
// one pattern: put a hand-made data/scores.dat in the test's folder, load it over a table full of
// junk, then compare the table, the file and the log rows. The file's check is a digest of a text
// built from the score sums and the name, so Hex serves both the plain digest tests and the
// expected check fields. gSettings and the log are global, so the fixture sets them up before each
// test and puts them back afterwards.
std::string Hex(const char* text)
{
    // MakeCheck has to leave a NUL after the digits, since the returned string is built by reading
    // up to it.
    char hex[CheckHexBytes];
    MakeCheck(text, hex);
    return hex;
}

// The empty text digests padding alone. The 62- and 80-character texts need a second 64-byte
// block, so carrying the state from block to block is covered as well.
TEST(Md5, Rfc1321Suite)
{
    struct Case { const char* text; const char* digest; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(c.text), c.digest) << '"' << c.text << '"';
}

// Padding adds one 0x80 byte and an 8-byte length: 55 + 9 = 64 just fills a block, while 56 + 9 =
// 65 spills into another. 119 and 120 meet the same edge one block later.
TEST(Md5, LengthsAroundThePaddingEdges)
{
    // Bytes (i * 7 + 3) mod 256: the tail needs one block below 56 bytes, two from 56 on.
    struct Case { size_t size; const char* digest; };
    const Case cases[] = {
        {55, "52c0e574e1198de5fe3f8f11440dcb1b"},  {56, "46c9907fc908ee68b1e7b8e71286a518"},
        {57, "1c805dd236c35cab25fcb1bc73802c51"},  {63, "a62f6d59e837867693f042f5b8f5a236"},
        {64, "7160b8fb5e9e4023d549c3971fbaeead"},  {65, "70bd662e7aefbda85a0f7244167b7897"},
        {119, "e84905d4214f4d1ca56c2cdcc152b143"}, {120, "e3eb5a6c8669ea01a8c185b8abc8a5dc"},
        {128, "10b2da1a82f16d99a81a7203fe9f02cb"},
    };
    for (const Case& c : cases) {
        // Sized for the largest case, so a longer one needs a larger buffer.
        uint8_t data[128];
        for (size_t i = 0; i < c.size; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
        uint8_t digest[16];
        Md5(data, c.size, digest);
        char hex[33];
        // Each call writes two digits and a NUL that the next call overwrites; the last one lands
        // in hex[32], which is why the buffer has 33 bytes.
        for (int i = 0; i < 16; ++i) std::snprintf(hex + i * 2, 3, "%02x", digest[i]);
        EXPECT_STREQ(hex, c.digest) << c.size;
    }
}

// Each test in a fresh folder with a data folder and a log at Low.
class ScoresTest : public ::testing::Test {
protected:
    // The defaults replace the whole of gSettings, so the log level has to be set after them and
    // before LogStart.
    void SetUp() override
    {
        fs::create_directories("data");
        gSettings = SettingsDefaults();
        gSettings.logging = 1;
        LogStart();
    }
    // The log is started again at level 0 before the defaults return, so the next test inherits
    // neither the level nor the open log of this one. The dir member still exists at this point.
    void TearDown() override
    {
        gSettings.logging = 0;
        LogStart();
        gSettings = SettingsDefaults();
    }
    // Best levels count from 1, so a reset table has 1 there, not 0. The name is compared up to
    // its NUL only.
    static void ExpectReset(const ScoreTable& t)
    {
        for (uint16_t s : t.best) EXPECT_EQ(s, 0);
        for (uint8_t l : t.bestLevel) EXPECT_EQ(l, 1);
        EXPECT_STREQ(t.name, "");
    }
    // Scores become 0x7777 = 30583, levels 119, and the name has no NUL, so a field that a load
    // leaves unwritten shows up in ExpectReset.
    static ScoreTable Garbage()
    {
        ScoreTable t;
        std::memset(&t, 0x77, sizeof t);
        return t;
    }
    TestDir dir;
};

// Compares raw bytes, because a round trip would not notice the encoder and decoder sharing a
// mistake. Score i sits at byte 2 * i, low byte first: Hardcore level 1 is index 20, so 800 =
// 0x0320 is stored as 0x20, 0x03 at bytes 40 and 41.
TEST_F(ScoresTest, FileLayoutWithItsCheck)
{
    uint8_t bytes[ScoresFileSize];
    EncodeScores(SampleTable(), bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes), SampleFile());
    // The check field: 32 lower-case hex digits, a NUL and seven zero bytes.
    for (int i = 83; i < 115; ++i) EXPECT_TRUE(std::isxdigit(bytes[i]) && !std::isupper(bytes[i])) << i;
    for (int i = 115; i < 123; ++i) EXPECT_EQ(bytes[i], 0) << i;
    char check[CheckHexBytes];
    TableCheck(SampleTable(), check);
    EXPECT_EQ(std::string(check), Hex("k1200x800Hrac0"));
}

TEST_F(ScoresTest, SaveAndLoadRoundTrip)
{
    EXPECT_TRUE(SaveScores(SampleTable()));
    EXPECT_EQ(ReadWholeFile("data/scores.dat"), SampleFile());
    EXPECT_EQ(std::distance(fs::directory_iterator("data"), fs::directory_iterator()), 1);  // no temporary left

    ScoreTable t = Garbage();
    LoadScores(&t);
    const ScoreTable s = SampleTable();
    // memcmp also covers the bytes after the name's NUL, which a string comparison would skip.
    EXPECT_EQ(std::memcmp(&t, &s, sizeof t), 0);
    EXPECT_TRUE(LogRows().empty());
}

// 700 is 0x02BC, so raising its low byte at offset 2 makes the Easy sum 1201 while the stored
// digest still belongs to 1200.
TEST_F(ScoresTest, HandEditedScoreIsReportedAndReset)
{
    std::string file = SampleFile();
    file[2] = '\xBD';                                // 700 became 701
    WriteWholeFile("data/scores.dat", file);
    ScoreTable t = Garbage();
    LoadScores(&t);
    EXPECT_EQ(LogRows(), std::vector<std::string>{"Warning: Nesouhlasi kontrola score!"});
    ExpectReset(t);
    EXPECT_EQ(ReadWholeFile("data/scores.dat"), file);   // untouched until the next save

    EXPECT_TRUE(SaveScores(t));
    uint8_t reset[ScoresFileSize];
    EncodeScores(t, reset);
    EXPECT_EQ(ReadWholeFile("data/scores.dat"), std::string(reinterpret_cast<char*>(reset), sizeof reset));
    // Byte 115 is zero, so reading from 83 as a string yields just the 32 digits. With zero sums
    // and no name the digested text shrinks to "k0x00".
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reset) + 83), Hex("k0x00"));
}

TEST_F(ScoresTest, EditedNameOrCheckIsAlsoCaught)
{
    struct Edit { int offset; char value; };
    // First and last letter of the name, first and last digit of the check, then the NUL behind
    // it. The last edit makes the check 33 characters long, so comparing 32 digits alone would let
    // it through.
    const Edit edits[] = {{63, 'h'}, {66, 'C'}, {83, 'e'}, {114, '0'}, {115, 'a'}};
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.offset);
        std::string file = SampleFile();
        file[e.offset] = e.value;
        WriteWholeFile("data/scores.dat", file);
        ScoreTable t = Garbage();
        // The log grows through the loop, so each round counts the rows it adds.
        const size_t before = LogRows().size();
        LoadScores(&t);
        ExpectReset(t);
        EXPECT_EQ(LogRows().size(), before + 1);
    }
}

TEST_F(ScoresTest, MissingFileResetsSilently)
{
    ScoreTable t = Garbage();
    LoadScores(&t);
    ExpectReset(t);
    EXPECT_TRUE(LogRows().empty());
    EXPECT_FALSE(FileThere("data/scores.dat"));
}

TEST_F(ScoresTest, ShortFileFailsItsCheckAndLongerFileIsRead)
{
    // An empty file still exists, so it is reported, unlike a missing one. At 122 bytes the digest
    // is complete and only the last zero byte is gone, yet the file is refused.
    for (size_t size : {size_t(0), size_t(60), size_t(114), size_t(122)}) {
        SCOPED_TRACE(size);
        WriteWholeFile("data/scores.dat", SampleFile().substr(0, size));
        ScoreTable t = Garbage();
        const size_t before = LogRows().size();
        LoadScores(&t);
        ExpectReset(t);
        EXPECT_EQ(LogRows().size(), before + 1);
    }
    WriteWholeFile("data/scores.dat", SampleFile() + "trailing bytes");
    ScoreTable t;
    LoadScores(&t);
    EXPECT_EQ(t.best[1], 700);
}

TEST_F(ScoresTest, FileFoundInAnyCase)
{
    // fs::remove deletes a folder only when it is empty, as it is here; DATA is then the one
    // folder left to find.
    fs::remove("data");
    fs::create_directories("DATA");
    WriteWholeFile("DATA/Scores.DAT", SampleFile());
    ScoreTable t;
    LoadScores(&t);
    EXPECT_EQ(t.best[20], 800);
}

TEST_F(ScoresTest, BestLevelsOutsideTheTableAreClamped)
{
    // The check covers the scores and the name only, so these pass it.
    std::string file = SampleFile();
    file[60] = 0;
    // 0xC8 is 200, far above the limit of 11, one past the ten levels of a difficulty. The scores
    // survive, since only the levels are corrected.
    file[61] = '\xC8';
    WriteWholeFile("data/scores.dat", file);
    ScoreTable t;
    LoadScores(&t);
    EXPECT_EQ(t.bestLevel[0], 1);
    EXPECT_EQ(t.bestLevel[1], MaxBestLevel);
    EXPECT_EQ(t.bestLevel[2], 2);
    EXPECT_EQ(t.best[0], 500);
    EXPECT_EQ(LogRows(), std::vector<std::string>{
                             "Warning: Neplatna nejvyssi uroven v data\\scores.dat, opravena na 1/11/2."});
}

// The last of the twenty bytes is treated as the NUL, so 19 letters go into the digest. Writing
// and reading cut at the same place, which is why the read gives Ok.
TEST_F(ScoresTest, NameWithoutItsNulEndsInsideTheField)
{
    ScoreTable t = SampleTable();
    std::memset(t.name, 'n', sizeof t.name);         // twenty letters, no NUL
    uint8_t bytes[ScoresFileSize];
    EncodeScores(t, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes) + 83), Hex("k1200x800nnnnnnnnnnnnnnnnnnn0"));
    ScoreTable back;
    ASSERT_EQ(ReadScoresBytes(bytes, sizeof bytes, &back), ScoresRead::Ok);
    EXPECT_EQ(std::string(back.name), std::string(19, 'n'));
}

TEST_F(ScoresTest, BytesAfterTheNameAreKept)
{
    ScoreTable t = SampleTable();
    t.name[10] = 'Z';                                // left over from a longer name
    ASSERT_TRUE(SaveScores(t));
    ScoreTable back;
    LoadScores(&back);
    EXPECT_EQ(back.name[10], 'Z');
    EXPECT_STREQ(back.name, "Hrac");
}

TEST_F(ScoresTest, UpdateAfterALevel)
{
    ScoreTable t;
    ResetScores(&t);
    EXPECT_TRUE(LevelAllowed(t, 1, 1));              // best level 1: only level 1
    EXPECT_FALSE(LevelAllowed(t, 1, 2));
    EXPECT_FALSE(LevelAllowed(t, 1, 0));

    // Difficulty 1, level 1 is index 1 * 10 + 1 - 1 = 10. Finishing the best open level opens the
    // next one.
    UpdateScoresAfterLevel(&t, 1, 1, 900, false);
    EXPECT_EQ(t.best[10], 900);
    EXPECT_EQ(t.bestLevel[1], 2);
    EXPECT_TRUE(LevelAllowed(t, 1, 2));
    EXPECT_FALSE(LevelAllowed(t, 1, 3));
    EXPECT_FALSE(LevelAllowed(t, 0, 2));             // other difficulties are their own

    UpdateScoresAfterLevel(&t, 1, 1, 400, false);    // lower: kept; an old level unlocks nothing
    EXPECT_EQ(t.best[10], 900);
    EXPECT_EQ(t.bestLevel[1], 2);

    UpdateScoresAfterLevel(&t, 1, 2, 5000, true);    // a cheat keeps the score out, not the level
    EXPECT_EQ(t.best[11], 0);
    EXPECT_EQ(t.bestLevel[1], 3);

    ScoreTable saved;
    LoadScores(&saved);                              // each update is saved
    EXPECT_EQ(std::memcmp(&saved, &t, sizeof t), 0);
    EXPECT_TRUE(LogRows().empty());
}

TEST_F(ScoresTest, ScoreAbove65535IsStoredModulo65536)
{
    ScoreTable t;
    ResetScores(&t);
    UpdateScoresAfterLevel(&t, 2, 3, 70000, false);
    EXPECT_EQ(t.best[22], 70000 - 65536);
    const std::string file = ReadWholeFile("data/scores.dat");
    ASSERT_EQ(file.size(), ScoresFileSize);
    // Difficulty 2, level 3 is index 22, hence bytes 44 and 45: 4464 = 0x1170, stored as 0x70,
    // 0x11. The casts keep a signed char from extending its sign into the result.
    EXPECT_EQ(static_cast<uint8_t>(file[44]) | static_cast<uint8_t>(file[45]) << 8, 4464);
}

TEST_F(ScoresTest, UnwritableFolderSkipsTheSave)
{
    fs::remove("data");                              // no folder to write into
    EXPECT_FALSE(SaveScores(SampleTable()));
    EXPECT_FALSE(FileThere("data"));
    EXPECT_EQ(LogRows(), std::vector<std::string>{"Warning: Soubor data\\scores.dat nelze zapsat, score se neulozi."});

    ScoreTable t;
    ResetScores(&t);
    UpdateScoresAfterLevel(&t, 0, 1, 100, false);    // the game goes on with the table in memory
    EXPECT_EQ(t.best[0], 100);
}

// No bytes at all count as a missing file, and the table is reset even so, leaving the caller with
// a usable one.
TEST_F(ScoresTest, ReadOfNothingIsMissing)
{
    ScoreTable t = Garbage();
    EXPECT_EQ(ReadScoresBytes(nullptr, 0, &t), ScoresRead::Missing);
    ExpectReset(t);
}

// The Game constructor reads the table right after the log head, before the settings summary.
TEST(ScoresInGame, ConstructorLoadsTheTable)
{
    TestPlatform p;
    WriteSetupDat(QuietSettings());
    // This test does not use the ScoresTest fixture, so it makes the data folder itself.
    fs::create_directories("data");
    std::string file = SampleFile();
    file[0] = '\xF5';
    WriteWholeFile("data/scores.dat", file);
    {
        // The inner scope ends the first game before the file is replaced and a second one is
        // built.
        Game game(p.Bundle());
        for (uint16_t s : game.scores.best) EXPECT_EQ(s, 0);
        const std::vector<std::string> rows = LogRows();
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0], "Warning: Nesouhlasi kontrola score!");
        EXPECT_EQ(rows[1].rfind("Screen ", 0), 0u) << rows[1];
    }
    WriteWholeFile("data/scores.dat", SampleFile());
    Game game(p.Bundle());
    EXPECT_EQ(game.scores.best[1], 700);
    EXPECT_STREQ(game.scores.name, "Hrac");
}

} // namespace
