// Live effects: emitter slots, emission, the particle rings, moving emitters against walls and
// the player, area damage on the player, and what an effect does when it starts.
#include <algorithm>
#include <cmath>

#include "game/core/Log.h"
#include "tests/effects/EffectsFixture.h"

using namespace effectstest;

namespace {

// 0 stops soon, 1 endless, 2 rate 1000, 3 a fireball, 4 stops at 5000 ms
const std::string Defs = ParticleBlock("delka 100 zivotnost 100") + ParticleBlock("delka 0 frekvence 50") +
                         ParticleBlock("frekvence 1000 zivotnost 30000 delka 0") + ParticleBlock("delka 4000 zivotnost 100") +
                         ParticleBlock("delka 5000 zivotnost 100 napovrch 0") + "endoffile";
// 0 empty, 1 sound, 2 score, 3 an explosion, 4 a heal, 5 two emitters
const std::string Effects = EffectBlock() + EffectBlock("sounds 1") + EffectBlock("score 7") + EffectBlock("damage 100 300") +
                            EffectBlock("damage -25 0") + EffectBlock("particles 1 0") + "endoffile";

// Load builds the game from the definitions above, and tests then step the effects by hand with
// UpdateEffects or Run and inspect slots directly. Definitions without napovrch 0 emit into layer
// 1, so most checks look at that layer's ring and write position.
class Emitters : public EffectsGame {
protected:
    // Difficulty 0 and health 100 give the damage tests a plain starting point. The default
    // options load no test sounds, so tests that count plays pass a volume of 80.
    void Load(const Options& o = Options())
    {
        Start(Defs, Effects, o);
        game->LoadEffects();
        game->difficulty = 0;
        game->health = game->startHealth = 100;
        Mark();
    }
    // Cuts the time into 17 ms steps with the remainder last: 51 is three steps, 2000 is 117 steps
    // and one of 11. Zero makes no step.
    void Run(int ms)
    {
        for (; ms > 0; ms -= 17) game->UpdateEffects(uint16_t(ms < 17 ? ms : 17));
    }
};

} // namespace

TEST_F(Emitters, TheTwentyFirstEmitterIsRefusedAndAFinishedSlotIsReusedWithItsParticlesCleared)
{
    Load();
    EffectSystem& fx = game->effects;
    // Nineteen endless emitters and one that stops fill the 20 slots, so slot 19 is the sole
    // candidate for reuse later.
    for (int i = 0; i < 19; ++i) ASSERT_TRUE(game->StartEmitter(0, 0, 0, 1, 0, 0, 0));
    ASSERT_TRUE(game->StartEmitter(0, 0, 0, 0, 0, 0, 0));          // slot 19 stops
    EXPECT_EQ(fx.usedEmitters, MaxUsedEmitters);
    EXPECT_FALSE(game->StartEmitter(0, 0, 0, 1, 0, 0, 0));
    EXPECT_EQ(NewRows(), (Rows{"Pozor - prilis mnoho prtefektu."}));

    Run(51);                                                        // slot 19 has particles now
    bool owned = false;
    for (const Particle& p : fx.particles[1]) owned |= p.owner == 19;
    ASSERT_TRUE(owned);
    // A slot is free once its age passes the emitter's life plus its particles' life, so that the
    // last particles can still use it.
    Run(170);                                                       // 221 ms > 100 + 100: finished
    ASSERT_TRUE(game->StartEmitter(5, 6, 7, 4, 0, 0, 0));
    EXPECT_EQ(fx.usedEmitters, MaxUsedEmitters);
    EXPECT_EQ(fx.emitters[19].particleDef, 4);
    EXPECT_EQ(fx.emitters[19].age, 0u);
    EXPECT_EQ(fx.emitters[19].position[2], 7.0f);
    // A particle finds its definition and position through its owner's slot. One left alive from
    // the old emitter would suddenly be drawn as part of the new one.
    for (const Particle& p : fx.particles[1])
        if (p.owner == 19) { EXPECT_EQ(p.age, DeadParticleAge); }
    EXPECT_EQ(NewRows(), Rows{});
}

