// Player movement on small stages: standing, jumping, stepping up, sliding along a wall at an
// angle, flying, the start-area box from stage 2, the forward speed a held key settles at, and
// falling out of the world.
#include <cmath>

#include "tests/player/PlayerFixture.h"

using namespace playertest;
namespace Key = input::Key;

namespace {

const float RoomLo[3] = {0, 0, 0}, RoomHi[3] = {2000, 300, 2000};

class Movement : public PlayerGame {};

TEST_F(Movement, StandingStillOnTheFloorRunsNoPushOutAndDoesNotMove)
{
    Start(255);
    UseTree(BoxRoom(RoomLo, RoomHi));
    Place(500, 90, 500);
    for (int i = 0; i < 60; ++i) {
        Frame({});
        ASSERT_FALSE(game->airborne) << "step " << i;
        ASSERT_EQ(game->pushOutCorrections, 0u) << "step " << i;
    }
    EXPECT_EQ(game->position[0], 500.0);
    EXPECT_EQ(game->position[1], 90.0);
    EXPECT_EQ(game->position[2], 500.0);
    EXPECT_EQ(game->verticalSpeed, 0.0);
}

TEST_F(Movement, AJumpCannotBeRepeatedInTheAir)
{
    Start(80);
    UseTree(BoxRoom(RoomLo, RoomHi));
    Place(500, 90, 500);
    Frame({Key::LShift});
    EXPECT_DOUBLE_EQ(game->verticalSpeed, 0.7);
    EXPECT_DOUBLE_EQ(game->position[1], 93.0);
    Frame({});
    // Pressing again while rising: the speed keeps falling by the gravity of the step.
    double before = game->verticalSpeed;
    double y = game->position[1];
    Frame({Key::Space});
    EXPECT_DOUBLE_EQ(game->verticalSpeed, before - 17 * 0.002);
    EXPECT_DOUBLE_EQ(game->position[1], y + 17 * (before - 17 * 0.002));
    Frame({});
    before = game->verticalSpeed;
    Frame({}, 17, false, true);                      // the right button jumps too
    EXPECT_DOUBLE_EQ(game->verticalSpeed, before - 17 * 0.002);
    EXPECT_EQ(Buffer(game->audio.jump)->PlayCount(), 1u);

    // Back on the floor a jump works again, and the landing sounded.
    for (int i = 0; i < 200 && game->airborne; ++i) Frame({});
    ASSERT_FALSE(game->airborne);
    EXPECT_NEAR(game->position[1], 90.0, 3.0);
    EXPECT_EQ(Buffer(game->audio.fall)->PlayCount(), 1u);
    Frame({Key::RShift});
    EXPECT_DOUBLE_EQ(game->verticalSpeed, 0.7);
    EXPECT_EQ(Buffer(game->audio.jump)->PlayCount(), 2u);
}

TEST_F(Movement, ATwentyUnitStepLiftsTheWalkingPlayer)
{
    Start(255);
    // Floor at 0 up to x = 500, then a step up to 20.
    UseTree(CompiledTree("room 0 0 0 500 300 1000 f c w\n"
                         "room 500 20 0 1500 300 1000 f c w\n"
                         "start 100 0 500\ngoal 1400 20 500\n"));
    Place(400, 90, 500);
    Look(1, 0, 0);
    double highest = 0;
    for (int i = 0; i < 30; ++i) {
        Frame({Key::Up});
        highest = std::max(highest, game->position[1]);
    }
    EXPECT_GT(game->position[0], 600.0);             // walked on over the step
    EXPECT_EQ(game->position[1], 110.0);             // feet on the step, raised in quarter units
    EXPECT_LT(highest, 110.5);
    EXPECT_FALSE(game->airborne);
}

TEST_F(Movement, AStepIsClimbedOnlyWithRoom29AboveTheFeet)
{
    Start(255);
    // Just under the 29 units of head room a ledge is climbed; a higher one is a wall.
    struct Case { int height; bool climbed; };
    for (const Case& c : {Case{28, true}, Case{30, false}}) {
        const std::string h = std::to_string(c.height);
        UseTree(CompiledTree("room 0 0 0 500 300 1000 f c w\n"
                             "room 500 " + h + " 0 1500 300 1000 f c w\n"
                             "start 100 0 500\ngoal 1400 " + h + " 500\n"));
        Place(400, 90, 500);
        Look(1, 0, 0);
        game->forwardSpeed = 0;
        for (int i = 0; i < 30; ++i) Frame({Key::Up});
        if (c.climbed) {
            EXPECT_GT(game->position[0], 600.0) << c.height;
            EXPECT_EQ(game->position[1], 90.0 + c.height) << c.height;
        } else {
            EXPECT_LE(game->position[0] + 15, 500.0) << c.height;
            EXPECT_EQ(game->position[1], 90.0) << c.height;
        }
    }
}

TEST_F(Movement, AWallAtAnAngleKeepsTheComponentAlongTheWall)
{
    Start(255);
    // A box room cut by the wall x + z = 1400, facing the room.
    const float k = float(std::sqrt(0.5));
    UseTree(ConvexRoom({{1, 0, 0, 0}, {-1, 0, 0, 2000}, {0, 1, 0, 0}, {0, -1, 0, 300}, {0, 0, 1, 0},
                        {0, 0, -1, 2000}, {-k, 0, -k, 1400 * k}},
                       RoomLo, RoomHi));
    Place(700, 90, 500);
    Look(1, 0, 0);
    for (int i = 0; i < 40; ++i) Frame({Key::Up});   // up against the wall by now
    const double x0 = game->position[0], z0 = game->position[2];
    EXPECT_LT(x0 + z0, 1400.0 - 15.0);
    for (int i = 0; i < 20; ++i) Frame({Key::Up});
    const double dx = game->position[0] - x0, dz = game->position[2] - z0;
    // Along the wall: x grows as much as z shrinks, and the push along +x is not lost.
    EXPECT_GT(dx, 20 * 17 * 0.3);
    EXPECT_NEAR(dx, -dz, 0.05 * dx);
    EXPECT_LE(game->position[0] + game->position[2], 1400.0 - 15.0);
    EXPECT_TRUE(game->PointEmpty(game->position[0], game->position[1], game->position[2]));
}

TEST_F(Movement, APillarBetweenTheProbesIsStoppedByTheCheckOfTheNewPosition)
{
    Start(255);
    // A 5 x 5 pillar at x 600-605, z 500-505: walking along z = 495 it passes between the push-out
    // probes at z 480, 495 and 510, so only the check of the new position stops the player.
    UseTree(CompiledTree("room 0 0 0 1000 300 500 f c w\n"
                         "room 0 0 505 1000 300 1000 f c w\n"
                         "room 0 0 0 600 300 1000 f c w\n"
                         "room 605 0 0 1000 300 1000 f c w\n"
                         "start 100 0 100\ngoal 900 0 900\n"));
    ASSERT_FALSE(game->PointEmpty(602, 150, 502));
    for (int dt : {17, 5}) {
        Place(500, 90, 495);
        Look(1, 0, 0);
        game->forwardSpeed = 0;
        for (int i = 0; i < 80; ++i) Frame({Key::Up}, dt);
        EXPECT_LT(game->position[0] + 15, 600.0) << dt;   // the box never reaches the pillar
        EXPECT_GT(game->position[0] + 15, 600.0 - 17) << dt;
        EXPECT_EQ(game->position[1], 90.0) << dt;
        EXPECT_EQ(game->position[2], 495.0) << dt;
    }
}

TEST_F(Movement, FlyingHasNoGravityAndNoCollision)
{
    Start(255);
    UseTree(BoxRoom(RoomLo, {1000, 300, 1000}));
    gSettings.fly = 1;
    Place(500, 200, 500);
    for (int i = 0; i < 20; ++i) Frame({});
    EXPECT_EQ(game->position[1], 200.0);             // hangs in the air
    EXPECT_FALSE(game->airborne);

    // Along the full view direction, up and through the wall.
    const float k = float(std::sqrt(0.5));
    Look(k, k, 0);
    for (int i = 0; i < 60; ++i) Frame({Key::W});
    EXPECT_GT(game->position[0], 1100.0);
    EXPECT_GT(game->position[1], 700.0);
    EXPECT_NEAR(game->position[0] - 500, game->position[1] - 200, 1e-6);
    EXPECT_FALSE(game->PointEmpty(game->position[0], game->position[1], game->position[2]));
    gSettings.fly = 0;
}

TEST_F(Movement, FromStageTwoTheStartAreaBoxStopsThePlayer)
{
    Start(255);
    const int start[3] = {1000, 0, 1000};
    for (int stage : {1, 2}) {
        UseTree(BoxRoom(RoomLo, RoomHi), start);
        game->stage = stage;
        Place(400, 90, 1000);
        Look(1, 0, 0);
        game->forwardSpeed = 0;
        for (int i = 0; i < 60; ++i) Frame({Key::Up});
        if (stage == 1) {
            EXPECT_GT(game->position[0], 1000.0);    // walked through the start area
        } else {
            EXPECT_LE(game->position[0] + 15, 700.0);  // stopped at its face x = 700
            EXPECT_GT(game->position[0] + 15, 690.0);
        }
    }
}

TEST_F(Movement, AHeldForwardKeySettlesJustUnderOne)
{
    Start(255);
    UseTree(BoxRoom({-100000, 0, 0}, {100000, 300, 1000}));
    Place(0, 90, 500);
    Look(1, 0, 0);
    for (int dt : {17, 5}) {
        for (int i = 0; i < 30; ++i) Frame({Key::Up}, dt);
        EXPECT_DOUBLE_EQ(game->forwardSpeed, 1.0 - dt / 150.0) << dt;
    }
    // With the speed boots the limit is 1.2; the key released, friction stops the player.
    game->menu.shop[8].bought = 1;
    for (int i = 0; i < 30; ++i) Frame({Key::W}, 17);
    EXPECT_DOUBLE_EQ(game->forwardSpeed, 1.2 - 17 / 150.0);
    for (int i = 0; i < 30; ++i) Frame({}, 17);
    EXPECT_EQ(game->forwardSpeed, 0.0);
    // Backwards and the strafe limits.
    for (int i = 0; i < 30; ++i) Frame({Key::Down, Key::Left}, 17);
    EXPECT_DOUBLE_EQ(game->forwardSpeed, -1.2 + 17 / 150.0);
    EXPECT_DOUBLE_EQ(game->strafeSpeed, -0.35 + 17 / 300.0);
}

TEST_F(Movement, BelowTheBottomOfTheWorldThePlayerDies)
{
    Start(80);
    UseTree(ConvexRoom({{0, 1, 0, 100000}}, {-1000, -100000, -1000}, {1000, 1000, 1000}));  // open space
    Place(0, -3000, 0);
    game->health = 100;
    int steps = 0;
    while (game->position[1] >= -3584 && steps < 200) {
        EXPECT_EQ(game->health, 100);
        Frame({});
        ++steps;
    }
    EXPECT_LT(game->position[1], -3584.0);
    EXPECT_EQ(game->health, 0);
    EXPECT_EQ(Buffer(game->audio.death)->PlayCount(), 1u);
    Frame({});
    EXPECT_EQ(Buffer(game->audio.death)->PlayCount(), 1u);   // once
    EXPECT_EQ(game->verticalSpeed, -1.5);                     // at its limit by now
}

TEST_F(Movement, AFloorMetByTheHorizontalPushOutIsSkipped)
{
    Start(255);
    UseTree(BoxRoom(RoomLo, RoomHi));
    // The probe 90 below the eye crosses the floor: its plane has no horizontal part.
    game->previousPosition[0] = 500; game->previousPosition[1] = 90; game->previousPosition[2] = 500;
    game->position[0] = 510; game->position[1] = 60; game->position[2] = 500;
    game->walkTime = 77;
    game->PushOut(0, -90, 0, false);
    EXPECT_EQ(game->position[0], 510.0);
    EXPECT_EQ(game->position[1], 60.0);
    EXPECT_EQ(game->position[2], 500.0);
    EXPECT_EQ(game->pushOutCorrections, 0u);
    EXPECT_EQ(game->walkTime, 77u);                  // a floor is no wall
    // The vertical push-out lifts the probe out of the floor along the normal, and 2 more.
    game->PushOut(0, -90, 0, true);
    EXPECT_DOUBLE_EQ(game->position[1], 60 + 30 * 1.01 + 2);
    EXPECT_EQ(game->walkTime, 77u);
}

TEST_F(Movement, AFootstepEvery400MsOfWalkingOnTheGround)
{
    Start(80);
    UseTree(BoxRoom(RoomLo, RoomHi));
    Place(500, 90, 500);
    Look(1, 0, 0);
    auto steps = [&] {
        uint32_t n = 0;
        for (Sound* s : game->audio.step) n += Buffer(s)->PlayCount();
        return n;
    };
    struct Case { uint32_t from, to; std::initializer_list<uint8_t> keys; bool console; uint32_t sounds; };
    const Case cases[] = {
        {390, 407, {Key::Up}, false, 1},             // crossed 400 while walking
        {400, 417, {Key::Up}, false, 0},             // 400 and 417 lie in the same 400 ms
        {790, 807, {}, false, 0},                    // no movement key
        {1190, 1207, {Key::Left}, false, 1},         // strafing counts
        {1590, 1607, {Key::D}, true, 0},             // the letters are the console's
        {1990, 2007, {Key::Down}, true, 1},          // the arrows are not
    };
    uint32_t total = 0;
    for (const Case& c : cases) {
        game->consoleOpen = c.console;
        game->previousLevelClock = c.from;
        game->levelClock = c.to;
        Frame(c.keys, 1);
        total += c.sounds;
        EXPECT_EQ(steps(), total) << c.from;
    }
    game->consoleOpen = false;
    // In the air there is no footstep.
    Place(500, 200, 500);
    game->previousLevelClock = 2390;
    game->levelClock = 2407;
    Frame({Key::Up}, 1);
    EXPECT_EQ(steps(), total);
}

TEST(SegmentBox, TheFarthestCrossingStrictlyInsideAFaceWins)
{
    const float mn[3] = {0, 0, 0}, mx[3] = {10, 10, 10};
    struct Case { float s[3], e[3]; float best; BspPlane plane; };
    const Case cases[] = {
        {{-5, 5, 5}, {5, 5, 5}, 25, {-1, 0, 0, 0}},        // into the x = min face
        {{-5, 5, 5}, {15, 5, 5}, 225, {1, 0, 0, -10}},     // through both: the far one
        {{5, 5, 5}, {5, 5, 20}, 25, {0, 0, 1, -10}},       // out of z = max
        {{5, 20, 5}, {5, 5, 5}, 100, {0, 1, 0, -10}},      // down through y = max
        {{-5, 0, 5}, {5, 0, 5}, 0, {0, 0, 0, 0}},          // along an edge: not strictly inside
        {{-5, 5, 5}, {0, 5, 5}, 0, {0, 0, 0, 0}},          // ends on the face: t = 1 is not a crossing
    };
    for (const Case& c : cases) {
        float best = 0;
        BspPlane plane = {0, 0, 0, 0};
        SegmentBoxHit(c.s, c.e, mn, mx, &best, &plane);
        EXPECT_FLOAT_EQ(best, c.best);
        EXPECT_EQ(plane.a, c.plane.a);
        EXPECT_EQ(plane.b, c.plane.b);
        EXPECT_EQ(plane.c, c.plane.c);
        EXPECT_EQ(plane.d, c.plane.d);
    }
    // A nearer crossing than the best so far changes nothing.
    float best = 1000;
    BspPlane plane = {9, 9, 9, 9};
    const float s[3] = {-5, 5, 5}, e[3] = {15, 5, 5};
    SegmentBoxHit(s, e, mn, mx, &best, &plane);
    EXPECT_EQ(best, 1000);
    EXPECT_EQ(plane.a, 9);
}

}  // namespace
