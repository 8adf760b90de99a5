// Enemies: the events the player starts by being seen, coming near, walking off or picking an
// object up, and what an action's effect does: an attack on the player, a fireball or particles.
#include <cmath>

#include "game/audio/Audio.h"
#include "game/core/Log.h"
#include "game/core/Random.h"
#include "game/core/Settings.h"
#include "game/objects/Damage.h"
#include "game/shell/Game.h"

namespace {

// An index counted from 0: PlayActionEffect reaches it with b = 18.
constexpr int   FireballEffect = 17;
// A cosine: the player must be within about 66 degrees of the heading on either side.
constexpr float FacingLimit    = 0.4f;
// This and the next two limits are squared distances, compared without taking a root.
constexpr float NearSq         = 150000.0f;      // about 387 units
constexpr float PickUpSq       = 12000.0f;       // about 110 units
constexpr float FarSq          = 200000.0f;      // about 447 units around key point 0

float SquaredDistance(const double p[3], float x, float y, float z)
{
    const double dx = p[0] - x, dy = p[1] - y, dz = p[2] - z;
    return float(dx * dx + dy * dy + dz * dz);
}

// Gives point k, from 0 to 8, of the sight set; w is the corners' distance from the middle on each
// axis. For k = 6 the corner is (6 - 1) % 4 = 1, so the point is x + w, z - w at height b.
void SightPoint(const ObjectInstance& o, float b, float w, float low, int k, float out[3])
{
    // 0: the middle; 1-4: four low corners; 5-8: four corners at the top.
    static const float Corner[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    if (k == 0) {
        out[0] = o.x;
        out[1] = o.y + b * 0.5f;
        out[2] = o.z;
        return;
    }
    const float* c = Corner[(k - 1) % 4];
    out[0] = o.x + c[0] * w;
    out[1] = o.y + (k <= 4 ? low : b);
    out[2] = o.z + c[1] * w;
}

}  // namespace

// True at the first free line from the player's position, so a hidden object costs all nine tests.
// The caller must have checked the object's model number.
bool Game::SightSetVisible(int i, float w, float low)
{
    const ObjectInstance& o = objects.objects[i];
    const float b = objects.models[o.model].height[0];
    const float eye[3] = {float(position[0]), float(position[1]), float(position[2])};
    for (int k = 0; k < 9; ++k) {
        float point[3];
        SightPoint(o, b, w, low, k, point);
        if (MoveClear(eye, point, i, false)) return true;
    }
    return false;
}

// The sum is taken off the chance to hit. With everything blocked it is 8 x 3 + 15 = 39, more than
// the 35 that AttackChanceBase gives at most from 1000 units on. Like SightSetVisible, it needs a
// checked model number.
int32_t Game::SightCover(int i)
{
    const ObjectInstance& o = objects.objects[i];
    const ModelDef& m = objects.models[o.model];
    const float eye[3] = {float(position[0]), float(position[1]), float(position[2])};
    int32_t cover = 0;
    for (int k = 1; k < 9; ++k) {
        float point[3];
        SightPoint(o, m.height[0], m.horizontalExtent[0], 10, k, point);
        if (!MoveClear(eye, point, i, false)) cover += 3;
    }
    float middle[3];
    SightPoint(o, m.height[0], m.horizontalExtent[0], 10, 0, middle);
    if (!MoveClear(eye, middle, i, false)) cover += 15;
    return cover;
}

// The steps run in order on the same object, so an event started by one is already seen by the
// later ones in the same call.
void Game::ObjectTriggers(int i)
{
    if (i < 0 || i >= objects.objectCount) return;
    ObjectInstance& o = objects.objects[i];
    if (o.model >= MaxModels) return;
    const ModelDef& m = objects.models[o.model];
    const float a = m.horizontalExtent[0];

    // 1. Sees the player: in front of it, through one free line to the sight points.
    if (o.eventNumber == EventIdle || o.eventNumber == EventAlert) {
        const double ux = position[0] - o.x, uz = position[2] - o.z;
        const double l = std::sqrt(ux * ux + uz * uz);
        // The dot product of the heading and the unit vector to the player, on the ground plane. A
        // player exactly above or below gives 0 and is not seen.
        const double facing = l > 0 ? (TableCos(o.heading) * ux + TableSin(o.heading) * uz) / l : 0.0;
        // The line tests stand after the cheap conditions, so they run only for a living object
        // that faces the player.
        if (o.life > 0 && !gSettings.fly && facing > FacingLimit && SightSetVisible(i, 0.65f * a, 10) &&
            StartEvent(i, EventSeesPlayer, 0, 0, 0))
            StartAction(i);
    }

    // 2-4. Circles around the object and its first key point, each on the frame the player crosses it.
    const float now = SquaredDistance(position, o.x, o.y, o.z);
    // An event needs the last position outside and the new one inside: going from 400 to 380 units
    // starts EventNear, while staying at 380 does not start it again.
    const float before = SquaredDistance(previousPosition, o.x, o.y, o.z);
    if (m.events[EventNear].actionCount > 0 && o.life > 0 && now < NearSq && !(before < NearSq) &&
        StartEvent(i, EventNear, 0, 0, 0))
        StartAction(i);

    if (m.events[EventPickedUp].actionCount > 0 && o.life > 0 && now < PickUpSq && !(before < PickUpSq)) {
        // A pick-up that acts on the player directly (a heal) stays while the health is full.
        const int e = m.events[EventPickedUp].effect[0] - 1;
        // Effect numbers are stored plus one, so 0, for none, becomes -1 and fails the first test.
        const bool direct = e >= 0 && e < effects.effectDefCount && effects.effectDefs[e].damageRadius == 0 &&
                            effects.effectDefs[e].damage != 0;
        // A pick-up refused at full health has used up the crossing: the player must leave the
        // circle and come back to try again.
        if (!(direct && health >= startHealth) && StartEvent(i, EventPickedUp, 0, 0, 0)) {
            StartAction(i);
            // Life is cleared directly, without DamageObject, so there is no death event and no
            // score, and the steps below skip the object.
            if (m.zmizet == 3) o.life = 0;
        }
    }

    if (m.events[EventFar].actionCount > 0 && o.life > 0) {
        const float kx = float(o.keyX[0]), ky = float(o.keyY[0]), kz = float(o.keyZ[0]);
        // The reverse crossing, from inside to outside, around the key point and not the object's
        // present place.
        if (!(SquaredDistance(position, kx, ky, kz) < FarSq) && SquaredDistance(previousPosition, kx, ky, kz) < FarSq &&
            StartEvent(i, EventFar, 0, 0, 0))
            StartAction(i);
    }

    // 5. Lost sight: no free line to the wider set, whichever way it faces.
    if (o.eventNumber == EventSeesPlayer && o.life > 0 && !SightSetVisible(i, a, 0) &&
        StartEvent(i, EventAlert, 0, 0, 0))
        StartAction(i);
}

// Both distance cuts apply past 3500: difficulty 2 gives 35 - 15 - 7 = 13 there. Close up the
// chance rises: at 400 units q is 40, so difficulty 1 gives 30 + 40 = 70 before the random part.
int32_t AttackChanceBase(int32_t distance, int difficulty)
{
    int32_t g = difficulty == 0 ? 25 : difficulty == 1 ? 30 : 35;
    if (distance > 2500) g -= difficulty == 2 ? 15 : 10;
    if (distance > 3500) g -= 7;
    if (distance < 1000) {
        const int32_t q = (1000 - distance) / 15;
        g += q + Random() * q / RandomMax;
    }
    return g;
}

// At 400 units with both draws 0, x is 3 + 3 = 6, so a shotStrength of 250 gives 15. From 1000
// units on, only the first draw counts.
int32_t AttackDamage(uint16_t shotStrength, int32_t distance)
{
    int32_t x = 3 + Random() * 4 / RandomMax;
    if (distance < 1000) {
        x += (1000 - distance) / 200;
        x += Random() * ((1000 - distance) / 100) / RandomMax;
    }
    return int32_t(shotStrength * 0.01 * x);
}

// Rolls the attack on the player first, then shows the effect whether or not it hit. b is the
// effect number plus one, with 0 for none; f is how far below the object's top the effect starts.
void Game::PlayActionEffect(int i, uint8_t b, int32_t x, int32_t y, int32_t z, int16_t f)
{
    if (i < 0 || i >= objects.objectCount) return;
    ObjectInstance& o = objects.objects[i];
    if (o.model >= MaxModels) return;
    const ModelDef& m = objects.models[o.model];
    const float a = m.horizontalExtent[0], height = m.height[0];
    // 0 stands for half the height, which puts the effect at about the middle.
    if (f == 0) f = int16_t(height * 0.5f);
    if (!gSettings.mesh || b == 0) return;
    const int e = b - 1;
    if (e >= effects.effectDefCount) return;         // a number past the loaded effects does nothing
    const EffectDef& def = effects.effectDefs[e];
    const double px = position[0] - o.x, py = position[1] - o.y, pz = position[2] - o.z;
    const int32_t d = int32_t(std::sqrt(px * px + py * py + pz * pz));

    if (def.shotStrength > 0 && health > 0 && d < 10000 && o.life > 0) {
        float aim = std::fabs(HeadingTo(o.x, o.z, float(position[0]), float(position[2])) - o.heading);
        // Whole turns first: near 2e8 a float does not change by 2pi at all.
        if (aim > 1000.0f) aim = static_cast<float>(std::fmod(double(aim), 6.2831853));
        while (aim > 3.14159265f) aim -= 6.2831853f;
        // The loop can leave a negative angle: headings 6.2 and 0.1 differ by 6.1, which becomes
        // -0.18 and then 0.18.
        aim = std::fabs(aim);
        int32_t g = AttackChanceBase(d, difficulty);
        // Both penalties apply above 0.02: at an aim error of 0.1, a chance of 40 falls to 27 here
        // and to 14 on the next line.
        if (aim > 0.01f) g = int32_t(g - (aim * 25 + 10));
        if (aim > 0.02f) g = int32_t(g - (aim * 30 + 10));
        g -= SightCover(i);
        const int32_t roll = int32_t(Random() * 0.0030518509475997192);
        if (roll < g && !gSettings.invulnerable) {
            int32_t damage = ScaleByDifficulty(AttackDamage(def.shotStrength, d));
            // Applied after the difficulty and truncated: 10 becomes 6.
            if (menu.shop[DamageReducingItem].bought) damage = int32_t(damage * 0.6666666666666666);
            HurtPlayer(damage, "Smrt v MeshPlayEffect");
        }
    }

    if (e == FireballEffect) {
        const float mx = o.x, my = o.y + height * 0.5f, mz = o.z;
        double ux = position[0] - mx, uy = position[1] - my, uz = position[2] - mz;
        const double l = std::sqrt(ux * ux + uy * uy + uz * uz);
        // Dividing by a length of 0 would give no usable direction.
        if (l > 0) {
            ux /= l; uy /= l; uz /= l;
        } else {
            // The player at the object's middle: the fireball leaves along the heading.
            ux = TableCos(o.heading);
            uy = 0;
            uz = TableSin(o.heading);
        }
        SpawnEffect(float(o.x + 50 * ux), float(o.y + height - f + 50 * uy), float(o.z + 50 * uz), uint8_t(e),
                    float(ux), float(uy), float(uz));
        // The fireball is already spawned; going on would spawn the effect a second time.
        return;
    }
    // An effect without particles gets a number past the table, so the wound test below fails
    // without reading an entry.
    const uint8_t first = def.particleCount > 0 ? def.particleDefs[0] : MaxParticleDefs;
    // Wound particles start at the hit point; all zeros mean there is none, and the effect starts
    // in front of the object instead.
    if (first < effects.particleDefCount && effects.particleDefs[first].fromWound && (x != 0 || y != 0 || z != 0)) {
        SpawnEffect(float(x), float(y), float(z), uint8_t(e), 0, 0, 0);
        return;
    }
    SpawnEffect(o.x + TableCos(o.heading) * a, o.y + height - f, o.z + TableSin(o.heading) * a,
                uint8_t(e), 0, 0, 0);
}
