// Object animation and movement on small fixtures: the sine tables, headings, the key and turn
// choices of an action start, distance limits and speeds, the action loop with its round limit,
// disappearing corpses, phase blending, carrying the player, and the faults of broken scripts
// (no actions, zero durations and shares, missing keys, a corpse that turns).
#include <cmath>

#include "tests/objects/ObjectFixture.h"

using namespace objtest;

namespace {

class ObjectMovement : public ObjectGame {};

TEST_F(ObjectMovement, TheTablesWrapTheAngleAndRefuseFarOnes)
{
    Start(0);
    const Game& g = *game;
    EXPECT_EQ(g.TableSin(-0.5f), g.tableSin[578]);   // -0.5 becomes 5.7831853
    EXPECT_EQ(g.TableSin(7.0f), g.tableSin[71]);
    EXPECT_EQ(g.TableCos(7.0f), g.tableCos[71]);
    EXPECT_EQ(g.TableSin(1.57f), g.tableSin[157]);
    EXPECT_EQ(g.TableCos(2e8f), 0.0f);
    EXPECT_EQ(g.TableSin(-2e8f), 0.0f);
    EXPECT_EQ(g.TableSin(std::nanf("")), 0.0f);
    // Near the limit one step of 2pi is lost in a float: the lookup still ends, inside the table.
    const float far = g.TableSin(-9.9e7f);
    EXPECT_GE(far, -1.0f);
    EXPECT_LE(far, 1.0f);
}

TEST_F(ObjectMovement, TheTablesStepBySinglePrecisionHundredthsInExtendedPrecision)
{
    Start(0);
    for (int k = 0; k < SinTableSize; ++k) {
        const long double angle = k * static_cast<long double>(0.01f);
        EXPECT_EQ(game->tableSin[k], static_cast<float>(sinl(angle))) << k;
        EXPECT_EQ(game->tableCos[k], static_cast<float>(cosl(angle))) << k;
    }
}

TEST_F(ObjectMovement, HeadingsFaceCosAndSin)
{
    struct Case { float bx, bz, heading; } cases[] = {
        {0, -5, -1.5707963f}, {-3, 0, 3.1415927f}, {0, 0, 0.0f}, {4, 0, 0.0f}, {0, 2, 1.5707963f}, {1, 1, 0.7853982f},
        {-1, -1, -2.3561945f},
    };
    for (const Case& c : cases) EXPECT_NEAR(HeadingTo(0, 0, c.bx, c.bz), c.heading, 1e-6) << c.bx << ", " << c.bz;
    EXPECT_NEAR(HeadingTo(10, 10, 10, 5), -1.5707963f, 1e-6);
}

TEST_F(ObjectMovement, ADegreeTurnIsBroughtIntoHalfATurn)
{
    Start(0);
    game->objects.models[1].events[EventIdle] = Script({{KeepPicture, KeyNone, 350, 1000}});
    ObjectInstance& o = Place(0, 1, 0, 0, 0);
    EXPECT_NEAR(o.actionTurn, -0.1745328f, 1e-5);
    game->objects.models[1].events[EventIdle] = Script({{KeepPicture, KeyNone, 90, 1000}});
    Place(0, 1, 0, 0, 0);
    EXPECT_NEAR(o.actionTurn, 1.5707964f, 1e-5);
    game->objects.models[1].events[EventIdle] = Script({{KeepPicture, KeyNone, -270, 1000}});
    Place(0, 1, 0, 0, 0);
    EXPECT_NEAR(o.actionTurn, 1.5707964f, 1e-5);

    // The turn goes into the heading when the action ends, and the heading stays within half a turn.
    game->objects.models[1].events[EventIdle] = Script({{KeepPicture, KeyNone, 170, 100}});
    Place(0, 1, 0, 0, 0);
    for (int f = 0; f < 50; ++f) Update(101);
    EXPECT_LE(std::fabs(o.heading), 3.1415927f);
}

TEST_F(ObjectMovement, NextWrapsToTheFirstKeyOnlyWhenAtTheKey)
{
    Start(0);
    game->objects.models[1].events[EventIdle] = Script({{KeepPicture, KeyNone, 0, 1000}});
    ObjectInstance& o = Place(0, 1, 300, 0, 0, {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {300, 0, 0}});
    o.event = Script({{KeepPicture, KeyNext, 0, 1000}});
    o.action = 0;
    o.currentKey = 3;
    o.atKey = 1;
    game->StartAction(0);
    EXPECT_EQ(o.currentKey, 0);
    EXPECT_EQ(o.previousKey, 3);
    EXPECT_EQ(o.actionTargetX, 0);

    o.currentKey = 3;
    o.atKey = 0;
    o.actionTargetX = 250;
    game->StartAction(0);
    EXPECT_EQ(o.currentKey, 3);
    EXPECT_EQ(o.actionStartX, 250);
    EXPECT_EQ(o.actionTargetX, 300);
    EXPECT_EQ(o.atKey, 1);
}

TEST_F(ObjectMovement, ADistanceLimitStopsShortAndTheNextActionWalksToTheSameKey)
{
    Start(0);
    game->objects.models[1].events[EventIdle] =
        Script({{KeepPicture, KeyNext, 0, 1000, 100}, {KeepPicture, KeyNext, 0, 1000, 100}});
    ObjectInstance& o = Place(0, 1, 0, 0, 0, {{0, 0, 0}, {300, 0, 0}});
    o.atKey = 1;
    o.action = 0;
    game->StartAction(0);
    EXPECT_EQ(o.currentKey, 1);
    EXPECT_EQ(o.actionTargetX, 100);
    EXPECT_EQ(o.atKey, 0);
    Update(1001);                                    // the first action ends, the second starts
    EXPECT_EQ(o.action, 1);
    EXPECT_EQ(o.currentKey, 1);                      // still on the way to key 1
    EXPECT_EQ(o.actionStartX, 100);
    EXPECT_EQ(o.actionTargetX, 200);

    // A limit across a slope keeps the integer truncation of each axis.
    o.event = Script({{KeepPicture, 1, 0, 1000, 100}});
    o.action = 0;
    o.actionTargetX = o.actionTargetY = o.actionTargetZ = 0;
    o.keyX[1] = 300;
    o.keyY[1] = 50;
    o.keyZ[1] = 400;                                 // 500 away: f = 0.2
    game->StartAction(0);
    EXPECT_EQ(o.actionTargetX, 60);
    EXPECT_EQ(o.actionTargetY, 10);
    EXPECT_EQ(o.actionTargetZ, 80);
}

TEST_F(ObjectMovement, SpeedSetsTheDurationByTheDistance)
{
    Start(0);
    game->objects.models[1].events[EventIdle] = Script({{KeepPicture, 1, 0, 999, 0, 4}});
    ObjectInstance& o = Place(0, 1, 0, 0, 0, {{0, 0, 0}, {3, 0, 4}});
    EXPECT_EQ(o.actionDuration, 20);
    // No speed: the script's duration.
    game->objects.models[1].events[EventIdle] = Script({{KeepPicture, 1, 0, 999}});
    Place(0, 1, 0, 0, 0, {{0, 0, 0}, {3, 0, 4}});
    EXPECT_EQ(o.actionDuration, 999);
}

TEST_F(ObjectMovement, PositionsAreWholeUnitsBetweenStartAndTarget)
{
    Start(0);
    game->objects.models[1].events[EventIdle] = Script({{KeepPicture, 1, 0, 1000}, {KeepPicture, 0, 0, 1000}});
    ObjectInstance& o = Place(0, 1, 0, 0, 0, {{0, 0, 0}, {100, 30, -7}});
    Update(333);
    EXPECT_EQ(o.x, 33.0f);                           // (667 * 0 + 333 * 100) div 1000
    EXPECT_EQ(o.y, 9.0f);
    EXPECT_EQ(o.z, -2.0f);                           // truncated towards 0
    Update(667);
    EXPECT_EQ(o.x, 100.0f);
    Update(500);                                     // on the way back
    EXPECT_EQ(o.action, 1);
    EXPECT_EQ(o.x, 50.0f);
}

TEST_F(ObjectMovement, AFrameOfASecondOnFiveMillisecondActionsRuns150RoundsAndWarns)
{
    Start(1);
    Act a{KeepPicture, KeyNone, 0, 5};
    game->objects.models[1].events[EventIdle] = Script({a, a, a, a, a, a, a, a, a, a});
    ObjectInstance& o = Place(0, 1, 0, 0, 0);
    size_t mark = Mark();
    Update(1000);
    // 150 rounds of 5 ms: 250 ms are left, and the action index went round the list 15 times.
    EXPECT_EQ(o.actionElapsed, 250);
    EXPECT_EQ(o.action, 0);
    EXPECT_EQ(RowsSince(mark), (std::vector<std::string>{"Warning: Chyba - zacykleni pri tahu nepritele (1)"}));
    mark = Mark();
    Update(100);                                     // 350 ms still owed: 69 rounds, no warning
    EXPECT_EQ(o.actionElapsed, 5);                   // an action ends only once past its duration
    EXPECT_TRUE(RowsSince(mark).empty());
}

TEST_F(ObjectMovement, ADeadObjectVanishesByItsDisappearMode)
{
    Start(0);
    OpenStage();
    Eye(-500, 90, 0, 1.5707963);                     // looking along +x at the objects
    for (uint8_t m : {1, 2}) {
        MakeModel(&game->objects.models[m]);
        game->objects.models[m].events[EventIdle] = Script({{KeepPicture, KeyNone, 0, 1000}});
        game->objects.models[m].events[EventDies] = Script({{KeepPicture, KeyNone, 0, 300}});
    }
    game->objects.models[1].zmizet = 1;
    game->objects.models[2].zmizet = 0;
    ObjectInstance& vanishing = Place(0, 1, 0, 0, -100);
    ObjectInstance& staying = Place(1, 2, 0, 0, 100);
    for (int i : {0, 1}) {
        game->objects.objects[i].life = 0;
        ASSERT_TRUE(game->StartEvent(i, EventDies, 0, 0, 0));
        game->StartAction(i);
    }
    Update(200);
    EXPECT_EQ(game->objects.visibleCount, 2);
    Update(200);                                     // the dying script has played: both freeze
    EXPECT_EQ(vanishing.actionElapsed, vanishing.actionDuration);
    EXPECT_EQ(game->objects.visibleCount, 2);        // drawn once more in the frame it ended
    Update(17);
    EXPECT_EQ(game->objects.visibleCount, 1);
    EXPECT_EQ(game->objects.visible[0], 1);
    EXPECT_EQ(staying.action, 0);
    EXPECT_EQ(staying.actionElapsed, staying.actionDuration);

    // Mode 1 is not solid once dead, mode 0 is.
    const float s1[3] = {-50, 20, -100}, e1[3] = {50, 20, -100};
    const float s2[3] = {-50, 20, 100}, e2[3] = {50, 20, 100};
    EXPECT_TRUE(game->MoveClear(s1, e1, -1, false));
    EXPECT_FALSE(game->MoveClear(s2, e2, -1, false));
    EXPECT_TRUE(game->MoveClear(s2, e2, 1, false)); // unless it is the skipped object
}

TEST_F(ObjectMovement, ACorpseWhoseLastActionTurnsStopsTurning)
{
    Start(1);
    game->objects.models[1].events[EventIdle] = Script({{KeepPicture, KeyNone, 0, 1000}});
    game->objects.models[1].events[EventDies] = Script({{KeepPicture, KeyNone, 90, 300}});
    ObjectInstance& o = Place(0, 1, 0, 0, 0);
    o.life = 0;
    ASSERT_TRUE(game->StartEvent(0, EventDies, 0, 0, 0));
    game->StartAction(0);
    const float before = o.heading;
    Update(400);
    const float frozen = o.heading + o.actionTurn;   // what the drawing turns it to
    EXPECT_NEAR(frozen, before + 1.5707964f, 1e-5);
    size_t mark = Mark();
    for (int f = 0; f < 20000; ++f) Update(50);
    EXPECT_NEAR(o.heading + o.actionTurn, frozen, 1e-5);
    EXPECT_FALSE(game->quit);
    EXPECT_TRUE(RowsSince(mark).empty());
}

// The loaders keep such turns out; a script written into the slot by hand still quits, naming the object.
TEST_F(ObjectMovement, ATurnPastTenThousandRadiansQuits)
{
    Start(1);
    game->objects.models[1].events[EventIdle] = Script({{KeepPicture, KeyNone, -2000000, 1000}});
    size_t mark = Mark();
    Place(0, 1, 0, 0, 0);
    EXPECT_TRUE(game->quit);
    EXPECT_EQ(RowsSince(mark), (std::vector<std::string>{
                                   "Error: Moc velka rotace",
                                   "Error: &nbsp;&nbsp;&nbsp;&nbsp;Objekt 0, model 1, event 0, akce 0: otoceni -34906.6, smer 0."}));
}

TEST_F(ObjectMovement, BlendingMorphsFromThePreviousStep)
{
    const Movement m = Move(1000, {{1, 30}, {2, 70}});
    struct Case { uint32_t elapsed; uint8_t a, b; float t; } cases[] = {
        {150, 1, 2, 50}, {650, 2, 1, 50}, {0, 1, 2, 0}, {300, 1, 2, 100}, {1150, 1, 2, 50}, {1000, 2, 1, 98.571426f},
    };
    for (const Case& c : cases) {
        PhaseBlend b = BlendPhases(m, c.elapsed);
        EXPECT_EQ(b.a, c.a) << c.elapsed;
        EXPECT_EQ(b.b, c.b) << c.elapsed;
        EXPECT_NEAR(b.t, c.t, 1e-3) << c.elapsed;
        EXPECT_EQ(PhaseShown(m, c.elapsed), c.a) << c.elapsed;
    }

    // Broken movements stay inside their steps: no total, a share of 0, shares short of 100, no steps.
    EXPECT_EQ(BlendPhases(Move(0, {{3, 50}, {4, 50}}), 700).a, 3);
    PhaseBlend zero = BlendPhases(Move(1000, {{3, 0}, {4, 0}}), 500);
    EXPECT_EQ(zero.a, 4);
    EXPECT_EQ(zero.t, 100.0f);
    PhaseBlend shortShares = BlendPhases(Move(1000, {{3, 10}, {4, 10}}), 900);
    EXPECT_EQ(shortShares.a, 4);
    EXPECT_EQ(shortShares.b, 3);
    EXPECT_EQ(shortShares.t, 100.0f);
    EXPECT_EQ(PhaseShown(Move(1000, {{3, 10}, {4, 10}}), 900), 4);
    EXPECT_EQ(BlendPhases(Move(1000, {}), 500).a, 0);
    EXPECT_EQ(PhaseShown(Move(1000, {}), 500), 0);
}

TEST_F(ObjectMovement, ThePhaseShownFollowsTheActionsMovement)
{
    Start(0);
    game->objects.models[1].movements[0] = Move(1000, {{1, 30}, {2, 70}});
    game->objects.models[1].movementCount = 1;
    game->objects.models[1].events[EventIdle] = Script({{0, KeyNone, 0, 2000}, {KeepPicture, KeyNone, 0, 2000}});
    ObjectInstance& o = Place(0, 1, 0, 0, 0);
    Update(150);
    EXPECT_EQ(o.phase, 1);
    Update(500);
    EXPECT_EQ(o.phase, 2);
    Update(1400);                                    // the next action keeps its picture
    EXPECT_EQ(o.action, 1);
    EXPECT_EQ(o.phase, 2);
}

TEST_F(ObjectMovement, AnObjectWithoutActionsStaysInert)
{
    Start(1);
    // Model 9 never loaded: no scripts at all.
    ObjectInstance& o = Place(0, 9, 10, 20, 30);
    size_t mark = Mark();
    for (int f = 0; f < 10; ++f) Update(100);
    EXPECT_EQ(o.action, 0);
    EXPECT_EQ(o.x, 10.0f);
    EXPECT_EQ(o.y, 20.0f);
    EXPECT_EQ(o.z, 30.0f);
    EXPECT_TRUE(RowsSince(mark).empty());

    // A list that ends with no idle script to fall back to freezes on its last action.
    game->objects.models[2].events[EventAlert] = Script({{KeepPicture, KeyNone, 0, 100}, {KeepPicture, KeyNone, 0, 100}});
    ObjectInstance& p = Place(1, 2, 0, 0, 0);
    ASSERT_TRUE(game->StartEvent(1, EventAlert, 0, 0, 0));
    game->StartAction(1);
    for (int f = 0; f < 10; ++f) Update(100);
    EXPECT_EQ(p.action, 1);
    EXPECT_EQ(p.actionElapsed, p.actionDuration);
}

TEST_F(ObjectMovement, AZeroDurationWarnsAndStandsAtTheTarget)
{
    Start(1);
    game->objects.models[1].events[EventIdle] = Script({{KeepPicture, 1, 0, 0}});
    ObjectInstance& o = Place(0, 1, 0, 0, 0, {{0, 0, 0}, {80, 0, 0}});
    size_t mark = Mark();
    Update(17);
    EXPECT_EQ(o.x, 80.0f);
    EXPECT_LT(o.action, 1);
    const auto rows = RowsSince(mark);
    EXPECT_EQ(CountRows(rows, "Warning: Doba=0, tohle dopadne spatne!"), 1);
}

TEST_F(ObjectMovement, KeysPastTheCountWarnAndKeysPastTheTableLeaveTheTarget)
{
    Start(1);
    game->objects.models[1].events[EventIdle] = Script({{KeepPicture, KeyNone, 0, 1000}});
    ObjectInstance& o = Place(0, 1, 5, 0, 5, {{100, 0, 0}, {200, 0, 0}});
    size_t mark = Mark();
    o.event = Script({{KeepPicture, 4, 0, 1000}});   // slot 4 was never filled
    o.action = 0;
    game->StartAction(0);
    EXPECT_EQ(o.actionTargetX, 0);
    o.event = Script({{KeepPicture, 60, 1002, 1000}});   // past the ten slots
    o.actionTargetX = 7;
    game->StartAction(0);
    EXPECT_EQ(o.actionTargetX, 7);
    EXPECT_EQ(RowsSince(mark), (std::vector<std::string>{"Warning: Chyba v objekt.key!!! - objekt=0, key=4, keys=2",
                                                         "Warning: Chyba v objekt.key!!! - objekt=0, key=60, keys=2"}));

    // No keys at all: "hrac" and "keyhrac" keep key 0 and never index past the table.
    o.keyCount = 0;
    o.currentKey = 0;
    o.atKey = 1;
    o.event = Script({{KeepPicture, KeyPlayer, TurnKeyPlayer, 1000}});
    game->StartAction(0);
    EXPECT_EQ(o.currentKey, 0);
    EXPECT_EQ(o.facingKey, 0);
}

TEST_F(ObjectMovement, TheNearerKeyOfTheTwoNeighboursIsTakenForThePlayer)
{
    Start(0);
    game->objects.models[1].events[EventIdle] = Script({{KeepPicture, KeyNone, 0, 1000}});
    ObjectInstance& o = Place(0, 1, 0, 0, 0, {{0, 0, 0}, {500, 0, 0}, {-500, 0, 0}});
    game->position[0] = -400;
    o.event = Script({{KeepPicture, KeyPlayer, TurnKeyPlayer, 1000}});
    o.action = 0;
    o.atKey = 1;
    game->StartAction(0);
    EXPECT_EQ(o.currentKey, 2);                      // behind key 0 is the last key
    EXPECT_EQ(o.facingKey, 2);
    EXPECT_NEAR(o.actionTurn, -3.1415927f, 1e-5);    // heading pi, brought to -pi
    // "antikeyhrac" turns away from the player.
    o.currentKey = 0;
    o.actionTargetX = 0;
    o.heading = 0;
    o.event = Script({{KeepPicture, KeyNone, TurnAntiKeyPlayer, 1000}});
    game->StartAction(0);
    EXPECT_EQ(o.facingKey, 1);
    EXPECT_NEAR(o.actionTurn, 0.0f, 1e-6);
}

TEST_F(ObjectMovement, ARisingPlatformCarriesThePlayer)
{
    Start(0);
    OpenStage();
    MakeModel(&game->objects.models[5], 8, 12, 1, 80, 16);
    game->objects.models[5].norotate = 1;
    game->objects.models[5].events[EventIdle] = Script({{KeepPicture, 1, 0, 1000}, {KeepPicture, 0, 0, 1000}});
    ObjectInstance& lift = Place(0, 5, 0, 0, 0, {{0, 0, 0}, {0, 300, 0}});
    Eye(0, 106, 0);                                  // feet on the platform's top
    Update(100);                                     // up by 30: the feet are inside the box
    EXPECT_EQ(lift.y, 30.0f);
    EXPECT_DOUBLE_EQ(game->position[1], 136.0);
    // A player standing away from it stays.
    Eye(400, 106, 0);
    Update(100);
    EXPECT_EQ(lift.y, 60.0f);
    EXPECT_DOUBLE_EQ(game->position[1], 106.0);
    // Flying is never carried.
    gSettings.fly = 1;
    Eye(0, 150, 0);
    Update(100);
    EXPECT_DOUBLE_EQ(game->position[1], 150.0);
}

TEST_F(ObjectMovement, AnObjectMovingIntoThePlayerPushesIt)
{
    Start(0);
    OpenStage();
    MakeModel(&game->objects.models[5]);
    game->objects.models[5].events[EventIdle] = Script({{KeepPicture, 1, 0, 1000}, {KeepPicture, 0, 0, 1000}});
    ObjectInstance& pusher = Place(0, 5, 0, 0, 0, {{0, 0, 0}, {300, 0, 0}});
    Eye(50, 60, 0);                                  // the box [35, 65] is clear of [-20, 20]
    Update(100);                                     // to [10, 50]: into the player's side
    EXPECT_EQ(pusher.x, 30.0f);
    EXPECT_DOUBLE_EQ(game->position[0], 80.0);
    EXPECT_DOUBLE_EQ(game->position[1], 60.0);
    EXPECT_DOUBLE_EQ(game->position[2], 0.0);
}

// A wall, the floor or a standing object touching the player's box is not the moving object's box:
// an object far away moves without carrying the player.
TEST_F(ObjectMovement, AFarObjectDoesNotCarryAPlayerTouchingWallsOrObjects)
{
    struct Case {
        const char* what;
        double eye[3];
        bool crate;                                  // a standing crate under the feet
    };
    const Case cases[] = {
        {"in a corner of the stage", {-4995, -915, -4995}, false},
        {"against a wall", {-4995, 0, 0}, false},
        {"on the floor", {0, -915, 0}, false},
        {"on a standing crate", {0, 135, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(0);
        OpenStage();
        MakeModel(&game->objects.models[5]);
        game->objects.models[5].events[EventIdle] = Script({{KeepPicture, 1, 0, 1000}, {KeepPicture, 0, 0, 1000}});
        MakeModel(&game->objects.models[6]);         // no scripts: it stands
        ObjectInstance& lift = Place(0, 5, 2000, 0, 0, {{2000, 0, 0}, {2000, 300, 0}});
        if (c.crate) Place(1, 6, 0, 0, 0);           // top at 50, the feet at 45
        Eye(c.eye[0], c.eye[1], c.eye[2]);
        Update(100);
        EXPECT_EQ(lift.y, 30.0f);
        EXPECT_DOUBLE_EQ(game->position[0], c.eye[0]);
        EXPECT_DOUBLE_EQ(game->position[1], c.eye[1]);
        EXPECT_DOUBLE_EQ(game->position[2], c.eye[2]);
        TearDown();
    }
}

} // namespace
