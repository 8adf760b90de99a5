// Damage: the player's shot against the objects' boxes and the wall behind, the damage step every
// source shares, and the objects' share of an explosion.
#include "game/objects/Damage.h"

#include <cmath>

#include "game/core/Log.h"
#include "game/core/Random.h"
#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/world/BspTree.h"
#include "game/world/LevelMap.h"

namespace {

// An object can belong to two stages and takes part in either.
bool InStage(const ObjectInstance& o, int stage) { return o.stage1 == stage || o.stage2 == stage; }

// Null for a model number outside the table; callers skip such an object.
const ModelDef* ModelOf(const ObjectSystem& objects, const ObjectInstance& o)
{
    return o.model < MaxModels ? &objects.models[o.model] : nullptr;
}

}  // namespace

// The box is tested as two upright planes crossing at its middle, not as six faces. With p (0, 50,
// 0), v (1, 0, 0), pos (100, 0, 0), a 20 and b 80, t is 100, y is 50 and the offset is |50 - 40| +
// 0 = 10. A shot straight up or down skips both planes and never hits.
ShotCrossing CrossShotBox(const float p[3], const float v[3], const float pos[3], float a, float b)
{
    ShotCrossing c;
    const float middle = pos[1] + b * 0.5f;
    if (v[0] != 0) {
        const float t = (pos[0] - p[0]) / v[0];
        const float y = p[1] + t * v[1], z = p[2] + t * v[2];
        if (t >= 0 && std::fabs(z - pos[2]) <= a && y >= pos[1] && y <= pos[1] + b) {
            c.hit = true;
            c.point[0] = pos[0];
            c.point[1] = y;
            c.point[2] = z;
            c.offset = std::trunc(std::fabs(y - middle) + std::fabs(z - pos[2]));
            // The x plane wins even where the z plane would be crossed sooner.
            return c;
        }
    }
    if (v[2] != 0) {
        const float t = (pos[2] - p[2]) / v[2];
        const float x = p[0] + t * v[0], y = p[1] + t * v[1];
        if (t >= 0 && std::fabs(x - pos[0]) <= a && y >= pos[1] && y <= pos[1] + b) {
            c.hit = true;
            c.point[0] = x;
            c.point[1] = y;
            c.point[2] = pos[2];
            c.offset = std::trunc(std::fabs(y - middle) + std::fabs(x - pos[0]));
        }
    }
    return c;
}

int32_t DamageScore(int32_t damage)
{
    // A negative damage would give the power of a negative number: no points, not NaN.
    if (damage <= 0) return 0;
    // The cap limits one hit to 20 points. Truncation gives 12 points for a damage of 100 and none
    // below 13.
    const double m = damage >= 150 ? 150.0 : double(damage);
    return int32_t(std::pow(m, 1.2000000476837158) * 0.05000000074505806);
}

// The bands add up, so a shot under 1000 units also gets the share for under 2000. At 500 units
// with every draw 0, k is 5 + 5 + 3 + 10 + 2.5 = 25.5. The code draws one random number from 2000
// units on, three below that and five below 1000.
double ShotFactor(float distance)
{
    double k = 5 + Random() * 15 / RandomMax;
    if (distance < 2000) {
        const double near = 2000.0 - distance;
        k += 5 + Random() * 5 / RandomMax;
        k += std::trunc(Random() * near * 0.002 / RandomMax);
        k += near * 0.002;
    }
    if (distance < 1000) {
        const double close = 1000.0 - distance;
        k += 10 + Random() * 10 / RandomMax;
        k += std::trunc(Random() * close * 0.005 / RandomMax);
        k += close * 0.005;
    }
    return k;
}

// The nearer the middle, the more damage: offset 10 on a box with a 20 and b 80 is 10 / 50 = 0.2,
// so k 20 and weapon damage 50 give 1.3 x 20 x 0.5 = 13.
double ShotDamage(float offset, float a, float b, double k, int32_t weaponDamage)
{
    const float size = (a + b) * 0.5f;
    const double relative = size > 0 ? offset / size : 0.0;
    return (1.5 - relative) * k * weaponDamage * 0.01;
}

double ShotFinalDamage(double damage, bool headshot, bool doubled)
{
    // Added before the doubling, so the bonus is doubled too: 40 becomes 140, then 280.
    if (headshot) damage += 100;
    if (doubled) damage *= 2;
    // Wide flat boxes reach a relative offset near 2 at their rim; that is a graze, not a heal.
    return damage > 0 ? damage : 0.0;
}

int32_t DamageDealt(double damage)
{
    // Written as a negated comparison so that NaN, which compares false, also gives 0.
    if (!(damage > 0)) return 0;
    // Converting a double too large for int32_t is undefined, hence the cap before the cast.
    return damage >= 2147483647.0 ? INT32_MAX : int32_t(damage);
}

