// The demo campaign fought through the real main loop on the recording device: a scripted player
// buys what its points allow in the shop, walks each stage along its rooms and corridors, turns
// on every enemy it sees and shoots until it falls, and leaves by the exit. Every level on Normal,
// with no error row, and each level result as the summary shows it. Also the fireballs of the
// heavy and the boss, which must leave the box of the one that throws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "game/core/Settings.h"
#include "game/input/Input.h"
#include "game/objects/Damage.h"
#include "game/shell/Game.h"
#include "game/ui/Menu.h"
#include "game/world/LevelMap.h"
#include "tests/core/LogRows.h"
#include "tests/harness/CampaignFolder.h"
#include "tests/harness/CampaignWalker.h"
#include "tests/harness/Harness.h"
#include "tools/demo/Demo.h"

namespace Key = input::Key;

namespace {

constexpr double Pi = 3.14159265358979;

class Campaign : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        const demo::Output& campaign = harness::BuiltCampaign();
        std::string error;
        ASSERT_TRUE(demo::WriteCampaign(campaign, h.directory, false, false, &error)) << error;
        Settings s = SettingsDefaults();
        s.logging = 1;
        s.sound = 80;
        s.music = 255;
        ASSERT_TRUE(h.WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0')));
        game = new Game(h.platform);
        gGame = game;
        ASSERT_TRUE(game->Init(h.window.get()));
        game->difficulty = GetParam();
        game->LoadWeapons();
        walker = std::make_unique<harness::CampaignWalker>(&h, game);
        walker->afterPass = [this] {
            if (game->hudMessageTimer < messageTimer) ++messages[game->hudMessage];   // shown anew
            messageTimer = game->hudMessageTimer;
        };
    }
    void TearDown() override
    {
        walker.reset();
        delete game;
        gGame = nullptr;
        gSettings.logging = 0;
    }

    // One pass of the loop at 17 ms with this frame's keys, button and mouse motion.
    void Pass(std::initializer_list<uint8_t> keys) { walker->Pass(keys); }

    // Plays the level from the shop to its summary; false when it ran out of passes.
    bool PlayLevel(int level, int* deaths, int* lowest)
    {
        Game& g = *game;
        *lowest = 1000;
        EXPECT_EQ(g.menu.shop[11].price, 0);
        walker->beforeStep = [&] {
            if (g.mode % 20 != 0 || g.mode / 20 == 2) {
                if (g.mode / 20 == 2 && g.nextMode == 6) {
                    enemies = dead = 0;
                    for (int i = 0; i < g.objects.objectCount; ++i) {
                        const ObjectInstance& o = g.objects.objects[i];
                        if (!g.objects.models[o.model].nepritel) continue;
                        ++enemies;
                        dead += o.life == 0;
                    }
                }
                return;
            }
            if (g.health == 0) ++*deaths;
            *lowest = std::min(*lowest, int(g.health));
        };
        const bool played = walker->PlayLevel(level);
        walker->beforeStep = nullptr;
        return played;
    }

    harness::Harness h;
    Game* game = nullptr;
    std::unique_ptr<harness::CampaignWalker> walker;
    int   enemies = 0, dead = 0;                     // of the level, as it was left
    std::map<std::string, int> messages;             // message lines shown, by text
    int32_t messageTimer = 0;
};

