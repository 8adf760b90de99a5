// Level goals: the exit radius, the next stage, the last stage, the in-game menu request, the
// player running down while the stage is left, and the score of a quick level.
#include "game/ui/Menu.h"
#include "tests/player/PlayerFixture.h"

using namespace playertest;
namespace Key = input::Key;

namespace {

// Puts the player at chosen places in a plain box room and checks which change of mode the game
// asks for. StartStage sets up the room, the goal and known mode values; a test then calls
// StageExitTest alone or runs a whole Frame. A request shows as mode 40, with nextMode telling
// where to: 9 for the next stage, 6 for a completed level, 3 for the in-game menu. The last test
// needs no game and checks the bonus sums directly.
class Goals : public PlayerGame {
protected:
    void StartStage(int stage)
    {
        Start(80);
        const float lo[3] = {0, 0, 0}, hi[3] = {3000, 300, 3000};
        // The start is over 2000 units from the goal. The goal's height of 90 makes distances
        // purely horizontal for a player placed at 90.
        const int start[3] = {2500, 0, 2500}, goal[3] = {1000, 90, 1000};
        UseTree(BoxRoom(lo, hi), start, goal);
        game->level = 1;
        game->stage = stage;
        game->mode = 0;
        game->nextMode = 0;
        // An arbitrary mark: a granted exit sets the timer to 0, so 1234 still there means nothing
        // was asked for.
        game->modeTimer = 1234;
    }
};

TEST_F(Goals, TheExitOpensWithin273UnitsOfTheGoalNotAt274)
{
    StartStage(1);
    struct Case { double x, y, z; bool exits; };
    // The squares are 74529 for 273 and 75076 for 274, so the limit lies between them.
    const Case cases[] = {
        {1273, 90, 1000, true}, {1274, 90, 1000, false},
        {1000, 90 + 273, 1000, true}, {1000, 90, 1000 - 274, false},   // measured in three dimensions
        {1000 + 157.6, 90 + 157.6, 1000 + 157.6, true},                // 272.97 along the diagonal
    };
    for (const Case& c : cases) {
        // An exit in the case before leaves mode at 40, in which no new exit is granted.
        game->mode = 0;
        game->nextMode = 0;
        game->modeTimer = 1234;
        Place(c.x, c.y, c.z);
        game->StageExitTest();
        EXPECT_EQ(game->mode, c.exits ? 40 : 0) << c.x << " " << c.y << " " << c.z;
        // No file for stage 2 exists here, so leaving stage 1 completes the level.
        EXPECT_EQ(game->nextMode, c.exits ? 6 : 0);
        EXPECT_EQ(game->modeTimer, c.exits ? 0 : 1234);
    }
    // Only in the steady phase.
    for (uint8_t m : {20, 40}) {
        game->mode = m;
        game->nextMode = 3;
        // Exactly on the goal, so only the mode can hold the exit back.
        Place(1000, 90, 1000);
        game->StageExitTest();
        EXPECT_EQ(game->mode, m);
        EXPECT_EQ(game->nextMode, 3);
    }
}

TEST_F(Goals, AStageWhoseMapDidNotLoadIsNotLeftByItsGoal)
{
    StartStage(1);
    game->LoadCurrentMap();                          // no maps/11map.dat: the failed load keeps its zero goal
    ASSERT_FALSE(game->levelMap->ready);
    ASSERT_TRUE(h.WriteFile("maps/12bsp.dat", std::string("any")));
    // The file for stage 2 makes stage 1 have a successor, while stage 2 has none; neither way out
    // may open.
    for (int stage : {1, 2}) {                       // a next stage or the last one
        game->stage = stage;
        // Distance 0 from the zero goal: without the check for a loaded map this would count as
        // arriving.
        Place(0, 0, 0);
        game->StageExitTest();
        EXPECT_EQ(game->mode, 0) << stage;
        EXPECT_EQ(game->nextMode, 0) << stage;
        EXPECT_EQ(game->modeTimer, 1234) << stage;
    }
}

TEST_F(Goals, ANextStageFileLeadsToTheStageChangeKeepingThePosition)
{
    StartStage(1);
    // The name is the level, then the next stage: 1 and 2. The text is no real tree, as only the
    // file's presence counts here.
    ASSERT_TRUE(h.WriteFile("maps/12bsp.dat", std::string("any")));
    Place(1100, 90, 1000);
    Look(1, 0, 0);
    Frame({});
    EXPECT_EQ(game->mode, 40);
    EXPECT_EQ(game->nextMode, 9);
    EXPECT_EQ(game->position[0], 1100.0);
    EXPECT_EQ(game->position[1], 90.0);
    EXPECT_EQ(game->position[2], 1000.0);
    EXPECT_EQ(Buffer(game->audio.teleport)->PlayCount(), 0u);

    // While leaving, forward and vertical speed run down by dt × 0.02 a step.
    game->forwardSpeed = 0.5;
    game->verticalSpeed = 0;
    Frame({}, 10);
    // The 10 ms step takes 0.2 for leaving and another 10 / 150, about 0.067, leaving about 0.233.
    EXPECT_DOUBLE_EQ(game->forwardSpeed, 0.5 - 0.2 - 10 / 150.0);
    // The next step would take more than is left, so the speed must stop at zero and not turn
    // negative.
    for (int i = 0; i < 5; ++i) Frame({}, 10);
    EXPECT_EQ(game->forwardSpeed, 0.0);
}

TEST_F(Goals, TheLastStageCompletesTheLevelWithTheTeleportSound)
{
    StartStage(2);
    // From stage 2 the next file would be 13bsp.dat; the current stage's own file must not be
    // taken for it.
    ASSERT_TRUE(h.WriteFile("maps/12bsp.dat", std::string("not the next one")));
    Place(1100, 90, 1000);
    Frame({});
    EXPECT_EQ(game->mode, 40);
    EXPECT_EQ(game->nextMode, 6);
    EXPECT_EQ(Buffer(game->audio.teleport)->PlayCount(), 1u);
    Frame({});                                       // leaving already: no second request
    EXPECT_EQ(game->mode, 40);
    EXPECT_EQ(Buffer(game->audio.teleport)->PlayCount(), 1u);
}

TEST_F(Goals, EscapeAsksForTheInGameMenuExceptWhileLeaving)
{
    StartStage(1);
    Place(2000, 90, 2000);
    struct Case { uint8_t mode, next, mode2, next2; };
    // Mode and nextMode before, then after. The last row is already leaving for the next stage,
    // and Escape must not redirect it.
    const Case cases[] = {{0, 0, 40, 3}, {20, 0, 40, 3}, {40, 9, 40, 9}};
    for (const Case& c : cases) {
        game->mode = c.mode;
        game->nextMode = c.next;
        // A frame without keys first, so that Escape goes down anew in each case.
        Frame({});
        Frame({Key::Escape});
        EXPECT_EQ(game->mode, c.mode2) << int(c.mode);
        EXPECT_EQ(game->nextMode, c.next2) << int(c.mode);
    }
}

// The clock is in milliseconds and the bonus time in seconds: 150000 of 300 is half, so level 4
// with health 37 earns 800 + 850 + 74 = 1724. The time part is not a straight line: 1600 at clock
// 0, 850 at half, 0 when used up.
TEST(LevelResult, HalfTheBonusTimeEarns200PerLevelPlus850PlusTwiceTheHealth)
{
    struct Case { int level; uint16_t bonus; uint32_t clock; int health; uint32_t base; };
    const Case cases[] = {
        {1, 120, 60000, 100, 200 + 850 + 200},
        {4, 300, 150000, 37, 800 + 850 + 74},
        {2, 120, 120000, 50, 400 + 0 + 100},          // the bonus time used up
        {3, 120, 0, 0, 600 + 1600 + 0},
    };
    for (const Case& c : cases) {
        LevelBonuses b = ComputeLevelBonuses(c.level, 1, c.clock, c.bonus, c.health, false, false);
        EXPECT_EQ(uint32_t(b.level + b.time + b.life), c.base) << c.level;
        EXPECT_EQ(b.Total(), c.base) << c.level;      // stage 1, nothing else
    }
}

}  // namespace
