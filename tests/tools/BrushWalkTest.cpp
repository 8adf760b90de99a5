// The hand-drawn stage through the game's own movement: a 30-degree ramp and 24-unit steps are
// walked up, a wall holds, and the real main loop takes the player from the start up the
// stairs, round the bent corridor to the exit, where the level completes.
#include <cmath>
#include <filesystem>

#include "tests/player/PlayerFixture.h"
#include "tests/tools/BrushMaps.h"
#include "tests/harness/CampaignFolder.h"
#include "tools/demo/Demo.h"

using namespace playertest;
namespace Key = input::Key;

namespace {

class BrushWalk : public PlayerGame {
protected:
    void SetUp() override { stage = brushtest::Compile(brushtest::Fixture("walk.map"), brushtest::Options(false)); }

    // Walks towards (x, z) for at most the given frames; true when within 8 units of it.
    bool WalkTo(double x, double z, int frames) {
        Game& g = *game;
        for (int i = 0; i < frames; ++i) {
            double dx = x - g.position[0], dz = z - g.position[2];
            if (dx * dx + dz * dz < 64) return true;
            double len = std::sqrt(dx * dx + dz * dz);
            Look(float(dx / len), 0, float(dz / len));
            Frame({Key::Up});
        }
        return false;
    }

    mapc::BrushResult stage;
};

} // namespace

TEST_F(BrushWalk, TheRampAndTheStepsAreClimbedAndTheWallHolds) {
    Start(255);
    UseTree(stage.stage.bsp);
    Game& g = *game;
    // Up the ramp (x 32..128, rising along +z from 192 to 384) onto the ledge at 111.
    Place(80, 90, 150);
    g.forwardSpeed = 0;
    ASSERT_TRUE(WalkTo(80, 430, 400));
    EXPECT_NEAR(g.position[1], 111 + 90, 1.0);
    // Up the six steps (x 320..512, 24 each) to the corridor at 144.
    Place(290, 90, 192);
    g.forwardSpeed = 0;
    ASSERT_TRUE(WalkTo(560, 200, 400));
    EXPECT_NEAR(g.position[1], 144 + 90, 1.0);
    // Into the west wall of the hall: the player stops short of it.
    Place(64, 90, 64);
    EXPECT_FALSE(WalkTo(-200, 64, 120));
    EXPECT_GT(g.position[0], 0.0);
    EXPECT_LT(g.position[0], 40.0);
    EXPECT_NEAR(g.position[1], 90, 0.5);
    // Segments through the game's MoveClear: the pillar stops one, one along the ramp runs free.
    const float a[3] = {176, 60, 380}, b[3] = {176, 60, 480};
    EXPECT_FALSE(g.MoveClear(a, b, -1, false));
    const float c[3] = {80, 30, 200}, d[3] = {80, 130, 370};
    EXPECT_TRUE(g.MoveClear(c, d, -1, false));
}

TEST_F(BrushWalk, TheMainLoopWalksFromTheStartUpTheStairsToTheExit) {
    demo::Output campaign = harness::BuiltCampaign();     // a copy: its level 1 changes
    std::string error;
    ASSERT_TRUE(demo::WriteCampaign(campaign, h.directory, false, false, &error)) << error;
    // Level 1 becomes this one stage, with the placement the compiler wrote.
    const std::string maps = h.directory + "/maps";
    for (const char* name : {"12map.dat", "12lightmap.dat", "12bsp.dat", "12pvs.dat", "12lights.dat"})
        std::filesystem::remove(maps + "/" + name);
    ASSERT_TRUE(mapc::WriteStageFiles(stage.stage, maps, 1, 1, &error)) << error;
    std::string level = stage.placement + "endoffile\n";
    fmt::PakPut(&campaign.data, "level1.txt", fmt::Bytes(level.begin(), level.end()));
    Start(80, 1);
    WriteArchive("data/data.pak", campaign.data);
    Game& g = *game;
    g.difficulty = 1;
    g.level = 1;
    g.LoadWeapons();
    g.InitLevel();
    ASSERT_NE(g.levelMap, nullptr);
    ASSERT_TRUE(g.levelMap->ready);
    EXPECT_EQ(g.levelMap->start[0], 64);
    g.mode = 0;
    g.nextMode = 0;
    h.input.SetKey(Key::Up, true);
    // The way in the game's axes (x, z): to the foot of the stairs, up them through the opening,
    // along the corridor at 45 degrees and into the tall room.
    const double way[][2] = {{300, 192}, {540, 200}, {570, 234}, {848, 512}, {848, 700}};
    size_t next = 0;
    int completedAt = -1;
    double highest = 0;
    for (int pass = 0; pass < 2000 && completedAt < 0; ++pass) {
        if (next < std::size(way)) {
            double dx = way[next][0] - g.position[0], dz = way[next][1] - g.position[2];
            if (dx * dx + dz * dz < 400) ++next;
            else g.yaw = std::atan2(dx, dz);
        }
        highest = std::max(highest, g.position[1]);
        h.clock.Advance(17);
        g.RunPass();
        if (g.mode == 40 && g.nextMode == 6) completedAt = pass;
        ASSERT_NE(g.health, 0) << "pass " << pass;
    }
    ASSERT_GE(completedAt, 0) << "the exit was not reached; the player stands at " << g.position[0] << " " << g.position[1]
                              << " " << g.position[2] << " heading for way point " << next;
    EXPECT_GE(next, 3u);                             // by the corridor, not through a wall
    EXPECT_GT(g.position[0], 650.0);
    EXPECT_GT(g.position[2], 330.0);
    EXPECT_NEAR(highest, 144 + 90, 2.0);             // up the stairs
    for (const std::string& row : LogRows()) {
        EXPECT_NE(row.rfind("Error:", 0), 0u) << row;
        EXPECT_NE(row.rfind("Warning:", 0), 0u) << row;
    }
}
