// Live effects: starting effects and emitters, steering the weapons' stream, and the simulation
// of emitters, fireballs and particles in steps of at most 17 ms.
#include <cmath>
#include <cstdio>

#include "game/core/Log.h"
#include "game/core/Random.h"
#include "game/core/Settings.h"
#include "game/shell/Game.h"

namespace {

// Decides when a slot may be given to a new emitter. Emission stops at emitterLife, but the slot
// is held for one particleLife more so that the last particles can die out: with emitterLife 500
// and particleLife 1000 it is finished from age 1501. An endless emitter is finished only through
// spent.
bool Finished(const Emitter& e, const ParticleDef& d)
{
    return e.spent || (d.emitterLife < EndlessEmitter && e.age > uint32_t(d.emitterLife) + d.particleLife);
}

uint8_t NoisyChannel(uint8_t channel, uint8_t noise)
{
    // Shifts the channel by an amount between -noise and +noise. The sum is done in int and
    // clamped before the cast, since a byte would wrap: channel 250 with noise 20 can reach 270
    // and becomes 255.
    const int v = channel + (2 * Random() * noise) / RandomMax - noise;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The alpha of a particle born at emitter age `age`: fading from fadeStart towards emitterLife,
// never below 0 (endless emitters fade past their life).
uint8_t FadedAlpha(uint8_t alpha, uint32_t age, const ParticleDef& d)
{
    // The alpha falls linearly over the time from fadeStart to emitterLife. With alpha 200,
    // fadeStart 400 and emitterLife 1400, age 900 gives a drop of 500 x 200 / 1000 = 100, so 100
    // is left.
    if (d.fadeStart == 0 || age < d.fadeStart) return alpha;
    // The product needs 64 bits: the age of an endless emitter keeps growing, and times 255 it
    // passes 32 bits after less than five hours.
    const uint64_t drop = uint64_t(age - d.fadeStart) * alpha / uint32_t(d.emitterLife - d.fadeStart);
    return drop >= alpha ? 0 : uint8_t(alpha - drop);
}

} // namespace

void Game::ResetEffects()
{
    // usedEmitters and the write positions keep their values. The slots below usedEmitters are now
    // spent, so StartEmitter finds them finished and reuses them.
    for (Emitter& e : effects.emitters) e = Emitter();
    for (auto& layer : effects.particles)
        for (Particle& p : layer) {
            p.age = DeadParticleAge;
            // The owner must remain a valid slot even for a dead particle, because UpdateEffects
            // looks up the definition through it before it can tell that the particle is dead.
            p.owner = 0;
        }
}

bool Game::StartEmitter(float x, float y, float z, uint8_t particleDef, float vx, float vy, float vz)
{
    if (particleDef >= effects.particleDefCount) {
        LogWarning("Particle efekt %d neexistuje.", particleDef);
        return false;
    }
    int taken = -1;
    // Runs through all used slots without stopping at the first finished one, so each finished
    // slot loses its particles and the last one found is taken. If slots 2 and 5 are finished,
    // both are cleared and 5 is reused.
    for (int i = 0; i < effects.usedEmitters; ++i) {
        if (!Finished(effects.emitters[i], effects.particleDefs[effects.emitters[i].particleDef])) continue;
        // Particles take position and lifetime from their owner's slot. Any left over would jump
        // to the new emitter's place and follow its definition, so they are killed before the slot
        // changes hands.
        for (auto& layer : effects.particles)
            for (Particle& p : layer)
                if (p.owner == i) p.age = DeadParticleAge;
        taken = i;
    }
    if (taken < 0) {
        if (effects.usedEmitters >= MaxUsedEmitters) {
            LogDetail("Pozor - prilis mnoho prtefektu.");
            return false;
        }
        // A new slot is opened only when no used one is finished. The count never goes down here,
        // so the loops over usedEmitters cover every slot ever started.
        taken = effects.usedEmitters++;
    }
    Emitter& e = effects.emitters[taken];
    e.particleDef = particleDef;
    e.age = 0;
    e.position[0] = x;
    e.position[1] = y;
    e.position[2] = z;
    e.velocity[0] = vx;
    e.velocity[1] = vy;
    e.velocity[2] = vz;
    e.spent = false;
    return true;
}

bool Game::SpawnEffect(float x, float y, float z, uint8_t effect, float vx, float vy, float vz)
{
    LogDetail("Novy efekt %d", effect);
    if (effect >= effects.effectDefCount) {
        LogWarning("Efekt %d neexistuje.", effect);
        // An unknown effect is only logged; the result is true here as well.
        return true;
    }
    const EffectDef& def = effects.effectDefs[effect];
    if (SoundOn() && def.soundCount > 0) {
        const double dx = position[0] - x, dy = position[1] - y, dz = position[2] - z;
        // Volume falls by 1 for each 100 units from the player: 100 at distance 0, 75 at 2500.
        // Past 10000 units the value is negative and is set to 0 before the cast to a byte.
        const double volume = std::trunc((10000.0 - std::sqrt(dx * dx + dy * dy + dz * dz)) * 0.01);
        const int pick = RandomBelow(def.soundCount);
        PlayIfOn(EffectSound(audio, def.sounds[pick]), false, uint8_t(volume < 0 ? 0 : volume), 50);
    }
    // Every particle definition of the effect gets its own emitter with the same start and
    // velocity, whereas only one of the sounds is picked. An emitter that finds no slot is left
    // out and the rest of the effect goes on.
    for (int i = 0; i < def.particleCount; ++i) StartEmitter(x, y, z, def.particleDefs[i], vx, vy, vz);
    // A radius of 0 makes ExplodeAt act on the player directly wherever the effect is, and a
    // negative damage then heals.
    if (def.damage != 0) ExplodeAt(x, y, z, def.damage, def.damageRadius);
    if (def.scoreBonus != 0) {
        score += def.scoreBonus;
        char text[HudMessageBytes];
        std::snprintf(text, sizeof text, "+%d Bonus!", def.scoreBonus);
        ShowHudMessage(text, false);
    }
    return true;
}

void Game::FireEffect(uint8_t effect)
{
    const float x = float(position[0]), y = float(position[1] - MuzzleDrop), z = float(position[2]);
    SpawnEffect(x, y, z, effect, 0, 0, 0);
    // Also pulls emitters still running from earlier shots to the current muzzle point, so the
    // stream follows the player while firing.
    SteerParticleDef(SteeredParticleDef, 3 * viewDirection[0], 3 * viewDirection[1], 3 * viewDirection[2], x, y, z);
}

void Game::SteerParticleDef(uint8_t particleDef, float dx, float dy, float dz, float x, float y, float z)
{
    // Checked against the size of the array, not the loaded count, so a number without a loaded
    // definition still writes inside the table.
    if (particleDef >= MaxParticleDefs) return;
    // The direction belongs to the definition, not to an emitter: all emitters using it send their
    // next particles the new way, while particles already born keep their velocity.
    float* d = effects.particleDefs[particleDef].direction;
    d[0] = dx;
    d[1] = dy;
    d[2] = dz;
    for (int i = 0; i < effects.usedEmitters; ++i) {
        Emitter& e = effects.emitters[i];
        if (e.particleDef != particleDef) continue;
        e.position[0] = x;
        e.position[1] = y;
        e.position[2] = z;
    }
}

void Game::UpdateEffects(uint16_t dt)
{
    EffectSystem& fx = effects;
    // Particles age before the emitters run, so one born in this step is not aged until the next.
    // Dead ones fail the lifetime test and stay as they are.
    for (auto& layer : fx.particles)
        for (Particle& p : layer)
            if (p.age < fx.particleDefs[fx.emitters[p.owner].particleDef].particleLife)
                p.age = uint16_t(p.age + dt > 0xFFFF ? 0xFFFF : p.age + dt);   // never wraps back to life

    for (int i = 0; i < fx.usedEmitters; ++i) {
        Emitter& e = fx.emitters[i];
        if (e.spent) continue;                       // a reset slot neither moves nor emits
        const ParticleDef& d = fx.particleDefs[e.particleDef];
        e.age += dt;

        const float* v = e.velocity;
        // An emitter slower than this on every axis counts as standing and is tested neither
        // against walls nor against the player.
        if (std::fabs(v[0]) > 0.001f || std::fabs(v[1]) > 0.001f || std::fabs(v[2]) > 0.001f) {
            const float to[3] = {e.position[0] + v[0] * dt, e.position[1] + v[1] * dt, e.position[2] + v[2] * dt};
            // The whole step is tested before the position changes, so a blocked emitter stays at
            // its last clear point.
            if (!MoveClear(e.position, to, -1, false)) {
                // Where emitterLife is 5000 or less, this age ends emission in the same step,
                // through the check further down. With emitterLife 2000 and particleLife 1000 the
                // slot also counts as finished at once.
                e.age = 5000;
                for (float& c : e.velocity) c = 0;   // stopped by the wall for good
            } else {
                for (int a = 0; a < 3; ++a) e.position[a] = to[a];
                FireballTest(e, d);
            }
        }

        // Past its life the emitter only waits for its particles; Finished releases the slot
        // later.
        if (d.emitterLife < EndlessEmitter && e.age >= d.emitterLife) continue;
        const uint32_t period = EmissionPeriod(d);
        // Counts the period boundaries between age and age + dt, so with equal steps the fractions
        // carry over without a stored remainder. Rate 50 gives a period of 20 ms; with dt 17, age
        // 85 yields 102/20 - 85/20 = 1 particle and age 102 yields 119/20 - 102/20 = 0.
        const uint32_t n = (e.age + dt) / period - e.age / period;
        const int L = d.layer;
        const float s = float(d.directionNoise) * 0.01f;
        for (uint32_t j = 0; j < n; ++j) {
            // Each layer is a ring shared by all emitters. When it is full the oldest entry is
            // overwritten, even if that particle is still alive.
            Particle& p = fx.particles[L][fx.writePosition[L]];
            p.owner = uint8_t(i);
            p.age = uint16_t(d.rate * j + uint32_t(Random()) * (d.particleLife / 10u) / RandomMax);
            for (int a = 0; a < 3; ++a) {
                const float lo = d.direction[a] - s, hi = d.direction[a] + s;
                // The direction enters twice, once here and once through lo, so the result lies
                // within s of double the direction: direction 3 with noise 50 gives 5.5 to 6.5.
                p.velocity[a] = d.direction[a] + lo + (hi - lo) * float(Random()) / float(RandomMax);
            }
            for (int c = 0; c < 3; ++c) p.startColour[c] = NoisyChannel(d.startColour[c], d.startColourNoise);
            for (int c = 0; c < 3; ++c) p.endColour[c] = NoisyChannel(d.endColour[c], d.endColourNoise);
            // Alpha is fixed at birth from the emitter's age. Particles already in flight do not
            // change when the emitter fades further.
            p.startAlpha = FadedAlpha(d.startAlpha, e.age, d);
            p.endAlpha = FadedAlpha(d.endAlpha, e.age, d);
            fx.writePosition[L] = uint8_t((fx.writePosition[L] + 1) % LayerParticles);
        }
    }
}

void Game::FireballTest(Emitter& e, const ParticleDef& d)
{
    // Runs after the emitter has moved, for any moving emitter. The hit zone is an upright
    // cylinder around the player's position: under 100 units across the ground and under 100 in
    // height. An invulnerable player leaves the fireball flying.
    const double dx = e.position[0] - position[0], dy = e.position[1] - position[1], dz = e.position[2] - position[2];
    const double flat = dx * dx + dz * dz;
    if (!(flat < 10000.0 && std::fabs(dy) < 100.0 && e.age < d.emitterLife) || gSettings.invulnerable) return;
    e.age = 5000;
    for (float& c : e.velocity) c = 0;               // spent on the player: it hits once
    // Damage grows towards the centre. At 50 units flat is 2500, giving 5 + 7 = 12; at flat 40 it
    // is 5 + 9 + 8 = 22. Difficulty is applied before the shop item and each step drops the
    // fraction: 12 at difficulty 1 becomes 14, then 11 with the item.
    int32_t damage = 5 + int32_t(std::floor((10000.0 - flat) / 1000.0));
    if (flat < 50.0) damage += 8;
    damage = ScaleByDifficulty(damage);
    if (menu.shop[DamageReducingItem].bought) damage = int32_t(damage * 0.8333333333333334);
    HurtPlayer(damage, "Smrt fireballem");
}