TEST_F(Emitters, EndlessEmittersNeverEndUntilTheReset)
{
    Load();
    for (int i = 0; i < MaxUsedEmitters; ++i) ASSERT_TRUE(game->StartEmitter(0, 0, 0, 1, 0, 0, 0));
    // Longer than the 31000 ms given to endless definitions and more than a 16-bit count of
    // milliseconds can hold, so neither limit may free a slot.
    Run(70000);
    EXPECT_FALSE(game->StartEmitter(0, 0, 0, 0, 0, 0, 0));
    EXPECT_GT(LiveParticles(1), 0);
    game->ResetEffects();
    EXPECT_EQ(game->effects.usedEmitters, MaxUsedEmitters);        // the counter stays
    EXPECT_EQ(LiveParticles(0) + LiveParticles(1), 0);
    EXPECT_TRUE(game->StartEmitter(0, 0, 0, 1, 0, 0, 0));          // reset slots count as finished
}

TEST_F(Emitters, RateFiftyEmitsOnTheTwentyMillisecondGridAndRateAThousandSeventeenAStep)
{
    Load();
    EffectSystem& fx = game->effects;
    ASSERT_TRUE(game->StartEmitter(0, 0, 0, 1, 0, 0, 0));
    std::vector<int> emitted;
    for (int step = 0; step < 6; ++step) {
        const int before = fx.writePosition[1];
        game->UpdateEffects(17);
        // The write position wraps at the end of the ring; adding LayerParticles before the modulo
        // keeps the difference from going negative.
        emitted.push_back((fx.writePosition[1] - before + LayerParticles) % LayerParticles);
    }
    // The ages after the steps are 17, 34, 51, 68, 85 and 102. The counts match the 20 ms marks in
    // the 17 ms from each age: 20, 40, 60, 80 and 100, then none between 102 and 118.
    EXPECT_EQ(emitted, (std::vector<int>{1, 1, 1, 1, 1, 0}));

    game->ResetEffects();
    // The reset does not lower this counter. Zeroing it and the write position makes the new
    // emitter take slot 0 and the counts start from 0.
    fx.usedEmitters = 0;
    fx.writePosition[1] = 0;
    ASSERT_TRUE(game->StartEmitter(0, 0, 0, 2, 0, 0, 0));
    game->UpdateEffects(17);
    EXPECT_EQ(fx.writePosition[1], 17);
    // Five steps of 17 make 85 particles. They live 30000 ms, so the ring is full and the first 15
    // slots have been written twice.
    Run(4 * 17);                                                    // 85 particles into 70 slots
    EXPECT_EQ(fx.writePosition[1], 85 - 70);
    EXPECT_EQ(LiveParticles(1), 70);
}

TEST_F(Emitters, TheSeventyFirstParticleOverwritesTheOldestSlotAndDrawsComeInTheirOrder)
{
    Load();
    EffectSystem& fx = game->effects;
    ASSERT_TRUE(game->StartEmitter(0, 0, 0, 2, 0, 0, 0));
    Run(4 * 17);                                                    // 68 particles
    // Copies, not references, because slot 0 is about to be overwritten. The random velocity
    // serves to tell one particle from another.
    const Particle oldest = fx.particles[1][0];
    const Particle second = fx.particles[1][1];
    // Slots 0 to 67 are taken; the three new particles go to 68, 69 and 0, leaving the write
    // position at 1.
    game->UpdateEffects(3);                                         // three more: 71st goes to slot 0
    EXPECT_EQ(fx.writePosition[1], 1);
    EXPECT_NE(fx.particles[1][0].velocity[0], oldest.velocity[0]);
    EXPECT_EQ(fx.particles[1][1].velocity[0], second.velocity[0]);
}

