// Enemies: the five triggers of the object pass and the effect of an action with its attack roll.
#include <algorithm>
#include <climits>
#include <utility>

#include "tests/enemies/EnemyFixture.h"

using namespace enemytest;

namespace {

// Player room and object room joined only by a 20 x 20 slit on the line from the eye at
// (500, 90, 500) to the middle of a 30 x 100 object at (1500, 0, 500).
const char* SlitStage = "room 0 0 0 1000 600 1000 f c w\n"
                        "room 1000 60 490 1020 80 510 f c w\n"
                        "room 1020 0 0 3000 600 1000 f c w\n"
                        "start 100 0 500\ngoal 900 0 900\n";
// Two rooms with solid between them.
const char* ApartStage = "room 0 0 0 1000 600 1000 f c w\n"
                         "room 2000 0 0 3000 600 1000 f c w\n"
                         "start 100 0 500\ngoal 900 0 900\n";

// The least and the most of n draws of f.
template <class F>
std::pair<int32_t, int32_t> Spread(int n, F f)
{
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (int k = 0; k < n; ++k) {
        const int32_t v = f();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return {lo, hi};
}

class Enemies : public EnemyGame {
protected:
    // An idle 30 x 100 enemy at (1000, 0, 1000) facing +x, with "vidihrace" and "ostrazitost".
    int Watcher()
    {
        ModelDef& m = Model(1, 30, 100, true, true);
        Script(m, EventSeesPlayer, 2);
        Script(m, EventAlert, 2);
        return Object(1, 1000, 0, 1000, 100);
    }
    int HitSounds()
    {
        int n = 0;
        for (Sound* s : game->audio.hit) n += int(Buffer(s)->PlayCount());
        return n;
    }
};

TEST_F(Enemies, AnEnemySeesThePlayerOnlyInFrontOfItAboveAFacingOf04)
{
    StartRoom();
    const int i = Watcher();
    struct Case { double facing; uint8_t event, fly; bool sees; };
    const Case cases[] = {
        {0.41, EventIdle, 0, true},   {0.399, EventIdle, 0, false}, {-1.0, EventIdle, 0, false},
        {0.41, EventAlert, 0, true},  {0.9, EventHit, 0, false},     // only idle or alert enemies look
        {0.41, EventIdle, 1, false},                                  // flying hides the player
    };
    for (const Case& c : cases) {
        for (double dist : {400.0, 1900.0}) {                        // no distance limit
            Obj(i).eventNumber = c.event;
            gSettings.fly = c.fly;
            Place(1000 + dist * c.facing, 90, 1000 + dist * std::sqrt(1 - c.facing * c.facing));
            game->ObjectTriggers(i);
            EXPECT_EQ(Obj(i).eventNumber, c.sees ? uint8_t(EventSeesPlayer) : c.event) << c.facing << " " << dist;
        }
    }
    gSettings.fly = 0;
}

TEST_F(Enemies, SightNeedsOneFreeLineAndLosingItFallsBackToAlertEvenWhileFlying)
{
    StartRoom();
    UseTree(playertest::CompiledTree(ApartStage));
    ModelDef& m = Model(1, 30, 100, true, true);
    Script(m, EventSeesPlayer, 2);
    Script(m, EventAlert, 2);
    const int i = Object(1, 2500, 0, 500, 100, 3.14159265f);    // faces the player, behind solid
    Place(500, 90, 500);
    game->ObjectTriggers(i);
    EXPECT_EQ(Obj(i).eventNumber, EventIdle);

    for (uint8_t fly : {0, 1}) {
        gSettings.fly = fly;
        Obj(i).eventNumber = EventSeesPlayer;
        game->ObjectTriggers(i);
        EXPECT_EQ(Obj(i).eventNumber, EventAlert) << int(fly);
    }
    gSettings.fly = 0;

    // In the open it keeps seeing, whichever way it faces.
    StartRoom();
    const int j = Watcher();
    Obj(j).heading = 3.14159265f;
    Obj(j).eventNumber = EventSeesPlayer;
    Place(1500, 90, 1000);
    game->ObjectTriggers(j);
    EXPECT_EQ(Obj(j).eventNumber, EventSeesPlayer);
}

TEST_F(Enemies, NearAndFarFireOnlyOnTheFrameThePlayerCrossesTheirCircles)
{
    StartRoom();
    ModelDef& m = Model(2, 30, 100, false, false, 10000);
    Script(m, EventNear, 1);
    Script(m, EventFar, 1);
    const int i = Object(2, 1000, 0, 0, 10000);
    auto step = [&](double from, double to) {
        Place(1000 + from, 0, 0);
        game->position[0] = 1000 + to;
        Obj(i).eventNumber = EventIdle;
        game->ObjectTriggers(i);
        return Obj(i).eventNumber;
    };
    EXPECT_EQ(step(400, 380), EventNear);                       // 387.3 crossed inwards
    EXPECT_EQ(step(380, 370), EventIdle);                       // inside: nothing more
    EXPECT_EQ(step(370, 390), EventIdle);                       // leaving the near circle: nothing
    EXPECT_EQ(step(390, 386), EventNear);

    // Far is measured to key point 0, wherever the object has walked.
    Obj(i).x = -2000;
    EXPECT_EQ(step(440, 450), EventFar);                        // 447.2 crossed outwards
    EXPECT_EQ(step(450, 460), EventIdle);
    EXPECT_EQ(step(400, 440), EventIdle);
}

TEST_F(Enemies, AHealingPickUpStaysWhileTheHealthIsFull)
{
    StartRoom();
    ModelDef& m = Model(3, 20, 40, false, false, 10000);
    m.zmizet = 3;
    Script(m, EventPickedUp, 1, Heal + 1);
    const int i = Object(3, 1000, 0, 0, 10000);
    auto walkOver = [&] {
        Place(1200, 0, 0);
        game->position[0] = 1050;                                // into the 109.5 circle
        game->ObjectTriggers(i);
    };
    walkOver();
    EXPECT_EQ(Obj(i).eventNumber, EventIdle);
    EXPECT_EQ(Obj(i).life, 10000u);
    game->health = 90;
    game->position[0] = 1040;                                    // still inside: no second look
    game->previousPosition[0] = 1050;
    game->ObjectTriggers(i);
    EXPECT_EQ(Obj(i).eventNumber, EventIdle);
    walkOver();
    EXPECT_EQ(Obj(i).eventNumber, EventPickedUp);
    EXPECT_EQ(Obj(i).life, 0u);                                  // disappear mode 3: gone at once

    // A pick-up whose effect does not act on the player alone is taken at full health.
    ModelDef& gem = Model(4, 20, 40, false, false, 10000);
    Script(gem, EventPickedUp, 1, Shot + 1);
    const int j = Object(4, 1000, 0, 0, 10000);
    game->health = 100;
    Place(1200, 0, 0);
    game->position[0] = 1050;
    game->ObjectTriggers(j);
    EXPECT_EQ(Obj(j).eventNumber, EventPickedUp);
    EXPECT_EQ(Obj(j).life, 10000u);
}

TEST(AttackRoll, TheHitChanceFallsWithDistanceAndRisesCloseUp)
{
    SeedRandom(1);
    EXPECT_EQ(AttackChanceBase(500, 1), 30 + 33 + 0);            // 41 x 33 / 32767 = 0
    const auto [lo, hi] = Spread(40000, [] { return AttackChanceBase(500, 1); });
    EXPECT_EQ(lo, 63);
    EXPECT_GE(hi, 95);
    EXPECT_LE(hi, 96);
    // Far away nothing is drawn.
    SeedRandom(1);
    EXPECT_EQ(AttackChanceBase(3000, 2), 20);
    EXPECT_EQ(AttackChanceBase(4000, 0), 8);
    EXPECT_EQ(AttackChanceBase(2600, 1), 20);
    EXPECT_EQ(AttackChanceBase(1000, 0), 25);
    EXPECT_EQ(Random(), 41);
}

TEST_F(Enemies, AShotStrengthOf100DoesDamageInTheRangeOfTheDifficulty)
{
    StartRoom();
    struct Case { int difficulty; int32_t lo, hi; };
    const Case cases[] = {{0, 3, 7}, {1, 3, 8}, {2, 4, 10}};
    for (const Case& c : cases) {
        game->difficulty = c.difficulty;
        SeedRandom(3);
        // 7 needs a draw of 32767.
        const auto [lo, hi] = Spread(300000, [&] { return game->ScaleByDifficulty(AttackDamage(100, 1000)); });
        EXPECT_EQ(lo, c.lo) << c.difficulty;
        EXPECT_EQ(hi, c.hi) << c.difficulty;
    }
    // Close up the multiplier grows: at 0 units X = 3..7 + 5 + 0..10.
    SeedRandom(3);
    const auto [lo, hi] = Spread(40000, [] { return AttackDamage(100, 0); });
    EXPECT_EQ(lo, 8);
    EXPECT_GE(hi, 19);
    EXPECT_LE(hi, 22);
}

TEST_F(Enemies, FullCoverOfTheEightPointsButAFreeMiddleCosts24)
{
    StartRoom();
    UseTree(playertest::CompiledTree(SlitStage));
    Model(1, 30, 100, true, true);
    const int i = Object(1, 1500, 0, 500, 100);
    Place(500, 90, 500);
    EXPECT_EQ(game->SightCover(i), 24);
    Obj(i).z = 450;                                              // the middle behind the wall too
    EXPECT_EQ(game->SightCover(i), 24 + 15);
    StartRoom();
    const int j = Watcher();
    EXPECT_EQ(game->SightCover(j), 0);
}

TEST_F(Enemies, AnAttackHurtsFlashesAndSoundsUnlessInvulnerable)
{
    StartRoom(2);
    game->difficulty = 2;
    Model(1, 30, 100, true, true);
    const int i = Object(1, 100, 0, 0, 100, 3.14159265f);       // 134 away, aiming straight at the eye
    game->PlayActionEffect(i, Shot + 1, 0, 0, 0, 0);
    EXPECT_LT(game->health, 100);
    EXPECT_GE(game->health, 100 - 28);                           // X up to 7 + 4 + 7, x 1.55
    EXPECT_EQ(game->redFlash, 1);
    EXPECT_EQ(HitSounds(), 1);

    // Invulnerable, dead, or an object that is dead itself: no attack.
    game->health = 100;
    game->redFlash = 0;
    gSettings.invulnerable = 1;
    for (int k = 0; k < 20; ++k) game->PlayActionEffect(i, Shot + 1, 0, 0, 0, 0);
    gSettings.invulnerable = 0;
    Obj(i).life = 0;
    game->PlayActionEffect(i, Shot + 1, 0, 0, 0, 0);
    EXPECT_EQ(game->health, 100);
    EXPECT_EQ(game->redFlash, 0);
    Obj(i).life = 100;

    // Effect numbers at or past the loaded count do nothing.
    game->effects.effectDefs[EffectCount].shotStrength = 100;
    game->PlayActionEffect(i, EffectCount + 1, 0, 0, 0, 0);
    game->PlayActionEffect(i, 255, 0, 0, 0, 0);
    EXPECT_EQ(game->health, 100);

    // The blow that kills: health 0, the death sound and its row.
    game->health = 1;
    game->PlayActionEffect(i, Shot + 1, 0, 0, 0, 0);
    EXPECT_EQ(game->health, 0);
    EXPECT_EQ(game->redFlash, 1);
    EXPECT_EQ(Buffer(game->audio.death)->PlayCount(), 1u);
    const std::vector<std::string> rows = LogRows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Smrt v MeshPlayEffect"), 1);

    // Nobody shoots at the dead.
    game->redFlash = 0;
    game->PlayActionEffect(i, Shot + 1, 0, 0, 0, 0);
    EXPECT_EQ(game->redFlash, 0);
}

TEST_F(Enemies, TheAimErrorOfAHeadingFarOutOfRangeStillEnds)
{
    // Near 2e8 a float step of 2pi changes nothing: the wrap takes whole turns first.
    StartRoom();
    Model(1, 30, 100, true, true);
    const float headings[] = {3e8f, -3e8f, 2.5e8f + 3.14159265f, 1e30f, INFINITY, -INFINITY, std::nanf("")};
    for (float h : headings) {
        game->objects.objectCount = 0;
        const int i = Object(1, 2000, 0, 0, 100, h);
        game->health = 100;
        SeedRandom(1);
        game->PlayActionEffect(i, Shot + 1, 0, 0, 0, 0);
        EXPECT_GE(game->health, 0) << h;
        EXPECT_TRUE(Obj(i).heading == h || std::isnan(h)) << h;                 // the wrap is the aim's alone
    }
}

}  // namespace

namespace {

class ActionEffects : public Enemies {
protected:
    // Starts effect b (number + 1) for object i and returns the first emitter it made.
    Emitter Spawned(int i, uint8_t b, int32_t x, int32_t y, int32_t z, int16_t f)
    {
        game->effects.usedEmitters = 0;
        game->PlayActionEffect(i, b, x, y, z, f);
        EXPECT_GE(game->effects.usedEmitters, 1);
        return game->effects.emitters[0];
    }
    static void ExpectAt(const Emitter& e, float x, float y, float z, float vx = 0, float vy = 0, float vz = 0)
    {
        EXPECT_NEAR(e.position[0], x, 1e-3);
        EXPECT_NEAR(e.position[1], y, 1e-3);
        EXPECT_NEAR(e.position[2], z, 1e-3);
        EXPECT_NEAR(e.velocity[0], vx, 1e-6);
        EXPECT_NEAR(e.velocity[1], vy, 1e-6);
        EXPECT_NEAR(e.velocity[2], vz, 1e-6);
    }
};

TEST_F(ActionEffects, AnEffectStartsInFrontOfTheObjectOrWhereTheShotHit)
{
    StartRoom();
    const int i = Watcher();                                     // at (1000, 0, 1000), facing +x, 30 x 100
    ExpectAt(Spawned(i, Trace + 1, 0, 0, 0, 0), 1030, 50, 1000); // f 0: the middle
    ExpectAt(Spawned(i, Trace + 1, 0, 0, 0, 20), 1030, 80, 1000);
    ExpectAt(Spawned(i, Trace + 1, 5, 6, 7, 20), 1030, 80, 1000);   // no wound flag: the point is not used
    ExpectAt(Spawned(i, Blood + 1, 5, 6, 7, 20), 5, 6, 7);          // blood starts at the wound
    ExpectAt(Spawned(i, Blood + 1, 0, 0, 0, 20), 1030, 80, 1000);
    Obj(i).heading = 1.5707963f;                                 // facing +z
    ExpectAt(Spawned(i, Trace + 1, 0, 0, 0, 0), 1000 + game->TableCos(1.5707963f) * 30, 50,
             1000 + game->TableSin(1.5707963f) * 30);

    // Invulnerable: the attack misses, its effect still starts.
    gSettings.invulnerable = 1;
    ExpectAt(Spawned(i, Shot + 1, 0, 0, 0, 0), 1000 + game->TableCos(1.5707963f) * 30, 50,
             1000 + game->TableSin(1.5707963f) * 30);
    gSettings.invulnerable = 0;
    EXPECT_EQ(game->health, 100);
}

TEST_F(ActionEffects, AFireballLeaves50UnitsTowardsThePlayerAndAlongTheHeadingWhenThereIsNoDirection)
{
    StartRoom();
    const int i = Watcher();
    Place(1000, 50, 1400);                                       // 400 from the middle along +z
    ExpectAt(Spawned(i, Fireball + 1, 0, 0, 0, 0), 1000, 100 - 50, 1050, 0, 0, 1);
    ExpectAt(Spawned(i, Fireball + 1, 0, 0, 0, 40), 1000, 100 - 40, 1050, 0, 0, 1);
    Place(1300, 450, 1000);                                      // up and along +x: (0.6, 0.8, 0)
    ExpectAt(Spawned(i, Fireball + 1, 0, 0, 0, 0), 1030, 50 + 40, 1000, 0.6f, 0.8f, 0);
    Place(1000, 50, 1000);                                       // the player in its middle
    Obj(i).heading = 0;
    ExpectAt(Spawned(i, Fireball + 1, 0, 0, 0, 0), 1050, 50, 1000, 1, 0, 0);
}

TEST_F(ActionEffects, AHealthPickUpRaises90To100And50To75)
{
    StartRoom(2);
    ModelDef& m = Model(3, 20, 40, false, false, 10000);
    m.zmizet = 3;
    Script(m, EventPickedUp, 1, Heal + 1);
    for (int32_t from : {90, 50}) {
        game->objects.objectCount = 0;
        const int i = Object(3, 1000, 0, 0, 10000);
        game->health = from;
        Place(1200, 0, 0);
        game->position[0] = 1050;
        game->ObjectTriggers(i);
        EXPECT_EQ(game->health, from == 90 ? 100 : 75) << from;
        EXPECT_EQ(Obj(i).life, 0u);
    }
    // A "heal" of +25 kills a player of 20 with its row.
    game->ExplodeAt(0, 0, 0, 25, 0);
    game->health = 20;
    game->ExplodeAt(0, 0, 0, 25, 0);
    EXPECT_EQ(game->health, 0);
    const std::vector<std::string> rows = LogRows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Smrt v MeshVybuch 1"), 1);
}

TEST_F(ActionEffects, AnExplosionOnThePlayersSpotDeals10Or12Or15ByDifficulty)
{
    StartRoom(2);
    for (int d : {0, 1, 2}) {
        game->difficulty = d;
        game->health = 100;
        game->ExplodeAt(0, 90, 0, 100, 300);
        EXPECT_EQ(game->health, 100 - (d == 0 ? 10 : d == 1 ? 12 : 15)) << d;
    }
    game->health = 15;
    game->ExplodeAt(0, 90, 0, 100, 300);
    EXPECT_EQ(game->health, 0);
    const std::vector<std::string> rows = LogRows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Smrt v MeshVybuch 2"), 1);
}

}  // namespace
