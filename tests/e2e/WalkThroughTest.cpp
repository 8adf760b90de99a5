// The real torv on the demo campaign, played through X as a person would: the intro skipped,
// New Game, Normal, level 1, the shop's play item, both stages walked to their exits, where the
// last one stays shut until half of the enemies are down, the in-game menu and Quit. A screenshot
// at each step (PNGs beside the test).
#include <gtest/gtest.h>

#include <algorithm>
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
    std::vector<std::string> LogRows() const
    {
        std::string log = Slurp(dir / "gamelog.html");
        std::vector<std::string> rows;
        const std::string open = "<TD WIDTH=\"100%\"";
        for (size_t at = log.find(open); at != std::string::npos; at = log.find(open, at + 1)) {
            size_t text = log.find("&nbsp;&nbsp;", at);
            size_t end = log.find("</TD>", at);
            if (text == std::string::npos || end == std::string::npos || text > end) continue;
            std::string row = log.substr(text + 12, end - text - 12);
            if (row.rfind("<B>", 0) == 0) row = row.substr(3, row.size() - 7);
            rows.push_back(row);
        }
        return rows;
    }
    // Lit pixels of the last picture in the black bar above the 16:9 picture, where the message
    // line is written.
    // The red hit flash covers the whole window, the black bars too: a bar pixel gone dark red.
    bool RedFlash() const
    {
        const uint8_t* p = last.At(20, 30);
        return p[0] >= 20 && p[1] < 8 && p[2] < 8;
    }
    // The big health number in the lower bar: white at 100 and more, yellow to red below.
    bool HealthWhite() const
    {
        int white = 0, lit = 0;
        for (int y = last.height - 60; y < last.height - 30; ++y)
            for (int x = last.width / 2 - 40; x < last.width / 2 + 40; ++x) {
                const uint8_t* p = last.At(x, y);
                if (p[0] < 200) continue;
                ++lit;
                white += p[1] > 200 && p[2] > 200;
            }
        return lit > 20 && white * 2 > lit;
    }
    int TopBarLit() const
    {
        int lit = 0;
        for (int y = 4; y < 52 && y < last.height; ++y)
            for (int x = 80; x < last.width - 80; ++x) {
                const uint8_t* p = last.At(x, y);
                lit += p[0] > 90 && p[1] > 90 && p[2] > 90;
            }
        return lit;
    }
    bool Logged(const std::string& row) const
    {
        for (const std::string& r : LogRows())
            if (r == row) return true;
        return false;
    }
    bool WaitFor(const std::string& row, int seconds)
    {
        for (int i = 0; i < seconds * 10; ++i) {
            if (Logged(row)) return true;
            Wait(100);
        }
        return false;
    }

    fs::path     dir;
    e2e::Torv    torv;
    e2e::Picture last;
};

TEST_F(WalkThrough, FromTheIntroThroughLevelOneToItsClosedExitAndQuit)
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
    EXPECT_EQ(TopBarLit(), 0) << "a message at the start of stage 2";
    EXPECT_TRUE(HealthWhite()) << "hurt before the soldiers of stage 2 could fire";
    EXPECT_TRUE(stage2) << "stage 1's exit was not reached";

    // On to the last exit, about 2600 units, under fire. It stays shut while fewer than half of
    // the stage's enemies are down: "Kill at least 50% of enemies!" blinks in the top bar and
    // the level goes on.
    // The soldiers on the way turn and fire: the red flash shows and the health falls.
    bool shut = false, flashed = false;
    for (int i = 0; i < 80 && stage2 && !shut; ++i) {
        const std::string name = "09_to_exit_" + std::to_string(i % 10);
        Step(name.c_str());
        if (RedFlash() && !flashed) {
            flashed = true;
            Step("09_hit_flash");
        }
        shut = TopBarLit() > 300;
        if (!shut) Wait(60);
    }
    torv.KeyUp("w");
    EXPECT_TRUE(shut) << "no message in the top bar at the last exit";
    EXPECT_TRUE(flashed) << "no red flash on the way";
    EXPECT_FALSE(HealthWhite()) << "the health did not fall";
    EXPECT_GT(Step("10_still_playing"), 50000);      // the level, not the summary
    EXPECT_FALSE(Logged("Nahravam novy stage: 3"));

    torv.Key("Escape");                              // the in-game menu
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