TEST_F(Emitters, AParticleTakesItsRandomNumbersInTheirOrder)
{
    Load();
    EffectSystem& fx = game->effects;
    ParticleDef& d = fx.particleDefs[1];
    d.startColourNoise = 20;
    d.endColourNoise = 30;
    // A direction other than zero is needed to see that it counts twice in the velocity: for 0.5
    // the result lies between 0.5 and 1.5, not between 0 and 1.
    d.direction[1] = 0.5f;
    d.fadeStart = 10;
    d.emitterLife = 31000;
    ASSERT_TRUE(game->StartEmitter(0, 0, 0, 1, 0, 0, 0));
    // Seeding with the same number before the update and before the ten draws below gives both the
    // same sequence. An extra, dropped or reordered draw during emission shows as a mismatch.
    SeedRandom(7);
    game->UpdateEffects(17);                                        // age 17: one particle
    SeedRandom(7);
    int r[10];
    for (int& v : r) v = Random();
    const Particle& p = fx.particles[1][0];
    EXPECT_EQ(p.owner, 0);
    // The order is age, three velocity axes, three start colours, three end colours.
    EXPECT_EQ(p.age, r[0] * 100 / 32767);
    for (int a = 0; a < 3; ++a) {
        const float dir = d.direction[a], s = float(50) * 0.01f, lo = dir - s, hi = dir + s;
        EXPECT_EQ(p.velocity[a], dir + lo + (hi - lo) * float(r[1 + a]) / 32767.0f) << a;
    }
    for (int c = 0; c < 3; ++c) {
        // Noise of 20 moves the channel by -20 to +20, and the sum is held at 255 rather than
        // wrapping round to a dark value.
        EXPECT_EQ(p.startColour[c], std::min(255, 255 + 2 * r[4 + c] * 20 / 32767 - 20)) << c;
        EXPECT_EQ(p.endColour[c], std::min(255, 255 + 2 * r[7 + c] * 30 / 32767 - 30)) << c;
    }
    // The fade runs from fadeStart to the end of the emitter's life in whole numbers: 7 * 255 /
    // 30990 is 0, so alpha is still 255 here.
    EXPECT_EQ(p.startAlpha, 255 - (17 - 10) * 255 / (31000 - 10));
    EXPECT_EQ(p.endAlpha, 0);
}

TEST_F(Emitters, AnEndlessEmitterFadesTowardsZeroAndNoFurther)
{
    Load();
    EffectSystem& fx = game->effects;
    fx.particleDefs[1].fadeStart = 100;
    fx.particleDefs[1].emitterLife = 31000;
    ASSERT_TRUE(game->StartEmitter(0, 0, 0, 1, 0, 0, 0));
    // At age 40017 the fade formula gives 255 - 329 = -74, so the result has to be held at 0. The
    // emitter still emits, being endless.
    fx.emitters[0].age = 40000;                                     // past its life: the fade is over
    game->UpdateEffects(17);
    EXPECT_EQ(fx.particles[1][0].startAlpha, 0);
}

