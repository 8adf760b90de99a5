// The real torv on the demo campaign, played through X as a person would: the intro skipped,
// New Game, Normal, level 1, the shop's play item, both stages walked to their exits under the
// soldiers' fire, where the last one stays shut until half of the enemies are down; the console's
// "mesh off" takes the enemies out of the count and the exit opens to the level's summary, then the
// level selection, the main menu and Quit. A screenshot at each step (PNGs beside the test).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/Session.h"

namespace {

using e2e::Slurp;
using e2e::Wait;

class WalkThrough : public e2e::Session {
protected:
    WalkThrough() : Session("walkthrough") {}

    // Lit pixels in the black bar above the 16:9 picture, where the message line is written.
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
};

TEST_F(WalkThrough, FromTheIntroThroughLevelOnePastItsShutExitAndQuit)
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
    EXPECT_TRUE(stage2) << "stage 1's exit was not reached";
    EXPECT_EQ(TopBarLit(), 0) << "a message at the start of stage 2";

    // On to the last exit, about 2600 units, past soldiers that turn and fire (a picture of the
    // red flash is kept when one is caught). The exit stays shut while fewer than half of the stage's
    // enemies are down: "Kill at least 50% of enemies!" blinks in the top bar, the level goes on.
    bool shut = false, flashed = false;
    for (int i = 0; i < 80 && stage2 && !shut; ++i) {
        const std::string name = "09_to_exit_" + std::to_string(i % 10);
        Step(name.c_str());
        if (RedFlash(last) && !flashed) {
            flashed = true;
            Step("09_hit_flash");
        }
        shut = TopBarLit() > 300;
        if (!shut) Wait(60);
    }
    torv.KeyUp("w");
    EXPECT_TRUE(shut) << "no message in the top bar at the last exit";
    EXPECT_GT(Step("10_still_playing"), 50000);      // the level, not the summary

    // Without the meshes the stage has no enemies left to count: the exit the player stands in opens.
    const int released = Count("Uvolneni mapy OK...");
    Grave();
    Enter("mesh off");
    Grave();
    if (!WaitFor("Uvolneni mapy OK...", 5, released)) {
        Grave();                                     // pushed off the exit meanwhile: back onto it
        Enter("boltrack");
        Grave();
    }
    EXPECT_TRUE(WaitFor("Uvolneni mapy OK...", 10, released)) << "the exit did not open";
    Wait(1500);
    EXPECT_GT(Step("11_level_complete"), 2000);

    torv.Key("space");                               // the summary gives way to the level selection
    Wait(1500);
    EXPECT_GT(Step("12_level_select"), 20000);
    torv.Key("Escape");                              // back to the main menu
    Wait(1500);
    Step("13_main_menu");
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
