// The level's kill rules: half the enemies of the last stage, the boss of level 7, the boss bar
// and the bonus for a level with every enemy dead.
#include "game/ui/Menu.h"
#include "tests/enemies/EnemyFixture.h"

using namespace enemytest;

namespace {

class KillRules : public EnemyGame {
protected:
    // The last stage of a level: the goal at (500, 90, 0), no next stage file.
    void LastStage(int level, int stage)
    {
        StartRoom();
        UseTree(playertest::BoxRoom({-3000, -100, -3000}, {3000, 1900, 3000}), {2900, 0, 2900}, {500, 90, 0});
        game->level = level;
        game->stage = stage;
        game->mode = 0;
        game->nextMode = 0;
        game->hudMessageTimer = 2400;
        Model(1, 30, 100, true, true);
        Model(7, 20, 40, false, false, 30);
        Model(BossModel, 60, 300, true, true, 2500);
        Place(500, 90, 0);
    }
};

TEST_F(KillRules, TheLastStageNeedsHalfItsEnemiesDeadAndOnLevel7StageTwoTheBoss)
{
    struct Case { int level, stage; int enemies, dead; bool boss, bossDead; const char* message; };
    const Case cases[] = {
        {1, 1, 3, 1, false, false, "Kill at least 50% of enemies!"},
        {1, 1, 4, 2, false, false, nullptr},
        {1, 1, 0, 0, false, false, nullptr},                      // nothing to kill
        {7, 2, 2, 2, true, false, "Kill Boss first!"},
        {7, 2, 2, 1, true, false, "Kill Boss first!"},          // the boss is an enemy: 2 of 3 dead
        {7, 2, 2, 2, true, true, nullptr},
        {7, 1, 2, 2, true, false, nullptr},                     // only stage 2 has a boss
        {6, 2, 2, 2, true, false, nullptr},
    };
    for (const Case& c : cases) {
        LastStage(c.level, c.stage);
        for (int k = 0; k < c.enemies; ++k) Object(1, 100.0f * k, 0, 1000, k < c.dead ? 0 : 100);
        Object(7, 0, 0, 1500, 30);                               // a barrel is no enemy
        const int other = Object(1, 0, 0, 1200, 100);            // nor is an enemy of another stage
        Obj(other).stage1 = uint8_t(c.stage + 1);
        if (c.boss) {
            Object(BossModel, 0, 0, -1500, c.bossDead ? 0 : 2500);
            Object(BossModel, 0, 0, -1800, 0);                   // only the first one counts
        }
        game->StageExitTest();
        const std::string what = std::to_string(c.level) + "/" + std::to_string(c.stage) + " " +
                                 std::to_string(c.dead) + " of " + std::to_string(c.enemies);
        if (c.message) {
            EXPECT_EQ(game->mode, 0) << what;
            EXPECT_STREQ(game->hudMessage, c.message) << what;
            // Shown again only once the last one is 2 s old.
            game->hudMessageTimer = 2000;
            game->ShowHudMessage("x", false);
            game->hudMessageTimer = 2000;
            game->StageExitTest();
            EXPECT_STREQ(game->hudMessage, "x") << what;
        } else {
            EXPECT_EQ(game->mode, 40) << what;
            EXPECT_EQ(game->nextMode, 6) << what;
        }
        delete game;
        game = nullptr;
        gGame = nullptr;
    }
}

TEST(BossBar, TheWhiteBarsAreTheBossLifeInSixtiethsRoundedUp)
{
    struct Case { uint32_t life; int32_t model; int bars; };
    const Case cases[] = {{1250, 2500, 30}, {2500, 2500, 60}, {1, 2500, 1}, {42, 2500, 2},
                          {3000, 2500, 60},                      // more than the model's life: a full bar
                          {100, 0, 60}};                         // a model life of 0: no division
    for (const Case& c : cases) EXPECT_EQ(BossBarFill(c.life, c.model), c.bars) << c.life << " " << c.model;
}

TEST_F(KillRules, EveryEnemyOfTheLevelDeadEarnsTheSmashBonusBeforeTheObjectsGo)
{
    LastStage(1, 2);
    EXPECT_FALSE(game->LevelEnemiesDown());                      // no objects: no bonus
    Object(1, 0, 0, 1000, 0);
    const int alive = Object(1, 0, 0, 1100, 100);
    Obj(alive).stage1 = 1;                                       // an earlier stage counts as well
    Object(7, 0, 0, 1500, 30);                                   // a barrel left standing does not
    EXPECT_FALSE(game->LevelEnemiesDown());
    Obj(alive).life = 0;
    EXPECT_TRUE(game->LevelEnemiesDown());

    // Leaving for the summary keeps the answer; the level result pays it.
    game->mode = 40;
    game->nextMode = 6;
    game->modeTimer = 501;
    game->levelClock = 1000u * game->bonusTime;                  // no time bonus
    game->ChangeMode();
    EXPECT_TRUE(game->menu.enemiesDown);
    game->score = 0;
    game->health = 50;
    game->AddLevelResult();
    EXPECT_EQ(game->score, 200 + 500 + 100 + 300);               // level, smash, life, no loading
}

}  // namespace

namespace {

TEST_F(KillRules, WithTheMeshesOffNoObjectIsThereToKill)
{
    LastStage(7, 2);
    Object(1, 0, 0, 1000, 100);
    Object(BossModel, 0, 0, -1500, 2500);
    gSettings.mesh = 0;
    game->StageExitTest();
    gSettings.mesh = 1;
    EXPECT_EQ(game->mode, 40);
    EXPECT_EQ(game->nextMode, 6);
}

}  // namespace