// Solves the plane equation for t along delta, then steps back by v. For the plane x = 100 (a 1, d
// -100), p at the origin, delta (3000, 0, 0) and v (1, 0, 0), t is 1/30 and q is x = 99.
bool WallPointBefore(const BspPlane& plane, const float p[3], const float delta[3], const float v[3], float q[3])
{
    const double across = double(plane.a) * delta[0] + double(plane.b) * delta[1] + double(plane.c) * delta[2];
    if (across == 0) return false;                   // a plane along the shot: no crossing to find
    const double t = -(double(plane.a) * p[0] + double(plane.b) * p[1] + double(plane.c) * p[2] + plane.d) / across;
    for (int k = 0; k < 3; ++k) q[k] = float(p[k] + t * delta[k] - v[k]);
    return true;
}

// The fall-off is linear in the squared distance: at half the radius, a damage of 100 still gives
// 75.
double ExplosionObjectDamage(double q, int64_t r2, int32_t damage)
{
    return r2 > 0 ? (double(r2) - q) * damage / double(r2) : 0.0;
}

// Takes life, awards points and starts the hit or death event. An object whose life is already 0
// would die and score again, so callers must skip it, as ShootObjects and ExplodeObjects do.
void Game::DamageObject(int i, int32_t d, int32_t x, int32_t y, int32_t z)
{
    if (i < 0 || i >= objects.objectCount) return;
    ObjectInstance& o = objects.objects[i];
    const ModelDef* m = ModelOf(objects, o);
    if (!m || o.life > IndestructibleLife) return;
    if (d < 0) d = 0;                                // damage never raises life
    // All zeros stand for no known hit point, as ExplodeObjects passes; the object's middle is
    // used.
    if (x == 0 && y == 0 && z == 0) {
        x = int32_t(o.x);
        y = int32_t(m->height[0] * 0.5f + o.y);
        z = int32_t(o.z);
    }
    // Scored on the full damage, even where less life was left.
    if (m->nepritel) score += DamageScore(d);
    // Compared before subtracting because life is unsigned: 50 damage on 30 life gives 0 instead
    // of wrapping round.
    o.life = uint32_t(d) >= o.life ? 0 : o.life - uint32_t(d);
    if (o.life > 0) {
        if (m->events[EventHit].actionCount > 0 && StartEvent(i, EventHit, x, y, z)) StartAction(i);
        return;
    }
    // StartAction runs whether or not the death event started; without one, the duration is
    // cleared first.
    if (!StartEvent(i, EventDies, x, y, z)) o.actionDuration = 0;
    StartAction(i);
    if (m->nepritel) score += 10;
}

void Game::ShootObjects()
{
    // MarkWall uses levelMap without a test of its own and relies on this one.
    if (!gSettings.mesh || !levelMap || levelMap->currentLeaf == -1) return;
    const WeaponDef& weapon = weapons[currentWeapon < MaxWeapons ? currentWeapon : 0];
    const float p[3] = {float(position[0]), float(position[1]), float(position[2])};
    const float* v = combat.shotDirection;
    bool enemyHit = false;

    for (int i = 0; i < objects.objectCount; ++i) {
        ObjectInstance& o = objects.objects[i];
        const ModelDef* m = ModelOf(objects, o);
        if (!m || o.life < 1 || o.life > IndestructibleLife || !InStage(o, stage)) continue;
        const float pos[3] = {o.x, o.y, o.z};
        const float dx = p[0] - pos[0], dy = p[1] - pos[1], dz = p[2] - pos[2];
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        // An idle object within 2000 units is alerted below even if the shot misses it or is
        // blocked.
        const bool near = dist < 2000 && o.eventNumber == EventIdle;
        const float a = m->horizontalExtent[0], b = m->height[0];

        const ShotCrossing c = CrossShotBox(p, v, pos, a, b);
        if (c.hit && MoveClear(p, c.point, i, false)) {
            // Out of the weapon's range: no damage, and no alert either, since the else branch is
            // not reached.
            if (!(weapon.dosah > dist)) continue;
            // The top eighth of the box: the upper 10 units of a height of 80.
            const bool headshot = std::fabs(c.point[1] - (pos[1] + b)) < b * 0.125f && currentWeapon != 4;
            const double base = ShotDamage(c.offset, a, b, ShotFactor(dist), weapon.damage);
            if (headshot && m->humanoid && m->nepritel) {
                ShowHudMessage("Headshot!!", false);
                score += 20;
            }
            const double damage = ShotFinalDamage(base, headshot && m->humanoid, menu.shop[10].bought);
            DamageObject(i, DamageDealt(damage), int32_t(c.point[0]), int32_t(c.point[1]), int32_t(c.point[2]));
            if (m->nepritel) {
                enemyHit = true;
                const int trace = weapon.efektstopa;
                if (trace >= 0 && trace < effects.effectDefCount && effects.effectDefs[trace].damage != 0)
                    SpawnEffect(c.point[0], c.point[1], c.point[2], uint8_t(trace), 0, 0, 0);
                // o refers to the live object, so its life here already includes the damage just
                // dealt.
                if (o.life == 0) ComboStep();
            }
            if (m->events[EventAlert].actionCount > 0) o.alertTimer = AlertTimerMs;
        } else if (near && StartEvent(i, EventAlert, 0, 0, 0)) {
            o.alertTimer = AlertTimerMs;
            StartAction(i);
        }
    }
    // Hitting only objects without nepritel still leaves a mark on the wall.
    if (!enemyHit) MarkWall(p, v, weapon);
}

