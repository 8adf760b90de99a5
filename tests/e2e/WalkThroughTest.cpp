// The real torv on the demo campaign, played through X as a person would: the intro skipped,
// New Game, Normal, level 1, the shop's play item, both stages walked to their exits, the level
// summary, the level selection and Quit. A screenshot at each step (PNGs beside the test).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/Driver.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class WalkThrough : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        dir = fs::absolute("walkthrough");
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string demo = std::string(TORV_BINARY_DIR) + "/tools/demo/torvdemo";
        ASSERT_EQ(e2e::Tool({demo, dir.string()}).find("error"), std::string::npos);
        ASSERT_TRUE(fs::exists(dir / "data" / "data.pak"));
        // The setup tool's record: 640 x 480 in a window, sound and music off, logging high.
        const uint8_t record[48] = {0x80, 0x02, 0, 0, 0xE0, 0x01, 0, 0,
                                    1, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1,
                                    0, 0, 2, 2, 2, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0};
        std::ofstream(dir / "setup.dat", std::ios::binary).write(reinterpret_cast<const char*>(record), 48);
    }
    void TearDown() override
    {
        if (!dir.empty()) fs::remove_all(dir);
    }

    // A screenshot beside the test; returns how many pixels are not black.
    int Step(const char* name)
    {
        e2e::Picture p;
        const std::string png = std::string(TORV_BINARY_DIR) + "/tests/e2e/walkthrough_" + name + ".png";
        if (!torv.Shot(png, &p)) {
            ADD_FAILURE() << "no screenshot at " << name;
            return 0;
        }
        int lit = 0;
        for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) lit += p.rgb[i] > 16 || p.rgb[i + 1] > 16 || p.rgb[i + 2] > 16;
        last = p;
        return lit;
    }
    std::vector<std::string> LogRows() const { return e2e::GameLogRows(dir.string()); }
    bool Logged(const std::string& row) const { return e2e::GameLogged(dir.string(), row); }
    bool WaitFor(const std::string& row, int seconds) { return e2e::WaitForRow(dir.string(), row, seconds); }

    fs::path     dir;
    e2e::Torv    torv;
    e2e::Picture last;
};

TEST_F(WalkThrough, FromTheIntroThroughLevelOneToQuit)
{
    ASSERT_TRUE(torv.Start(std::string(TORV_BINARY_DIR) + "/game/torv", dir.string()));
    Wait(800);
    EXPECT_GT(Step("01_intro"), 0);

    // The intro: every picture gives way to a key.
    for (int i = 0; i < 5; ++i) {
        torv.Key("space");
        Wait(700);
    }
    Wait(800);                                       // the main menu fades in
    EXPECT_GT(Step("02_main_menu"), 20000);

    torv.Point(150, 300);                            // "New Game"
    torv.Click();
    Wait(700);
    Step("03_new_game");
    torv.Point(325, 300);                            // "Normal", beside it
    torv.Click();
    Wait(1300);                                      // fading out to the level selection
    EXPECT_GT(Step("04_level_select"), 20000);

    torv.Point(122, 170);                            // level 1's picture
    torv.Click();
    Wait(1300);
    EXPECT_GT(Step("05_shop"), 20000);

    torv.Point(542, 261);                            // the shop's play item
    torv.Click();
    ASSERT_TRUE(WaitFor("Inicializace hry OK.", 20)) << "level 1 did not start";
    Wait(900);
    EXPECT_GT(Step("06_level1_stage1"), 50000);

    // Face the exit (a quarter turn to the right) and walk.
    for (int i = 0; i < 5; ++i) torv.MoveMouse(157, 0);
    Wait(200);
    torv.KeyDown("w");
    Wait(1200);
    Step("07_walking");
    const bool stage2 = WaitFor("New stage loaded.", 15);
    Wait(300);
    Step("08_stage2");
    Wait(stage2 ? 6000 : 0);                         // about 2600 units to the last exit
    torv.KeyUp("w");
    EXPECT_TRUE(stage2) << "stage 1's exit was not reached";
    Wait(1500);
    EXPECT_GT(Step("09_level_complete"), 2000);       // texts on black

    torv.Key("space");                               // the summary gives way to the level selection
    Wait(1500);
    EXPECT_GT(Step("10_level_select_again"), 20000);
    torv.Key("Escape");                              // back to the main menu
    Wait(1500);
    Step("11_main_menu");
    torv.Point(150, 420);                            // "Quit"
    torv.Click();
    EXPECT_EQ(torv.WaitExit(20), 0);

    std::vector<std::string> rows = LogRows();
    for (const std::string& r : rows) EXPECT_NE(r.rfind("Error:", 0), 0u) << r;
    EXPECT_TRUE(Logged("Nahravam novy stage: 2"));
    EXPECT_TRUE(Logged("A to je konec."));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "Hotovo. Good bye!");
    // The level result went into the score table: Normal, level 1, and level 2 opened.
    std::string scores = Slurp(dir / "data" / "scores.dat");
    ASSERT_EQ(scores.size(), 123u);
    const uint16_t best = static_cast<uint8_t>(scores[20]) | static_cast<uint8_t>(scores[21]) << 8;
    EXPECT_GT(best, 200 + 2 * 100);                  // at least the level bonus and the health
    EXPECT_EQ(static_cast<uint8_t>(scores[61]), 2);  // Normal's best level
}

TEST_F(WalkThrough, ClosingTheWindowEndsTheGameCleanly)
{
    ASSERT_TRUE(torv.Start(std::string(TORV_BINARY_DIR) + "/game/torv", dir.string()));
    for (int i = 0; i < 5; ++i) {
        torv.Key("space");
        Wait(600);
    }
    Wait(800);
    Step("close_main_menu");
    ASSERT_TRUE(torv.Close());
    EXPECT_EQ(torv.WaitExit(20), 0);
    std::vector<std::string> rows = LogRows();
    for (const std::string& r : rows) EXPECT_NE(r.rfind("Error:", 0), 0u) << r;
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "Hotovo. Good bye!");
    EXPECT_FALSE(Logged("A to je konec."));          // the window, not the Quit item, ended it
}

} // namespace
