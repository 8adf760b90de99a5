// Damage: the points for damage, the damage factor and formula, the shot's box test, headshots,
// the damage step, kills and combos, and explosions over the objects.
#include "tests/enemies/EnemyFixture.h"

using namespace enemytest;

namespace {

TEST(DamageFormulas, PointsForDamageRiseWithThePowerOfTheDamageUpTo150)
{
    struct Case { int32_t damage, points; };
    const Case cases[] = {{10, 0}, {50, 5}, {100, 12}, {150, 20}, {151, 20}, {5000, 20},
                          {0, 0}, {-40, 0}};                     // no NaN from a negative damage
    for (const Case& c : cases) EXPECT_EQ(DamageScore(c.damage), c.points) << c.damage;
}

TEST(DamageFormulas, TheDamageFactorDrawsItsRandomsInOrderByDistance)
{
    // Seed 1 gives 41, 18467, 6334, 26500, 19169, ...
    SeedRandom(1);
    EXPECT_DOUBLE_EQ(ShotFactor(3000), 5.0);                     // 5 + 41*15/32767
    SeedRandom(1);
    EXPECT_NEAR(ShotFactor(1500), 5 + 5 + 2 + 0 + 1.0, 1e-9);   // near: + 5 + 18467*5/32767 + 0 + 500*0.002
    SeedRandom(1);
    // Close: also + 10 + 26500*10/32767 (8) + trunc(19169*500*0.005/32767) (1) + 2.5.
    EXPECT_NEAR(ShotFactor(500), 5 + 5 + 2 + 0 + 3.0 + 10 + 8 + 1 + 2.5, 1e-9);
    double lo = 1e9, hi = 0;
    SeedRandom(7);
    for (int i = 0; i < 20000; ++i) {
        const double k = ShotFactor(2500);
        lo = std::min(lo, k);
        hi = std::max(hi, k);
    }
    EXPECT_EQ(lo, 5.0);
    EXPECT_GE(hi, 19.0);
    EXPECT_LE(hi, 20.0);                                         // 20 only at r = 32767
}

TEST(DamageFormulas, ShotDamageFallsFromTheMiddleOfTheBoxAndOnlyTheFinalDamageIsClamped)
{
    EXPECT_DOUBLE_EQ(ShotDamage(0, 30, 100, 10, 100), 15.0);     // 1.5 x k x damage / 100 in the middle
    EXPECT_NEAR(ShotDamage(65, 30, 100, 10, 100), 5.0, 1e-9);    // at the rim of a 30 x 100 box
    // Sizes summing to 0: the middle, not a division by 0.
    EXPECT_DOUBLE_EQ(ShotDamage(0, 0, 0, 10, 100), 15.0);
    // A 60 x 40 humanoid hit at its top corner (offset 79 of 50) with k 30: -2.4 before the headshot's 100.
    struct Case { float offset, a, b; bool headshot, doubled; int32_t damage; };
    const Case cases[] = {
        {79, 60, 40, true, false, 97},                           // trunc(97.6), not 100
        {79, 60, 40, true, true, 195},                           // trunc(195.2)
        {79, 60, 40, false, false, 0},                           // a graze, not a heal
        {1005, 1000, 10, false, true, 0},                        // a wide flat box's rim, doubled: still 0
        {0, 30, 100, false, true, 90},                           // 45 doubled
    };
    for (const Case& c : cases)
        EXPECT_EQ(int32_t(ShotFinalDamage(ShotDamage(c.offset, c.a, c.b, 30, 100), c.headshot, c.doubled)), c.damage)
            << c.offset << " " << c.headshot << c.doubled;
}

TEST(DamageFormulas, TheDamageDealtIsTruncatedAndHeldInThirtyTwoBits)
{
    struct Case { double damage; int32_t dealt; };
    const Case cases[] = {{12.9, 12}, {0, 0}, {-5.5, 0}, {std::nan(""), 0}, {2147483647.0, INT32_MAX},
                          {2147483648.0, INT32_MAX}, {3e9, INT32_MAX}, {HUGE_VAL, INT32_MAX}};
    for (const Case& c : cases) EXPECT_EQ(DamageDealt(c.damage), c.dealt) << c.damage;
}

TEST(DamageFormulas, AZeroComponentOfTheShotSkipsItsPlane)
{
    const float p[3] = {0, 50, 0}, pos[3] = {100, 0, 100};
    struct Case { float v[3]; bool hit; float at[3]; float offset; };
    const Case cases[] = {
        {{1, 0, 1}, true, {100, 50, 100}, 0},                    // both planes cross at the axis: x first
        {{1, 0, 0}, false, {}, 0},                               // plane x at z = 0: 100 off the axis
        {{0, 0, 1}, false, {}, 0},                               // plane z at x = 0: likewise
        {{0, 0, 1}, false, {}, 0},
        {{-1, 0, -1}, false, {}, 0},                             // behind the player
    };
    for (const Case& c : cases) {
        const ShotCrossing s = CrossShotBox(p, c.v, pos, 30, 100);
        EXPECT_EQ(s.hit, c.hit) << c.v[0] << " " << c.v[2];
        if (s.hit) {
            for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(s.point[k], c.at[k]);
            EXPECT_EQ(s.offset, c.offset);
        }
    }
    // With x zero only the plane across z can be hit; the point is on it, offset |y - mid| + |x - pos x|.
    const float q[3] = {110, 70, 0}, v[3] = {0, 0, 1};
    const ShotCrossing s = CrossShotBox(q, v, pos, 30, 100);
    ASSERT_TRUE(s.hit);
    EXPECT_FLOAT_EQ(s.point[0], 110);
    EXPECT_FLOAT_EQ(s.point[2], 100);
    EXPECT_EQ(s.offset, 20 + 10);
}

class Damage : public EnemyGame {};

TEST_F(Damage, A20LifeEnemyHitFor50DiesWithFivePointsForTheDamageAndTenForTheKill)
{
    StartRoom();
    ModelDef& m = Model(1, 30, 100, true, true);
    Script(m, EventHit, 1);
    Script(m, EventDies, 1);
    const int i = Object(1, 500, 0, 0, 20);
    game->score = 1000;
    game->DamageObject(i, 50, 0, 0, 0);
    EXPECT_EQ(Obj(i).life, 0u);
    EXPECT_EQ(Obj(i).eventNumber, EventDies);                    // "umira", not "zasazenhracem"
    EXPECT_EQ(game->score, 1015);

    // Alive after the hit: "zasazenhracem"; a negative damage changes nothing at all.
    const int j = Object(1, 600, 0, 0, 80);
    game->DamageObject(j, 30, 0, 0, 0);
    EXPECT_EQ(Obj(j).life, 50u);
    EXPECT_EQ(Obj(j).eventNumber, EventHit);
    EXPECT_EQ(game->score, 1015 + 2);                            // trunc(30^1.2 x 0.05)
    game->DamageObject(j, -500, 0, 0, 0);
    EXPECT_EQ(Obj(j).life, 50u);
    EXPECT_EQ(game->score, 1017);

    // Above 9000 nothing can be hurt; a non-enemy gives no points.
    ModelDef& crate = Model(2, 30, 30, false, false, 10000);
    Script(crate, EventDies, 1);
    const int k = Object(2, 700, 0, 0, 9001);
    game->DamageObject(k, 5000, 0, 0, 0);
    EXPECT_EQ(Obj(k).life, 9001u);
    const int n = Object(2, 800, 0, 0, 40);
    game->DamageObject(n, 100, 0, 0, 0);
    EXPECT_EQ(Obj(n).life, 0u);
    EXPECT_EQ(game->score, 1017);
}

TEST_F(Damage, ADyingObjectWithoutADeathScriptEndsItsCurrentAction)
{
    StartRoom();
    Model(1, 30, 100, true, false);
    const int i = Object(1, 500, 0, 0, 10);
    Obj(i).actionDuration = 700;
    game->DamageObject(i, 10, 0, 0, 0);
    EXPECT_EQ(Obj(i).life, 0u);
    EXPECT_EQ(Obj(i).eventNumber, EventIdle);
    EXPECT_EQ(Obj(i).actionDuration, Obj(i).event.duration[Obj(i).action]);   // StartAction set it up again
}

TEST_F(Damage, TheTopEighthIsAHeadshotExceptWithWeapon4)
{
    StartRoom();
    ModelDef& m = Model(1, 30, 100, true, true);
    Script(m, EventHit, 1);
    Script(m, EventDies, 1);
    // The eye at y 90 crosses the box 10 below its top: within 100 / 8.
    struct Case { uint8_t weapon; bool headshot; uint32_t life; int32_t score; };
    const Case cases[] = {
        // k = 5 + 0 + 5 + 2 + 0 + 0.0019 x 995.96 = 13.99; (1.5 - 40 / 65) x k = 12.38.
        {0, true, 0, 14 + 10 + 20},                              // + 100: 112 damage, 14 points, kill, headshot
        {4, false, 88, 0},                                       // 12 damage: 0 points
    };
    for (const Case& c : cases) {
        game->objects.objectCount = 0;
        const int i = Object(1, 1000, 0, 0, 100);
        game->currentWeapon = c.weapon;
        game->score = 0;
        game->ShowHudMessage("", true);
        SeedRandom(1);
        ShootAlong(1, 0, 0);
        EXPECT_EQ(Obj(i).life, c.life) << int(c.weapon);
        EXPECT_EQ(game->score, c.score) << int(c.weapon);
        EXPECT_STREQ(game->hudMessage, c.headshot ? "Headshot!!" : "") << int(c.weapon);
        EXPECT_EQ(game->hudMessageTimer, c.headshot ? 0 : 2400);
    }
    // A humanoid that is no enemy takes the 100 but shows nothing and scores nothing.
    Model(2, 30, 100, false, true, 500);
    game->objects.objectCount = 0;
    const int j = Object(2, 1000, 0, 0, 500);
    game->currentWeapon = 0;
    game->score = 0;
    SeedRandom(1);
    ShootAlong(1, 0, 0);
    EXPECT_EQ(Obj(j).life, 500u - 112u);
    EXPECT_EQ(game->score, 0);
}

TEST_F(Damage, DoubleDamageDoublesTheShotAndTheRangeLimitsIt)
{
    StartRoom();
    Model(1, 30, 100, true, false, 1000);
    const int i = Object(1, 1000, 0, 0, 1000);
    game->menu.shop[10].bought = 1;
    SeedRandom(1);
    ShootAlong(1, 0, 0);
    EXPECT_EQ(Obj(i).life, 1000u - 24u);                         // trunc(12.38 x 2)
    game->menu.shop[10].bought = 0;

    game->weapons[0].dosah = 1004;                               // the object is 1004.04 away
    ShootAlong(1, 0, 0);
    EXPECT_EQ(Obj(i).life, 976u);
    game->weapons[0].dosah = 1005;
    ShootAlong(1, 0, 0);
    EXPECT_LT(Obj(i).life, 976u);
}

TEST_F(Damage, AWeaponOfHugeDamageKillsAndDoesNotWrapToNothing)
{
    // Set past the loader's bound, close, in the middle and doubled: past 2^31, and it kills.
    for (float x : {60.0f, 300.0f}) {
        SCOPED_TRACE(x);
        StartRoom();
        Model(1, 30, 100, true, false, 1000);
        const int i = Object(1, x, 40, 0, 1000);                 // the eye at its middle
        game->menu.shop[10].bought = 1;
        game->weapons[0].damage = INT32_MAX;
        ShootAlong(1, 0, 0);
        EXPECT_EQ(Obj(i).life, 0u);
    }
}

TEST_F(Damage, AMissAlertsIdleEnemiesWithin2000ButNotOnesThatSeeThePlayer)
{
    StartRoom();
    ModelDef& m = Model(1, 30, 100, true, true);
    Script(m, EventAlert, 2);
    Script(m, EventSeesPlayer, 2);
    const int idle = Object(1, -1500, 0, 0, 100);                // behind the shot
    const int far = Object(1, 0, 0, 2100, 100);
    const int seeing = Object(1, 0, 0, -1500, 100, 0, EventSeesPlayer);
    ShootAlong(1, 0, 0);
    EXPECT_EQ(Obj(idle).eventNumber, EventAlert);
    EXPECT_EQ(Obj(idle).alertTimer, 10000);
    EXPECT_EQ(Obj(far).eventNumber, EventIdle);
    EXPECT_EQ(Obj(far).alertTimer, 0);
    EXPECT_EQ(Obj(seeing).eventNumber, EventSeesPlayer);
    EXPECT_EQ(Obj(seeing).alertTimer, 0);

    // A model without "ostrazitost" stays idle.
    Model(2, 30, 100, true, true);
    const int plain = Object(2, -1000, 0, 0, 100);
    ShootAlong(1, 0, 0);
    EXPECT_EQ(Obj(plain).eventNumber, EventIdle);
    EXPECT_EQ(Obj(plain).alertTimer, 0);
}

TEST_F(Damage, KillsWithin1499MsComboAndOneAt1500StartsAgainSilently)
{
    StartRoom();
    auto after = [&](int32_t ms) {
        game->frameClock.frameTime = ms;
        game->AdvancePlayClocks();
    };
    game->score = 0;
    game->ComboStep();                                           // the first kill: the timer was 10000
    EXPECT_EQ(game->combat.comboCounter, 0);
    EXPECT_EQ(game->combat.killTimer, 0u);
    EXPECT_EQ(game->score, 0);
    after(1499);
    game->ComboStep();
    EXPECT_STREQ(game->hudMessage, "Combo!!");
    EXPECT_EQ(game->score, 10);
    game->ShowHudMessage("", true);
    after(1500);
    game->ComboStep();
    EXPECT_EQ(game->combat.comboCounter, 0);
    EXPECT_STREQ(game->hudMessage, "");
    EXPECT_EQ(game->score, 10);

    const char* awards[] = {"Combo!!", "Double Combo!!", "Triple Combo!!", "Mega Combo!!", "Mega Combo!!"};
    const int32_t points[] = {10, 20, 30, 50, 50};
    int32_t expected = 10;
    for (int k = 0; k < 5; ++k) {
        after(100);
        game->ComboStep();
        expected += points[k];
        EXPECT_STREQ(game->hudMessage, awards[k]);
        EXPECT_EQ(game->score, expected);
    }
    // The loop stops the kill timer once it passes 5000.
    after(4999);
    after(17);
    EXPECT_EQ(game->combat.killTimer, 4999u + 17u);
    after(17);
    EXPECT_EQ(game->combat.killTimer, 5016u);
}

TEST_F(Damage, EveryLevelStartEndsTheCombo)
{
    // A kill in the frame the player died; the restart (mode 0 again) and a new level both start cold.
    StartRoom();
    for (uint8_t next : {uint8_t(0), uint8_t(7)}) {
        game->combat.killTimer = 300;
        game->combat.comboCounter = 3;
        game->nextMode = next;
        ASSERT_TRUE(game->InitLevel());
        EXPECT_EQ(game->combat.killTimer, KillTimerIdle) << int(next);
        EXPECT_EQ(game->combat.comboCounter, 0) << int(next);
        game->score = 0;
        game->ComboStep();
        EXPECT_EQ(game->score, 0) << int(next);                  // the first kill of the run
    }
}

TEST_F(Damage, AnExplosionOf100WithRadius300Deals100AtItsCentreAnd75At150)
{
    StartRoom();
    ModelDef& m = Model(1, 30, 100, true, false, 200);
    Script(m, EventHit, 1);
    const int centre = Object(1, 1000, 0, 0, 200);
    const int half = Object(1, 1000, 0, 150, 200);               // q = 22500
    const int out = Object(1, 1000, 0, 300, 200);                // q = R²: untouched
    game->score = 0;
    game->ExplodeObjects(1000, 0, 0, 100, 300);
    EXPECT_EQ(Obj(centre).life, 100u);
    EXPECT_EQ(Obj(half).life, 125u);
    EXPECT_EQ(Obj(out).life, 200u);
    EXPECT_EQ(game->score, DamageScore(100) + DamageScore(75));  // 175 effective: no bonus
    EXPECT_EQ(game->hudMessageTimer, 2400);

    // Over 200 effective on enemies: the bonus. A kill counts only the life it took.
    game->objects.objectCount = 0;
    for (int k = 0; k < 3; ++k) Object(1, 1000, 0, float(k), k == 0 ? 50u : k == 1 ? 70u : 80u);
    game->score = 0;
    game->ExplodeObjects(1000, 0, 0, 100, 300);                 // 50 + 70 + 80: not above 200
    EXPECT_EQ(game->hudMessageTimer, 2400);
    game->objects.objectCount = 0;
    for (int k = 0; k < 3; ++k) Object(1, 1000, 0, float(k), 100);
    game->score = 0;
    game->ExplodeObjects(1000, 0, 0, 100, 300);
    EXPECT_STREQ(game->hudMessage, "Extra damage bonus!!");
    // 100 (a kill), then 100 + 99.9989 and 199 + 99.9956, each sum truncated: 298. Damage 100, 99, 99.
    EXPECT_EQ(Obj(0).life, 0u);
    EXPECT_EQ(Obj(1).life, 1u);
    EXPECT_EQ(game->score, DamageScore(100) + 10 + 2 * DamageScore(99) + 200);
}

// Effect 6 stings: damage 1 over 300, which rounds to 0 on anything not at its very centre.
class HitScripts : public EnemyGame {
protected:
    static constexpr uint8_t Sting = 6;
    void SetUp() override
    {
        StartRoom(1);
        game->effects.effectDefs[Sting].damage = 1;
        game->effects.effectDefs[Sting].damageRadius = 300;
        ModelDef& m = Model(1, 30, 100, false, false);
        Script(m, EventHit, 1, Sting + 1);               // "zasazenhracem" stings in front of the object
        mark = LogRows().size();
    }
    std::vector<std::string> Warnings()
    {
        std::vector<std::string> all = LogRows(), w;
        for (size_t k = mark; k < all.size(); ++k)
            if (all[k].rfind("Warning: ", 0) == 0) w.push_back(all[k]);
        return w;
    }
    size_t mark = 0;
};

TEST_F(HitScripts, ABlastDoesNotEnterAnObjectItIsStillDamaging)
{
    // One object stinging itself, and two stinging each other: each blast hurts each object once.
    struct Case { int objects; };
    const Case cases[] = {{1}, {2}};
    for (const Case& c : cases) {
        game->objects.objectCount = 0;
        game->effects.usedEmitters = 0;
        for (int k = 0; k < c.objects; ++k) Object(1, 500 + 100.0f * k, 0, 0, 100);
        game->SpawnEffect(450, 0, 0, Sting, 0, 0, 0);    // the outer blast, then each hit script's own
        for (int k = 0; k < c.objects; ++k) {
            EXPECT_EQ(Obj(k).life, 100u) << c.objects;
            EXPECT_EQ(Obj(k).eventNumber, EventHit) << c.objects;
            EXPECT_FALSE(game->combat.inBlast[k]);
        }
        EXPECT_EQ(game->combat.blastDepth, 0);
        EXPECT_EQ(Warnings(), std::vector<std::string>{});
    }
    // Damage still lands as before: a blast of 100 on a stinging object hurts it once, by 100 x (1 - q / R²).
    game->objects.objectCount = 0;
    const int i = Object(1, 500, 0, 0, 300);
    game->ExplodeObjects(500, 0, 0, 100, 300);
    EXPECT_EQ(Obj(i).life, 200u);
}

TEST_F(HitScripts, AChainOfBlastsAmongManyObjectsStopsAtItsBudgetWithOneRow)
{
    // Twelve objects that sting each other for 0: without a bound the nested blasts would visit
    // every order of them.
    for (int k = 0; k < 12; ++k) Object(1, 500 + 5.0f * k, 0, 0, 100);
    game->SpawnEffect(450, 0, 0, Sting, 0, 0, 0);
    EXPECT_EQ(game->combat.blastDepth, 0);
    EXPECT_GT(game->combat.blastHits, BlastHitLimit);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Warning: Chyba - zacykleni pri vybuchu (objekt 10, model 1)."});
    for (int k = 0; k < 12; ++k) EXPECT_EQ(Obj(k).life, 100u);
}

TEST_F(Damage, TheSquaredRadiusOfAWideExplosionDoesNotWrap)
{
    StartRoom();
    Model(1, 30, 100, true, false, 200);
    const int i = Object(1, 40000, 0, 0, 200);                   // q = 1.6e9 below R² = 2.5e9
    game->ExplodeObjects(0, 0, 0, 100, 50000);
    EXPECT_EQ(Obj(i).life, 200u - 36u);
}

TEST_F(Damage, OnlyObjectsOfTheCurrentStageAreShotOrBlown)
{
    StartRoom();
    Model(1, 30, 100, true, false, 200);
    const int other = Object(1, 1000, 0, 0, 200);
    Obj(other).stage1 = 2;
    ShootAlong(1, 0, 0);
    game->ExplodeObjects(1000, 0, 0, 100, 300);
    EXPECT_EQ(Obj(other).life, 200u);
    Obj(other).stage2 = 1;
    game->ExplodeObjects(1000, 0, 0, 100, 300);
    EXPECT_EQ(Obj(other).life, 100u);

    // A camera outside every leaf shoots nothing.
    game->levelMap->currentLeaf = -1;
    ShootAlong(1, 0, 0);
    EXPECT_EQ(Obj(other).life, 100u);
}

}  // namespace

