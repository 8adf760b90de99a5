// The demo campaign's level 1 walked through the real main loop: forward from the start of stage 1
// into its exit, the stage change keeping the place, on through stage 2 into its exit, and the
// level-complete screen asked for.
#include <algorithm>
#include <cmath>

#include "tests/player/PlayerFixture.h"
#include "tests/harness/CampaignFolder.h"
#include "tools/demo/Demo.h"

using namespace playertest;
namespace Key = input::Key;

namespace {

class LevelWalk : public PlayerGame {};

TEST_F(LevelWalk, LevelOneIsWalkedThroughBothStagesToItsEnd)
{
    const demo::Output& campaign = harness::BuiltCampaign();
    std::string error;
    ASSERT_TRUE(demo::WriteCampaign(campaign, h.directory, false, false, &error)) << error;
    Start(80, 1);
    WriteArchive("data/data.pak", campaign.data);     // the campaign's texts again, effects included
    Game& g = *game;
    g.difficulty = 1;
    g.level = 1;
    g.LoadWeapons();
    g.InitLevel();
    ASSERT_NE(g.levelMap, nullptr);
    ASSERT_TRUE(g.levelMap->ready);
    // The fighting is the enemies' tests' business: here every enemy is down before the walk, so
    // none stands in the way and the last exit opens.
    for (int i = 0; i < g.objects.objectCount; ++i)
        if (g.objects.models[g.objects.objects[i].model].nepritel) g.objects.objects[i].life = 0;
    g.mode = 0;
    g.nextMode = 0;
    g.yaw = std::acos(-1.0) / 2;                     // facing +x, the way through the level
    h.input.SetKey(Key::Up, true);

    int stageChangedAt = -1, leftAt = -1;
    double beforeChange[3] = {};
    for (int pass = 0; pass < 1200 && leftAt < 0; ++pass) {
        if (g.mode == 40 && g.nextMode == 9 && g.modeTimer + 17 > 250 && stageChangedAt < 0)
            for (int k = 0; k < 3; ++k) beforeChange[k] = g.position[k];
        const int stageBefore = g.stage;
        h.clock.Advance(17);
        g.RunPass();
        if (g.stage == 2 && stageBefore == 1) stageChangedAt = pass;
        if (g.stage == 2 && g.mode == 40 && g.nextMode == 6) leftAt = pass;
        ASSERT_NE(g.health, 0) << "pass " << pass;
    }
    ASSERT_GE(stageChangedAt, 0) << "stage 1 never left; the player stands at " << g.position[0] << " "
                                 << g.position[1] << " " << g.position[2];
    EXPECT_EQ(g.startPosition[0], beforeChange[0]);  // stage 2 begins where stage 1 was left
    EXPECT_EQ(g.startPosition[2], beforeChange[2]);
    ASSERT_GE(leftAt, 0) << "stage 2 never left; the player stands at " << g.position[0] << " " << g.position[1]
                         << " " << g.position[2];
    const double dx = g.position[0] - g.levelMap->goal[0], dy = g.position[1] - g.levelMap->goal[1],
                 dz = g.position[2] - g.levelMap->goal[2];
    EXPECT_LT(dx * dx + dy * dy + dz * dz, 75000.0);
    EXPECT_EQ(Buffer(g.audio.teleport)->PlayCount(), 1u);
    const std::vector<std::string> rows = LogRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Nahravam novy stage: 2"), rows.end());
    for (const std::string& row : rows) {
        EXPECT_NE(row.rfind("Error:", 0), 0u) << row;
        EXPECT_NE(row.rfind("Warning:", 0), 0u) << row;
    }
}

}  // namespace