TEST_P(Campaign, EveryLevelIsFoughtThrough)
{
    Game& g = *game;
    for (int level = 1; level <= 7; ++level) {
        int deaths = 0, lowest = 0;
        ASSERT_TRUE(PlayLevel(level, &deaths, &lowest)) << "level " << level << " stage " << g.stage << " at " << g.position[0]
                                               << " " << g.position[1] << " " << g.position[2] << " health " << g.health
                                               << ": " << g.hudMessage;
        // The summary's figures are what the result adds.
        const LevelBonuses b = ComputeLevelBonuses(g.level, g.stage, g.levelClock, g.bonusTime, g.health,
                                                   g.checkpointRestart, g.menu.enemiesDown);
        EXPECT_EQ(b.smash, g.menu.enemiesDown ? 500 : 0);
        const int32_t play = g.score;
        const uint32_t clock = g.levelClock;
        EXPECT_GT(play, 0) << level;                            // kills scored; each level counts from 0
        for (int k = 0; k < 40 && g.mode % 20 == 6; ++k) Pass({k == 5 ? uint8_t(Key::Space) : uint8_t(0)});
        EXPECT_EQ(g.score, play + int32_t(b.Total())) << level;
        EXPECT_EQ(g.scores.best[g.difficulty * ScoreLevels + level - 1], uint16_t(g.score)) << level;
        EXPECT_GE(2 * dead, enemies) << level;
        std::printf("difficulty %d level %d: score %d (play %d, bonuses %u, smash %d), %d of %d enemies dead, "
                    "lowest health %d, deaths %d, time %.1f s of %u\n", g.difficulty, level, g.score, play, b.Total(),
                    b.smash, dead, enemies, lowest, deaths, clock / 1000.0, unsigned(g.bonusTime));
    }
    for (const std::string& row : LogRows()) EXPECT_NE(row.rfind("Error:", 0), 0u) << row;
    for (const auto& [text, n] : messages) std::printf("  \"%s\" %d times\n", text.c_str(), n);
    EXPECT_GT(messages["Headshot!!"], 0);
    EXPECT_GT(messages["Combo!!"], 0);
}

INSTANTIATE_TEST_SUITE_P(Difficulties, Campaign, ::testing::Values(1, 0, 2));

TEST_P(Campaign, TheFireballsOfTheHeavyAndTheBossLeaveTheirOwnBoxes)
{
    Game& g = *game;
    struct Case { int level, stage, model; };
    for (const Case& c : {Case{2, 1, 2}, Case{7, 2, 15}}) {
        g.level = c.level;
        g.stage = 1;
        g.mode = 0;
        g.nextMode = 0;
        g.DeleteLevelMap();
        g.ReleaseObjects(false);
        ASSERT_TRUE(g.InitLevel());
        while (g.stage < c.stage) g.ChangeStage();
        int thrower = -1;
        for (int i = 0; i < g.objects.objectCount && thrower < 0; ++i)
            if (g.objects.objects[i].model == c.model) thrower = i;
        ASSERT_GE(thrower, 0) << c.model;
        ObjectInstance& o = g.objects.objects[thrower];
        const ModelDef& m = g.objects.models[c.model];
        const EventScript& sees = m.events[EventSeesPlayer];
        int action = -1;
        for (int k = 0; k < sees.actionCount && action < 0; ++k)
            if (sees.effect[k] == 18) action = k;
        ASSERT_GE(action, 0) << "model " << c.model << " throws no fireball";
        // The player level with it, far and near, straight ahead and across the diagonal.
        int tried = 0;
        for (double angle : {0.0, Pi / 4, Pi / 2, 3 * Pi / 4}) {
            for (double dist : {330.0, 160.0}) {
                g.health = 100;
                g.position[0] = o.x + dist * std::cos(angle);
                g.position[1] = o.y + 90;
                g.position[2] = o.z + dist * std::sin(angle);
                if (!g.PointEmpty(g.position[0], g.position[1], g.position[2])) continue;
                // Architecture between them (a pillar) rightly takes the fireball.
                const float from[3] = {o.x, o.y + 90, o.z}, to[3] = {float(g.position[0]), float(g.position[1]), float(g.position[2])};
                if (!g.MoveClear(from, to, thrower, false)) continue;
                ++tried;
                g.effects.usedEmitters = 0;
                g.PlayActionEffect(thrower, sees.effect[action], 0, 0, 0, sees.effectParameter[action]);
                ASSERT_GE(g.effects.usedEmitters, 1);
                // Stopped where it starts it would hurt nobody; flying, it reaches the player.
                for (int k = 0; k < 200 && g.health == 100 && g.effects.emitters[0].age < 5000; ++k) g.UpdateEffects(17);
                EXPECT_LT(g.health, 100) << "model " << c.model << " angle " << angle << " at " << dist;
            }
        }
        EXPECT_GE(tried, 4) << "model " << c.model;
    }
}

}  // namespace