TEST_F(Emitters, AMovingEmitterStopsAtAWallAndAgesToFiveThousand)
{
    Load();
    UseBox();
    EffectSystem& fx = game->effects;
    // The step would end at 1007, behind the wall. The emitter is then left at 990 instead of
    // being moved up to the wall, and its age jumps to 5000.
    ASSERT_TRUE(game->StartEmitter(990, 0, 0, 4, 1, 0, 0));        // 17 units a step towards x = 1000
    ASSERT_TRUE(game->StartEmitter(0, 0, 500, 1, 0, 0, 0.5f));      // open space ahead
    game->UpdateEffects(17);
    EXPECT_EQ(fx.emitters[0].age, 5000u);
    EXPECT_EQ(fx.emitters[0].position[0], 990.0f);
    EXPECT_EQ(fx.writePosition[0], 0);                              // life 5000: no more emission
    EXPECT_EQ(fx.emitters[1].age, 17u);
    EXPECT_FLOAT_EQ(fx.emitters[1].position[2], 508.5f);

    // Stopped for good: it ages on from 5000 and its slot finishes after life 5000 + particles 100.
    for (float v : fx.emitters[0].velocity) EXPECT_EQ(v, 0.0f);
    game->UpdateEffects(17);
    EXPECT_EQ(fx.emitters[0].age, 5017u);
    EXPECT_EQ(fx.emitters[0].position[0], 990.0f);
    // 5017 + 102 = 5119, just past the 5100 at which the slot becomes free.
    Run(6 * 17);
    ASSERT_TRUE(game->StartEmitter(0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(fx.usedEmitters, 2);                                  // slot 0 again
    EXPECT_EQ(fx.emitters[0].particleDef, 0);
}

TEST_F(Emitters, ResetSlotsAreFinishedWhateverDefinitionZeroSays)
{
    // Definition 0 endless, or with particles that outlive a dead particle's age.
    struct Case { const char* def0; Rows rows; };
    const Case cases[] = {
        {"", {"Warning: " + N + "Particle efekt 0 je nekonecny (delka 31000)."}},
        {"delka 100 zivotnost 65000", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.def0);
        // Each case needs its own definition 0, so it builds a game of its own instead of using
        // Load, and marks the log before LoadEffects to catch the warnings.
        Start(ParticleBlock(c.def0) + ParticleBlock("delka 100 zivotnost 100") + "endoffile", Effects);
        Mark();
        game->LoadEffects();
        Rows warnings;
        for (const std::string& r : NewRows())
            if (r.rfind("Warning: ", 0) == 0) warnings.push_back(r);
        EXPECT_EQ(warnings, c.rows);
        EffectSystem& fx = game->effects;
        // Started away from the origin and run for a while, so that there are live particles and
        // used slots for the reset to finish.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(game->StartEmitter(100, 0, 0, 1, 0, 0, 0));
        Run(51);
        game->ResetEffects();
        // Taken after the reset: if a finished slot emitted during the 2000 ms, a write position
        // would move even if the particle died at once.
        const uint8_t written[2] = {fx.writePosition[0], fx.writePosition[1]};
        Run(2000);
        EXPECT_EQ(LiveParticles(0) + LiveParticles(1), 0);
        EXPECT_EQ(fx.writePosition[0], written[0]);                 // nothing emitted at the origin
        EXPECT_EQ(fx.writePosition[1], written[1]);
        for (int i = 0; i < MaxUsedEmitters; ++i) EXPECT_TRUE(game->StartEmitter(0, 0, 0, 1, 0, 0, 0)) << i;
        EXPECT_EQ(NewRows(), Rows{});
        // Torn down by hand so the next case starts afresh. Clearing the pointer matters because
        // GoogleTest calls TearDown once more after the body.
        TearDown();
        game = nullptr;
    }
}

TEST_F(Emitters, AFireballHurtsThePlayerByDistanceDifficultyAndArmour)
{
    // The volume of 80 makes Start load the sounds; the hit counts below need their buffers.
    Load({2, 2, 80, true});
    UseBox();
    PlacePlayer(0, 0, 0);
    struct Case { float startZ; int difficulty; bool armour; bool invulnerable; int health, after; };
    const Case cases[] = {
        {6, 0, false, false, 100, 78},       // 5 units: 5 + 9 + 8
        {100, 0, false, false, 100, 95},     // 99 units: 5
        {6, 1, false, false, 100, 74},       // 22 x 1.2 = 26
        {6, 2, false, false, 100, 66},       // 22 x 1.55 = 34
        {6, 0, true, false, 100, 82},        // 22 x 0.833 = 18
        {6, 0, false, true, 100, 100},       // invulnerable: it passes
        {160, 0, false, false, 100, 100},    // too far
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startZ);
        game->ResetEffects();
        // Puts the fireball in slot 0, where its age is checked.
        game->effects.usedEmitters = 0;
        game->difficulty = c.difficulty;
        game->menu.shop[DamageReducingItem].bought = c.armour;
        gSettings.invulnerable = c.invulnerable;
        game->health = c.health;
        game->redFlash = 0;
        ASSERT_TRUE(game->StartEmitter(0, 0, c.startZ, 3, 0, 0, -0.1f));
        // A hit may play one of three sounds, so the sum is compared and not a single buffer's
        // count.
        const uint32_t hits = Buffer(game->audio.hit[0])->PlayCount() + Buffer(game->audio.hit[1])->PlayCount() +
                              Buffer(game->audio.hit[2])->PlayCount();
        game->UpdateEffects(10);
        EXPECT_EQ(game->health, c.after);
        const bool hit = c.after != c.health;
        // A hit sets the age to 5000; a miss leaves the 10 ms of the step.
        EXPECT_EQ(game->effects.emitters[0].age, hit ? 5000u : 10u);
        EXPECT_EQ(game->redFlash, hit ? 1 : 0);
        EXPECT_EQ(Buffer(game->audio.hit[0])->PlayCount() + Buffer(game->audio.hit[1])->PlayCount() +
                      Buffer(game->audio.hit[2])->PlayCount(),
                  hits + (hit ? 1u : 0u));
    }
    // gSettings is global and outlives this test, so later tests would otherwise inherit the last
    // case's value.
    gSettings.invulnerable = 0;
    game->menu.shop[DamageReducingItem].bought = 0;

    game->ResetEffects();
    game->effects.usedEmitters = 0;
    game->difficulty = 0;
    // Exactly the damage dealt at 5 units, so health lands on 0, which already counts as death.
    game->health = 22;
    Mark();
    ASSERT_TRUE(game->StartEmitter(0, 0, 6, 3, 0, 0, -0.1f));
    game->UpdateEffects(10);
    EXPECT_EQ(game->health, 0);
    EXPECT_EQ(Buffer(game->audio.death)->PlayCount(), 1u);
    EXPECT_EQ(NewRows(), (Rows{"Smrt fireballem"}));
}

TEST_F(Emitters, AFireballThatHitStopsAndHitsNoMoreWhateverItsLife)
{
    Load({2, 2, 80, true});
    UseBox();
    PlacePlayer(0, 0, 0);
    EffectSystem& fx = game->effects;
    // With a life of 6000 or 30000 an age of 5000 is not yet the end, so the age alone would not
    // stop a second hit.
    for (uint16_t life : {4000, 6000, 30000}) {                 // below and above the age a hit sets
        SCOPED_TRACE(life);
        game->ResetEffects();
        fx.usedEmitters = 0;
        fx.particleDefs[3].emitterLife = life;
        game->health = 100;
        ASSERT_TRUE(game->StartEmitter(0, 0, 6, 3, 0, 0, -0.1f));
        game->UpdateEffects(10);
        ASSERT_EQ(game->health, 78);
        EXPECT_EQ(fx.emitters[0].age, 5000u);
        const float at = fx.emitters[0].position[2];
        // The fireball rests 5 units from the player for 340 ms; one that still did damage would
        // take another 22 at once.
        Run(20 * 17);                                           // still within reach of the player
        EXPECT_EQ(game->health, 78);
        EXPECT_EQ(fx.emitters[0].position[2], at);
        for (float v : fx.emitters[0].velocity) EXPECT_EQ(v, 0.0f);
        EXPECT_EQ(fx.emitters[0].age, 5000u + 20 * 17);
    }
}

TEST_F(Emitters, ExplosionsAndPickUpsActOnThePlayer)
{
    Load({2, 2, 80, true});
    PlacePlayer(0, 0, 0);
    for (int difficulty : {0, 1, 2}) {
        game->difficulty = difficulty;
        game->health = 100;
        // At the centre a damage of 100 costs a tenth, 10, before the difficulty factor: 12 at
        // difficulty 1, and 15.5 cut to 15 at difficulty 2.
        game->ExplodeAt(0, 0, 0, 100, 300);
        EXPECT_EQ(game->health, 100 - (difficulty == 0 ? 10 : difficulty == 1 ? 12 : 15));
        EXPECT_EQ(game->redFlash, 1);
    }
    game->difficulty = 0;
    game->health = 100;
    // The loss falls with the squared distance: 10 * (1 - 22500 / 90000) = 7.5, of which 7 is
    // taken.
    game->ExplodeAt(150, 0, 0, 100, 300);                           // q = 22500: 7.5
    EXPECT_EQ(game->health, 93);
    game->ExplodeAt(300, 0, 0, 100, 300);                           // on the edge: nothing
    EXPECT_EQ(game->health, 93);
    // With this setting off an explosion does not hurt the player even at the centre. It is set
    // back below because it is global.
    gSettings.mesh = 0;
    game->ExplodeAt(0, 0, 0, 100, 300);
    EXPECT_EQ(game->health, 93);
    gSettings.mesh = 1;

    game->health = 90;
    game->ExplodeAt(5000, 0, 0, -25, 0);                            // a pick-up heals wherever it is
    // 90 + 25 is held at 100.
    EXPECT_EQ(game->health, 100);
    game->health = 50;
    game->SpawnEffect(0, 0, 0, 4, 0, 0, 0);
    EXPECT_EQ(game->health, 75);
    Mark();
    game->health = 5;
    // With a range of 0 the damage is not cut to a tenth: that would take 1 and leave 4, but the
    // player dies.
    game->ExplodeAt(0, 0, 0, 10, 0);
    EXPECT_EQ(game->health, 0);
    game->health = 9;
    game->SpawnEffect(0, 0, 0, 3, 0, 0, 0);                         // 10 at the spot
    EXPECT_EQ(game->health, 0);
    // The two ways to die log different numbers, 1 for range 0 and 2 for an explosion with a
    // range. SpawnEffect logs its own row before it acts.
    EXPECT_EQ(NewRows(), (Rows{"Smrt v MeshVybuch 1", "Novy efekt 3", "Smrt v MeshVybuch 2"}));
    EXPECT_EQ(Buffer(game->audio.death)->PlayCount(), 2u);
}

TEST_F(Emitters, AnEffectLogsPlaysStartsAwardsAndAnEmptyOneStillLogs)
{
    Load({2, 2, 80, true});
    PlacePlayer(0, 0, 0);
    game->score = 10;
    EXPECT_TRUE(game->SpawnEffect(1, 2, 3, 0, 0, 0, 0));
    EXPECT_TRUE(game->SpawnEffect(3000, 0, 0, 1, 0, 0, 0));
    EXPECT_TRUE(game->SpawnEffect(0, 0, 0, 2, 0, 0, 0));
    EXPECT_TRUE(game->SpawnEffect(0, 0, 0, 5, 0.5f, 0, 0));
    // An unknown number still returns true and logs the usual row, followed by the warning.
    EXPECT_TRUE(game->SpawnEffect(0, 0, 0, 39, 0, 0, 0));
    EXPECT_EQ(NewRows(), (Rows{"Novy efekt 0", "Novy efekt 1", "Novy efekt 2", "Novy efekt 5", "Novy efekt 39",
                               "Warning: Efekt 39 neexistuje."}));
    sound::SilentBuffer* ef1 = Buffer(EffectSound(game->audio, 1));
    ASSERT_NE(ef1, nullptr);
    EXPECT_EQ(ef1->PlayCount(), 1u);
    EXPECT_FALSE(ef1->IsLooping());
    EXPECT_EQ(game->score, 17);
    EXPECT_STREQ(game->hudMessage, "+7 Bonus!");
    EffectSystem& fx = game->effects;
    ASSERT_EQ(fx.usedEmitters, 2);
    // The emitters start in the order the effect lists its particles, 1 and then 0, and take the
    // velocity given to SpawnEffect.
    EXPECT_EQ(fx.emitters[0].particleDef, 1);
    EXPECT_EQ(fx.emitters[1].particleDef, 0);
    EXPECT_EQ(fx.emitters[1].velocity[0], 0.5f);

    // A position and view direction with known values make the muzzle point and the steered
    // direction predictable.
    game->position[0] = 5;
    game->viewDirection[0] = 0;
    game->viewDirection[1] = 1;
    game->FireEffect(5);                                            // at the muzzle; definition 9 is steered
    ASSERT_EQ(fx.usedEmitters, 4);
    EXPECT_EQ(fx.emitters[2].position[0], 5.0f);
    EXPECT_EQ(fx.emitters[2].position[1], -22.5f);
    // FireEffect sets the direction to three times the view direction.
    EXPECT_EQ(fx.particleDefs[SteeredParticleDef].direction[1], 3.0f);
    // No effect here uses the steered definition, so an emitter is switched to it by hand; emitter
    // 2 keeps its own and must not move.
    fx.emitters[3].particleDef = SteeredParticleDef;
    game->SteerParticleDef(SteeredParticleDef, 1, 2, 3, 40, 50, 60);   // moves every emitter of it
    EXPECT_EQ(fx.emitters[3].position[1], 50.0f);
    EXPECT_EQ(fx.emitters[2].position[1], -22.5f);
    EXPECT_EQ(fx.particleDefs[SteeredParticleDef].direction[2], 3.0f);
}

TEST_F(Emitters, WithEffectsOffEverythingButTheDrawingGoesOn)
{
    Load({0, 2, 80, true});
    UseBox();
    PlacePlayer(0, 0, 0);
    // Neither buffers nor atlas exist with effects off, so the updates below must manage without
    // them.
    EXPECT_EQ(game->effects.vertexBuffer, nullptr);
    EXPECT_EQ(game->effects.atlas, nullptr);
    ASSERT_TRUE(game->StartEmitter(0, 0, 6, 3, 0, 0, -0.1f));
    ASSERT_TRUE(game->StartEmitter(0, 0, 0, 1, 0, 0, 0));
    game->UpdateEffects(10);
    EXPECT_EQ(game->health, 78);
    game->UpdateEffects(17);
    EXPECT_GT(LiveParticles(1), 0);
    game->SpawnEffect(0, 0, 0, 2, 0, 0, 0);
    EXPECT_EQ(game->score, 7);
    EXPECT_EQ(Buffer(EffectSound(game->audio, 1))->PlayCount(), 0u);
    game->SpawnEffect(0, 0, 0, 1, 0, 0, 0);
    // Rises from 0 to 1 with effects off: sounds do not depend on the drawing.
    EXPECT_EQ(Buffer(EffectSound(game->audio, 1))->PlayCount(), 1u);
    Device()->ClearCalls();
    game->DrawEffects();
    // No device call at all, not even the lock that an empty scene makes when effects are on.
    EXPECT_EQ(Device()->CallCount(), 0u);
}

TEST_F(Emitters, TheFrameRunsTheEffectsInSeventeenMillisecondStepsThenDrawsThem)
{
    Load();
    ASSERT_TRUE(game->StartEmitter(0, 0, 0, 1, 0, 0, 0));
    game->frameClock.frameTime = 35;                                // 17, 17 and 1
    Device()->ClearCalls();
    game->RenderFrame();
    EXPECT_EQ(game->effects.emitters[0].age, 35u);
    EXPECT_EQ(game->effects.writePosition[1], 2);                   // 1 + 1 + 0 on the 20 ms grid
    // Definition 1 fills layer 1 alone, so one draw is enough.
    EXPECT_EQ(Device()->CountCalls(gfx::CallKind::DrawIndexedPrimitive), 1u);
}

TEST_F(Emitters, ALevelStartLoadsTheEffectsOnceAndThenOnlyResetsThem)
{
    Load();
    ASSERT_TRUE(game->InitLevel());                                 // loaded already: reset only
    Rows rows = NewRows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Nahravam particle efekty..."), 0);
    ASSERT_TRUE(game->StartEmitter(0, 0, 0, 1, 0, 0, 0));
    game->UpdateEffects(17);
    ASSERT_TRUE(game->InitLevel());
    EXPECT_EQ(LiveParticles(1), 0);
    // The counter survives the reset, so the last used slot is looked up through it and must read
    // as finished.
    EXPECT_EQ(game->effects.emitters[game->effects.usedEmitters - 1].age, FinishedAge);

    // A count of 0 is what makes InitLevel read the definitions again, and it is back at 5
    // afterwards.
    game->effects.particleDefCount = 0;                             // nothing loaded: the loading step
    ASSERT_TRUE(game->InitLevel());
    rows = NewRows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Nahravam particle efekty..."), 1);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), N + "Vsechny efekty uspesne nahrany."), 1);
    EXPECT_EQ(game->effects.particleDefCount, 5);
}

TEST_F(Emitters, AParticleOfTheLongestLifeDiesInsteadOfWrappingBackToLife)
{
    Load();
    EffectSystem& fx = game->effects;
    // The largest 16-bit value. An age of 65530 + 17 = 65547 would wrap to 11, well below the
    // life, and the particle would start over.
    fx.particleDefs[1].particleLife = 65535;
    ASSERT_TRUE(game->StartEmitter(0, 0, 0, 1, 0, 0, 0));
    fx.emitters[0].age = 1;                                         // no emission in the next step
    // Placed in layer 0 although definition 1 emits into layer 1, so no new particle can overwrite
    // it.
    Particle& p = fx.particles[0][0];
    p.owner = 0;
    p.age = 65530;
    game->UpdateEffects(17);
    EXPECT_EQ(p.age, 65535);                                        // not below the life: dead
}