namespace {

const char* WallStage = "room 0 0 0 1000 600 1000 f c w\n"
                        "room 1020 0 0 3000 600 1000 f c w\n"
                        "room 1000 0 0 1020 40 1000 f c w\n"
                        "start 100 0 500\ngoal 900 0 900\n";

class Marks : public EnemyGame {
protected:
    int Spawned() const { return game->effects.usedEmitters; }
};

TEST_F(Marks, AMissMarksTheWallOneUnitShortWhenItIsWithinRangeOfThePointBeyond)
{
    StartRoom(2);
    UseTree(playertest::CompiledTree(WallStage));
    game->levelMap->currentLeaf = 0;
    Place(500, 90, 500);
    game->weapons[0].efektstopa = Trace;
    struct Case { int32_t range; bool marked; };
    for (const Case& c : {Case{569, false}, Case{570, true}}) {     // Q + 70v is 569 from the eye
        game->weapons[0].dosah = c.range;
        game->effects.usedEmitters = 0;
        ShootAlong(1, 0, 0);
        EXPECT_EQ(Spawned(), c.marked ? 1 : 0) << c.range;
        if (c.marked) {
            EXPECT_FLOAT_EQ(game->effects.emitters[0].position[0], 999);
            EXPECT_FLOAT_EQ(game->effects.emitters[0].position[1], 90);
        }
    }
    // A weapon without a trace effect marks nothing.
    game->weapons[0].efektstopa = -1;
    game->effects.usedEmitters = 0;
    ShootAlong(1, 0, 0);
    EXPECT_EQ(Spawned(), 0);

    // Walls and floors of any side, each found by its own plane.
    game->weapons[0].efektstopa = Trace;
    Place(1500, 90, 500);
    game->effects.usedEmitters = 0;
    ShootAlong(0, 0, 1);
    EXPECT_EQ(Spawned(), 1);
    EXPECT_NEAR(game->effects.emitters[0].position[2], 999, 1e-3);
    Place(1100, 300, 500);
    game->effects.usedEmitters = 0;
    ShootAlong(0, -1, 0);                                        // the floor 300 below
    EXPECT_EQ(Spawned(), 1);
    EXPECT_NEAR(game->effects.emitters[0].position[1], 1, 1e-3);

    // Nothing within the 3000 of the search: no wall close behind its end, no mark.
    StartRoom();
    game->weapons[0].efektstopa = Trace;
    Place(-1000, 90, 0);
    game->effects.usedEmitters = 0;
    ShootAlong(1, 0, 0);
    EXPECT_EQ(Spawned(), 0);
}

TEST_F(Marks, AShotAlongTheStoppingPlaneFindsNoPointToMark)
{
    const float p[3] = {0, 90, 0}, delta[3] = {3000, 0, 0}, v[3] = {1, 0, 0};
    float q[3] = {7, 7, 7};
    const BspPlane along = {0, 1, 0, -100};                      // y = 100, parallel to the shot
    EXPECT_FALSE(WallPointBefore(along, p, delta, v, q));
    EXPECT_EQ(q[0], 7);
    const BspPlane across = {-1, 0, 0, 1000};                    // x = 1000
    EXPECT_TRUE(WallPointBefore(across, p, delta, v, q));
    EXPECT_FLOAT_EQ(q[0], 999);
    EXPECT_FLOAT_EQ(q[1], 90);
}

TEST_F(Marks, AHitEnemyGetsTheTraceOnlyWhenItIsAnExplosiveAndLeavesNoWallMark)
{
    StartRoom();
    ModelDef& m = Model(1, 30, 100, true, false, 1000);
    Script(m, EventHit, 1);
    const int i = Object(1, 1000, 0, 0, 1000);
    game->weapons[0].efektstopa = Trace;                         // no damage: nothing at the enemy
    game->effects.usedEmitters = 0;
    ShootAlong(1, 0, 0);
    EXPECT_EQ(Spawned(), 0);
    const uint32_t shot = Obj(i).life;
    EXPECT_LT(shot, 1000u);

    game->weapons[0].efektstopa = Blast;                         // the bazooka's blast at the hit point
    game->effects.usedEmitters = 0;
    SeedRandom(1);
    ShootAlong(1, 0, 0);
    EXPECT_EQ(Spawned(), 1);
    EXPECT_FLOAT_EQ(game->effects.emitters[0].position[0], 1000);
    EXPECT_FLOAT_EQ(game->effects.emitters[0].position[1], 90);
    // 12 for the shot, then the blast 90 above its base: q = 8100 of 90000, 91 more.
    EXPECT_EQ(Obj(i).life, shot - 12 - 91);
    EXPECT_EQ(game->health, 100);                                // the player is 1000 away
}

TEST_F(Marks, AShotBarrelBlowsUpAndHurtsWhatStandsNearIt)
{
    StartRoom();
    ModelDef& barrel = Model(7, 20, 40, false, false, 30);
    Script(barrel, EventDies, 1, Blast + 1);
    game->objects.models[7].events[EventDies].effectParameter[0] = 20;
    ModelDef& m = Model(1, 30, 100, true, false, 200);
    Script(m, EventHit, 1);
    const int b = Object(7, 1000, 0, 0, 30, 3.14159265f);
    const int near = Object(1, 1000, 0, 150, 200);
    const int far = Object(1, 1000, 0, 600, 200);
    game->weapons[0].efektstopa = -1;
    game->weapons[0].damage = 1000;
    ShootAlong(1, -0.05f, 0);                                    // into the barrel's middle
    EXPECT_EQ(Obj(b).life, 0u);
    EXPECT_EQ(Obj(b).eventNumber, EventDies);
    EXPECT_LT(Obj(near).life, 200u);
    EXPECT_GT(Obj(near).life, 100u);
    EXPECT_EQ(Obj(far).life, 200u);
}

}  // namespace