void Game::MarkWall(const float p[3], const float v[3], const WeaponDef& weapon)
{
    float q[3];
    for (int k = 0; k < 3; ++k) q[k] = p[k] + WallSearchRange * v[k];
    const float delta[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    int tests = objects.objectCount + 1;
    if (!MoveClear(p, q, -1, false)) {
        // Walk back to the surface that stopped the last test, one unit short of it.
        for (;;) {
            // The plane is the one left by the last failed MoveClear, so no other test may come
            // between that call and this one.
            if (!WallPointBefore(levelMap->bsp->collisionPlane, p, delta, v, q)) return;
            // Bounds the loop: with 200 objects tests starts at 201, which allows 4799 more tries.
            if (tests >= WallSearchTests) break;
            ++tests;
            if (MoveClear(p, q, -1, false)) break;
        }
    }
    // q lies just short of the surface, so a wall there must block a line that goes 70 units
    // further.
    const float beyond[3] = {q[0] + 70 * v[0], q[1] + 70 * v[1], q[2] + 70 * v[2]};
    if (MoveClear(p, beyond, -1, false)) return;     // no wall close behind the point
    const int trace = weapon.efektstopa;
    if (trace < 0) return;
    const float bx = beyond[0] - p[0], by = beyond[1] - p[1], bz = beyond[2] - p[2];
    // Range is measured to the point beyond: a wall 940 units away puts it at 1009, out of reach
    // for a dosah of 1000.
    if (std::sqrt(bx * bx + by * by + bz * bz) < weapon.dosah) SpawnEffect(q[0], q[1], q[2], uint8_t(trace), 0, 0, 0);
}

void Game::ExplodeObjects(float x, float y, float z, int32_t damage, int32_t radius)
{
    if (!gSettings.mesh) return;
    const int64_t r2 = int64_t(radius) * radius;     // a radius of 46341 or more passes 32 bits
    // A hit script's effect can explode again: such a blast leaves alone every object an
    // enclosing blast is still damaging, and one chain of blasts hurts a bounded number of objects.
    if (combat.blastDepth == 0) combat.blastHits = 0;
    ++combat.blastDepth;
    double sum = 0;
    // inBlast has MaxObjects entries, so no index may go past them.
    const int count = objects.objectCount > MaxObjects ? MaxObjects : objects.objectCount;
    for (int i = 0; i < count; ++i) {
        ObjectInstance& o = objects.objects[i];
        const ModelDef* m = ModelOf(objects, o);
        if (!m || o.life == 0 || !InStage(o, stage) || combat.inBlast[i]) continue;
        const double dx = double(x) - o.x, dy = double(y) - o.y, dz = double(z) - o.z;
        const double q = dx * dx + dy * dy + dz * dz;
        // Also turns away everything when the radius is 0.
        if (!(q < double(r2))) continue;
        if (combat.blastHits >= BlastHitLimit) {
            // The increment takes the count past the limit, so the warning is logged once per
            // chain of blasts.
            if (combat.blastHits++ == BlastHitLimit)
                LogWarning("Chyba - zacykleni pri vybuchu (objekt %d, model %d).", i, int(o.model));
            // Leaves the loop rather than the function, so that blastDepth is still lowered below.
            break;
        }
        ++combat.blastHits;
        const double f = ExplosionObjectDamage(q, r2, damage);
        // Counts no more than the life that is left, so it must come before DamageObject: 75
        // damage on 30 life adds 30.
        if (m->nepritel) sum = double(o.life) > f ? std::trunc(sum + f) : sum + o.life;
        // Raised only around the call, whose events may set off another blast.
        combat.inBlast[i] = true;
        DamageObject(i, int32_t(f), 0, 0, 0);
        combat.inBlast[i] = false;
    }
    --combat.blastDepth;
    // Each blast has its own sum, so a nested one earns this bonus separately.
    if (sum > 200) {
        ShowHudMessage("Extra damage bonus!!", false);
        score += 200;
    }
}
