// The real torv on the demo campaign with its objects, played through X as a person would: level 1
// starts with its models and sky box, the closed door stands at the end of the first corridor and
// opens for a player who walks up to it (the only way on to stage 2), Alt+Enter keeps the
// picture, and the shut-down releases the objects. Screenshots beside the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/Session.h"

namespace {

using e2e::Wait;

class ObjectsWalk : public e2e::Session {
protected:
    ObjectsWalk() : Session("objects") {}
};

TEST_F(ObjectsWalk, TheFirstDoorOpensForAPlayerWalkingUpToIt)
{
    ASSERT_TRUE(StartTorv());
    ASSERT_TRUE(IntoLevelOne()) << "level 1 did not start";
    for (const char* row : {"Loadmodels ok.", "Nahravam Skybox...", "Skybox nahrany OK..."}) EXPECT_TRUE(Logged(row)) << row;
    Wait(900);

    // Face the corridor (a quarter turn to the right): its door stands closed at the far end.
    for (int i = 0; i < 5; ++i) torv.MoveMouse(157, 0);
    Wait(300);
    EXPECT_GT(Step("1_door_ahead"), 50000);
    // The closed door's yellow band across the corridor's end, at the centre of the picture.
    int yellow = 0;
    for (int y = 180; y < 230 && last.width == 640; ++y)
        for (int x = 280; x < 360; ++x) {
            const uint8_t* c = last.At(x, y);
            yellow += c[0] > 150 && c[1] > 100 && c[2] < 80;
        }
    EXPECT_GT(yellow, 300);
    EXPECT_FALSE(Logged("New stage loaded."));

    // Walk: the door rises as the player comes near, and stage 1's exit lies behind it.
    torv.KeyDown("w");
    const bool through = WaitFor("New stage loaded.", 20);
    torv.KeyUp("w");
    EXPECT_TRUE(through) << "the door did not let the player through";
    Wait(800);
    EXPECT_GT(Step("2_stage2"), 50000);

    // Alt+Enter to full screen and back: the picture comes back.
    torv.Key("alt+Return");
    ASSERT_TRUE(WaitFor("Prepnuti na celou obrazovku!", 5));
    Wait(1200);
    torv.Key("alt+Return");
    ASSERT_TRUE(WaitFor("Prepnuti do okna!", 5));
    Wait(1500);
    EXPECT_GT(Step("3_after_alt_enter"), 50000);

    ASSERT_TRUE(torv.Close());
    EXPECT_EQ(torv.WaitExit(20), 0);
    const std::vector<std::string> rows = LogRows();
    for (const std::string& r : rows) EXPECT_NE(r.rfind("Error:", 0), 0u) << r;
    auto released = std::find(rows.begin(), rows.end(), "Objekty uvolneny z pameti.");
    auto panels = std::find(rows.begin(), rows.end(), "Textury panelu odstraneny.");
    EXPECT_NE(released, rows.end());
    EXPECT_LT(released, panels);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "Hotovo. Good bye!");
}

} // namespace