namespace {

TEST_F(Damage, TwoEnemiesShotDead1499MsApartShowCombo)
{
    StartRoom();
    ModelDef& m = Model(1, 30, 200, true, false);
    Script(m, EventDies, 1);
    const int first = Object(1, 1000, 0, 0, 5);
    const int second = Object(1, 1000, 0, 300, 5);
    const int third = Object(1, 1000, 0, -300, 5);
    game->score = 0;
    ShootAlong(1, 0, 0);
    EXPECT_EQ(Obj(first).life, 0u);
    const int32_t afterFirst = game->score;
    EXPECT_GE(afterFirst, 10);                                   // the kill, and the damage rolled
    game->frameClock.frameTime = 1499;
    game->AdvancePlayClocks();
    ShootAlong(1000, 0, 300);
    EXPECT_EQ(Obj(second).life, 0u);
    EXPECT_STREQ(game->hudMessage, "Combo!!");
    EXPECT_GE(game->score, afterFirst + 10 + 10);                // the second kill and the combo
    game->ShowHudMessage("", true);
    game->frameClock.frameTime = 1500;
    game->AdvancePlayClocks();
    ShootAlong(1000, 0, -300);
    EXPECT_EQ(Obj(third).life, 0u);
    EXPECT_STREQ(game->hudMessage, "");                          // too late: the counter starts again
    EXPECT_EQ(game->combat.comboCounter, 0);
}

TEST_F(Marks, ABarrelThatIsShotStillLetsTheShotMarkTheWall)
{
    StartRoom();
    UseTree(playertest::CompiledTree(WallStage));
    game->levelMap->currentLeaf = 0;
    Place(500, 90, 500);
    game->weapons[0].efektstopa = Trace;
    game->weapons[0].dosah = 5000;
    Model(7, 20, 200, false, false, 300);
    const int barrel = Object(7, 800, 0, 500, 300);
    game->effects.usedEmitters = 0;
    ShootAlong(1, 0, 0);
    EXPECT_LT(Obj(barrel).life, 300u);                           // hurt
    // No enemy was hit, so the search for the wall runs; the barrel's box is what it meets first.
    ASSERT_EQ(Spawned(), 1);
    EXPECT_NEAR(game->effects.emitters[0].position[0], 800 - 20 - 1, 1e-3);
}

}  // namespace

namespace {

TEST_F(Damage, AFiredShotFliesAlongTheViewDirection)
{
    StartRoom();
    Model(1, 30, 200, true, false, 1000);
    const int ahead = Object(1, 0, 0, 1000, 1000);
    const int aside = Object(1, 1000, 0, 0, 1000);
    game->combat.shotDirection[0] = 1;                           // whatever the last shot left
    game->combat.shotDirection[2] = 0;
    Look(0, 0, 1);                                               // the camera looks along +z
    Frame({}, 17, true);                                         // a click: the pistol fires
    EXPECT_EQ(game->fireTimer, 1);
    EXPECT_FLOAT_EQ(game->combat.shotDirection[2], 1);
    EXPECT_LT(Obj(ahead).life, 1000u);
    EXPECT_EQ(Obj(aside).life, 1000u);
}

}  // namespace
