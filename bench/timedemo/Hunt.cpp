/*
 * Steers the scripted player towards enemies that still have to fall before the stage can be left.
 * ExitTarget picks whom to go for, and Hunter::Steer aims at that object, walks, backs off or
 * fires through the scripted input. Steer returns false when there is no target or patience has
 * run out. Its target, life, pass count and trigger carry over from one pass to the next.
 */
#include "bench/timedemo/Hunt.h"

#include <cmath>

#include "bench/timedemo/Route.h"
#include "game/objects/Damage.h"
#include "game/shell/Game.h"
#include "game/world/LevelMap.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"

namespace timedemo {

namespace {

constexpr double StandOff = 500;                     // fires from here, well inside the weapon's reach
constexpr double TooClose = 250;                     // backs away inside this

bool Living(const Game& g, const ObjectInstance& o)
{
    return o.model < MaxModels && g.objects.models[o.model].nepritel && o.life >= 1 && o.life <= IndestructibleLife &&
           (o.stage1 == g.stage || o.stage2 == g.stage);
}

// Head height on the model's first phase: a headshot adds the most damage.
void AimPoint(const Game& g, const ObjectInstance& o, float p[3])
{
    p[0] = o.x;
    p[1] = o.y + g.objects.models[o.model].height[0] * 0.92f;
    p[2] = o.z;
}

} // namespace

int ExitTarget(const Game& g)
{
    int total = 0, dead = 0;
    g.CountStageEnemies(&total, &dead);
    // Half the enemies is enough: 3 dead of 5 passes as 6 >= 5, 2 of 5 does not. An empty stage
    // passes too. On level 7 a boss with life left remains the target.
    if (2 * dead >= total) {
        const int boss = g.BossObject();
        return g.level == 7 && boss >= 0 && g.objects.objects[boss].life != 0 ? boss : -1;
    }
    int nearest = -1;
    double best = 0;
    for (int i = 0; i < g.objects.objectCount; ++i) {
        const ObjectInstance& o = g.objects.objects[i];
        if (!Living(g, o)) continue;
        const double dx = o.x - g.position[0], dy = o.y - g.position[1], dz = o.z - g.position[2];
        // Squared distance orders the same as distance, so no root is needed.
        const double d = dx * dx + dy * dy + dz * dz;
        if (nearest < 0 || d < best) {
            nearest = i;
            best = d;
        }
    }
    return nearest;
}

bool Hunter::Steer(Game& g, input::ScriptedInput& in)
{
    const int previous = target;
    target = ExitTarget(g);
    if (target < 0) {
        in.SetKey(input::Key::S, false);             // the script never holds it
        return false;
    }
    const ObjectInstance& o = g.objects.objects[target];
    // A new target or any change in its life restarts the count. After giving up, the count keeps
    // growing, so Steer goes on returning false until one of these happens.
    if (target != previous || o.life != targetLife) passesWithoutHit = 0;
    targetLife = o.life;
    if (++passesWithoutHit > GiveUpPasses) {
        in.SetKey(input::Key::S, false);
        return false;
    }
    float aim[3];
    AimPoint(g, o, aim);
    AimAt(g.position, Waypoint{aim[0], aim[1], aim[2]}, &g.yaw, &g.pitch);
    const float eye[3] = {float(g.position[0]), float(g.position[1]), float(g.position[2])};
    const double dx = aim[0] - eye[0], dy = aim[1] - eye[1], dz = aim[2] - eye[2];
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const bool inside = g.levelMap && g.levelMap->currentLeaf >= 0;
    const bool clear = inside && g.MoveClear(eye, aim, target, false);
    const bool close = clear && distance < StandOff;
    // Walks on while the line is blocked or the distance is 500 or more, stands between 250 and
    // 500, and backs away below 250.
    in.SetKey(input::Key::W, !close);
    in.SetKey(input::Key::S, close && distance < TooClose);
    // Alternates press and release on successive passes while in range, and lets go once out of
    // it.
    trigger = close && !trigger;
    in.SetButton(0, trigger);
    return true;
}

} // namespace timedemo
