// setup.dat and data/scores.dat between the tools' writers and the game's readers, both ways.
#include <gtest/gtest.h>

#include <cstring>

#include "game/core/Settings.h"
#include "game/scores/Scores.h"
#include "tools/formats/Records.h"

// Passes the same records between two separate implementations of each file format, the tools' fmt
// functions and the game's own readers and encoder, so a layout change on one side alone fails
// here. Settings go from the tools to the game, first with default values and then with custom
// ones. Scores make the full circle: the tools write a table, the game reads it, changes one entry
// and encodes it, and the tools read that back.
TEST(GameRecords, SettingsDefaultsReadAsTheGameDefaults) {
    fmt::Bytes b;
    fmt::WriteSettings(fmt::Settings{}, &b);
    ASSERT_EQ(b.size(), SettingsFileSize);
    Settings s{};
    ASSERT_EQ(ReadSettingsBytes(b.data(), b.size(), &s), SettingsRead::Ok);
    Settings d = SettingsDefaults();
    EXPECT_EQ(std::memcmp(&s, &d, sizeof s), 0);

    fmt::Settings custom;
    custom.width = 640; custom.height = 480; custom.music = 255; custom.fsaa = 0; custom.models = 1; custom.pvs = 0;
    fmt::WriteSettings(custom, &b);
    ASSERT_EQ(ReadSettingsBytes(b.data(), b.size(), &s), SettingsRead::Ok);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
    EXPECT_EQ(s.music, 255);
    EXPECT_EQ(s.fsaa, 0);
    EXPECT_EQ(s.models, 1);
    EXPECT_EQ(s.pvs, 0);
    // The buffer still holds a full record and only the length passed is cut, so the reader has to
    // judge by that argument.
    EXPECT_EQ(ReadSettingsBytes(b.data(), 43, &s), SettingsRead::Short);
}

TEST(GameRecords, ScoreTableBothWays) {
    // The check text's two fixed characters are a constant of the file format.
    const char c1 = 'k', c2 = 'x';
    char hex[CheckHexBytes];
    MakeCheck("abc", hex);
    EXPECT_EQ(std::string(hex), fmt::Md5Hex("abc"));

    fmt::Scores mine;
    mine.best[0] = 1200; mine.best[9] = 7; mine.best[15] = 65535; mine.best[29] = 3;
    mine.bestLevel[0] = 4; mine.bestLevel[2] = 2;
    std::strcpy(mine.name, "Tester");
    fmt::Bytes b;
    fmt::WriteScores(mine, c1, c2, &b);
    ScoreTable t{};
    ASSERT_EQ(ReadScoresBytes(b.data(), b.size(), &t), ScoresRead::Ok);
    EXPECT_EQ(t.best[15], 65535);
    EXPECT_EQ(t.bestLevel[0], 4);
    EXPECT_STREQ(t.name, "Tester");

    uint8_t out[ScoresFileSize];
    // Changed after the read, so the 500 found below can only have come through the game's
    // encoder.
    t.best[3] = 500;
    EncodeScores(t, out);
    fmt::Scores back;
    std::string error;
    ASSERT_TRUE(fmt::ReadScores(fmt::Bytes(out, out + ScoresFileSize), c1, c2, &back, &error)) << error;
    EXPECT_EQ(back.best[3], 500);
    b[0] ^= 1;                                       // an edited file fails the game's check
    EXPECT_EQ(ReadScoresBytes(b.data(), b.size(), &t), ScoresRead::BadCheck);
}
