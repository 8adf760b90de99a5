// A stage drawn as a brush map, compiled by torvmap and played in the real torv: from the foot
// of the stairs the player walks up them, along the corridor that turns 45 degrees (its wall
// turns the player) and into the tall room, whose exit loads the next stage.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/Session.h"

namespace {

using e2e::Slurp;
using e2e::Wait;

class BrushStage : public e2e::Session {
protected:
    BrushStage() : Session("brushstage") {}
};

TEST_F(BrushStage, TheCompiledStageIsWalkedUpTheStairsToItsExit)
{
    // The start moved to the foot of the stairs, so that one straight walk along +x leads there.
    std::string map = Slurp(std::filesystem::path(TORV_SOURCE_DIR) / "tests/tools/maps/walk.map");
    const std::string start = "\"origin\" \"64 64 8\"";
    ASSERT_NE(map.find(start), std::string::npos);
    map.replace(map.find(start), start.size(), "\"origin\" \"200 192 8\"");
    std::ofstream(dir / "stage.map", std::ios::binary) << map;
    const std::string out = e2e::Tool({std::string(TORV_BINARY_DIR) + "/tools/map/torvmap", (dir / "stage.map").string(),
                                       (dir / "maps").string(), "1", "1"});
    ASSERT_NE(out.find("brushes 35,"), std::string::npos) << out;
    std::string place = Slurp(dir / "maps" / "11place.txt") + "endoffile\n", error;
    ASSERT_TRUE(e2e::PutPakEntry((dir / "data" / "data.pak").string(), "level1.txt", place, &error)) << error;

    ASSERT_TRUE(StartTorv());
    Wait(800);
    for (int i = 0; i < 5; ++i) {                    // the intro
        torv.Key("space");
        Wait(700);
    }
    Wait(800);
    torv.Point(150, 300);                            // "New Game"
    torv.Click();
    Wait(700);
    torv.Point(325, 300);                            // "Normal"
    torv.Click();
    Wait(1300);
    torv.Point(122, 170);                            // level 1
    torv.Click();
    Wait(1300);
    torv.Point(542, 261);                            // the shop's play item
    torv.Click();
    ASSERT_TRUE(WaitFor("Inicializace hry OK.", 20)) << "level 1 did not start";
    Wait(900);
    EXPECT_GT(Step("01_start"), 50000);

    for (int i = 0; i < 5; ++i) torv.MoveMouse(157, 0);   // a quarter turn right: along +x
    Wait(200);
    torv.KeyDown("w");
    Wait(700);
    EXPECT_GT(Step("02_stairs"), 50000);
    const bool done = WaitFor("New stage loaded.", 20);
    torv.KeyUp("w");
    Step("03_next_stage");
    EXPECT_TRUE(done) << "the compiled stage's exit was not reached";
    for (const std::string& r : LogRows()) {
        EXPECT_NE(r.rfind("Error:", 0), 0u) << r;
        EXPECT_EQ(r.find("neexistuje soubor textury"), std::string::npos) << r;
    }
}

}  // namespace
