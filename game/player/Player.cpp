// Player movement: gravity, walking, strafing, jumping, stepping up, push-out from walls and the
// check of every new position against the BSP tree of the stage.
#include <cmath>

#include "game/audio/Audio.h"
#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/input/Input.h"
#include "game/shell/Game.h"
#include "game/world/BspTree.h"
#include "game/world/LevelMap.h"

namespace {

// Moves the player as a box around the eye point: 15 units to each side, 15 up and 90 down to the
// feet. UpdatePlayer first moves position with the speeds left by the call before, then reads the
// keys into new speeds for the next call. PushOut slides single box points back out of planes that
// MoveClear finds, and a last test of the whole box takes the step back if it still does not fit.
// The move is measured from previousPosition, of which this code changes only the height, while
// stepping up. The plane of the last hit travels through collisionPlane of the BSP tree, so each
// failed MoveClear must be used before the next one.
struct Offset { double x, y, z; };

// The eight box corners and six points straight out from the eye, tried one by one while falling.
const Offset FallProbes[14] = {
    {-15, -90, -15}, {-15, -90, 15}, {-15, 15, -15}, {-15, 15, 15}, {15, -90, -15}, {15, -90, 15}, {15, 15, -15},
    {15, 15, 15},    {-15, 0, 0},    {15, 0, 0},     {0, -90, 0},   {0, 15, 0},     {0, 0, -15},   {0, 0, 15},
};

// Corners at four heights, since a low obstacle could pass between the feet and the head corners,
// then the six points around the eye.
const Offset WallProbes[22] = {
    {-15, -90, -15}, {-15, -90, 15}, {-15, 15, -15}, {-15, 15, 15}, {-15, -30, -15}, {-15, -30, 15},
    {-15, -60, -15}, {-15, -60, 15}, {15, -90, -15}, {15, -90, 15}, {15, 15, -15},   {15, 15, 15},
    {15, -30, -15},  {15, -30, 15},  {15, -60, -15}, {15, -60, 15}, {-15, 0, 0},     {15, 0, 0},
    {0, -90, 0},     {0, 15, 0},     {0, 0, -15},    {0, 0, 15},
};

// The twelve face diagonals of the head cube: start, end and reference point, as offsets.
struct Diagonal { Offset s, e, ref; };
// The order matters: the first six hold one diagonal for each cube face, the last six the crossing
// ones, so a check with count 6 still touches every face.
const Diagonal HeadDiagonals[12] = {
    {{-15, -15, 15}, {15, 15, 15}, {-15, -90, 15}},   {{-15, -15, -15}, {15, 15, -15}, {-15, -90, -15}},
    {{15, -15, -15}, {15, 15, 15}, {15, -90, -15}},   {{-15, -15, -15}, {-15, 15, 15}, {-15, -90, -15}},
    {{-15, 15, -15}, {15, 15, 15}, {-15, 15, -15}},   {{-15, -15, -15}, {15, -15, 15}, {-15, -90, -15}},
    {{15, -15, 15}, {-15, 15, 15}, {-15, -90, 15}},   {{15, -15, -15}, {-15, 15, -15}, {-15, -90, -15}},
    {{15, -15, 15}, {15, 15, -15}, {15, -90, -15}},   {{-15, -15, 15}, {-15, 15, -15}, {-15, -90, -15}},
    {{15, 15, -15}, {-15, 15, 15}, {-15, 15, -15}},   {{15, -15, -15}, {-15, -15, 15}, {-15, -90, -15}},
};

const Offset BoxCorners[8] = {
    {-15, -90, -15}, {-15, -90, 15}, {15, -90, -15}, {15, -90, 15},
    {-15, 15, -15},  {-15, 15, 15},  {15, 15, -15},  {15, 15, 15},
};

const Offset SidePoints[8] = {
    {0, 0, -15}, {0, 0, 15}, {-15, 0, 0}, {15, 0, 0}, {-15, 0, -15}, {-15, 0, 15}, {15, 0, -15}, {15, 0, 15},
};
// Quarter, half and three quarters of the way from the eye down to the feet.
const double SideHeights[3] = {-45, -22.5, -67.5};

// Moves v towards 0 by step, and to 0 once within limit; it never passes 0.
double Decay(double v, double step, double limit)
{
    if (std::fabs(v) <= limit) return 0;
    const double w = v > 0 ? v - step : v + step;
    // A change of sign means the step went past 0. With v 0.05, step 0.1 and limit 0.01, w is
    // -0.05 and the result is 0 rather than a small speed backwards.
    return (std::fabs(w) <= limit || (w > 0) != (v > 0)) ? 0 : w;
}

}  // namespace

// Leaf -1 is solid. Without a level the answer is false, so everything then counts as solid. Only
// the BSP tree is asked; stage objects are seen by MoveClear alone.
bool Game::PointEmpty(double x, double y, double z) const
{
    return levelMap && levelMap->bsp->LocateLeaf(float(x), float(y), float(z)) != -1;
}

// The corners are probed 3 units below the feet, so a player hovering slightly above the floor
// still counts as standing; the centre is probed at foot level.
bool Game::TouchesGround() const
{
    const double x = position[0], y = position[1], z = position[2];
    return !PointEmpty(x - 15, y - 93, z - 15) || !PointEmpty(x - 15, y - 93, z + 15) ||
           !PointEmpty(x + 15, y - 93, z - 15) || !PointEmpty(x + 15, y - 93, z + 15) || !PointEmpty(x, y - 90, z);
}

// Keeps the crossing farthest from s, comparing squared distances. best and plane carry over
// between calls, so the caller starts best at 0 and gets one winner over all boxes; without a hit
// both stay as they were. A segment wholly inside a box crosses no face and gives no hit.
void SegmentBoxHit(const float s[3], const float e[3], const float mn[3], const float mx[3], float* best,
                   BspPlane* plane)
{
    // Faces in order x = min, x = max, z = min, z = max, y = min, y = max.
    static const int Axis[6] = {0, 0, 2, 2, 1, 1};
    for (int f = 0; f < 6; ++f) {
        const int a = Axis[f];
        const bool high = (f & 1) != 0;
        const float at = high ? mx[a] : mn[a];
        const float d = e[a] - s[a];
        // Parallel to this face: no crossing, and the division below would be by 0.
        if (d == 0) continue;
        const float t = (at - s[a]) / d;
        if (!(t > 0 && t < 1)) continue;
        float p[3];
        for (int k = 0; k < 3; ++k) p[k] = s[k] + t * (e[k] - s[k]);
        bool inside = true;
        for (int k = 0; k < 3; ++k)
            if (k != a && !(p[k] > mn[k] && p[k] < mx[k])) inside = false;
        if (!inside) continue;
        const float dx = p[0] - s[0], dy = p[1] - s[1], dz = p[2] - s[2];
        const float q = dx * dx + dy * dy + dz * dz;
        if (q <= *best) continue;
        *best = q;
        BspPlane out = {0, 0, 0, 0};
        float* n = a == 0 ? &out.a : a == 1 ? &out.b : &out.c;
        *n = high ? 1.0f : -1.0f;
        // The plane is positive outside the box. For a segment from x 0 to 10 and a box from x 4
        // to 20, t is 0.4, q is 16 and the plane is (-1, 0, 0, 4), which gives -6 at the end
        // point: 6 units too deep.
        out.d = high ? -mx[a] : mn[a];
        *plane = out;
    }
}

// The level is tried first and ends the test if it blocks; only then can the start area and the
// objects set collisionPlane. A skipObject of -1 leaves no object out.
bool Game::MoveClear(const float s[3], const float e[3], int skipObject, bool testStartArea)
{
    if (!levelMap) return false;
    BspTree& bsp = *levelMap->bsp;
    const gfx::Vec3 sv = {s[0], s[1], s[2]}, ev = {e[0], e[1], e[2]};
    if (!bsp.LineOfSight(0, sv, sv, ev, false)) return false;

    float best = 0;
    if (testStartArea) {
        const int32_t* st = levelMap->start;
        const float mn[3] = {float(st[0] - 300), float(st[1] - 200), float(st[2] - 300)};
        const float mx[3] = {float(st[0] + 300), float(st[1] + 200), float(st[2] + 300)};
        SegmentBoxHit(s, e, mn, mx, &best, &bsp.collisionPlane);
    }
    // Solid objects of the stage; a box apart from the segment's own bounds cannot be crossed.
    const float lo[3] = {std::fmin(s[0], e[0]), std::fmin(s[1], e[1]), std::fmin(s[2], e[2])};
    const float hi[3] = {std::fmax(s[0], e[0]), std::fmax(s[1], e[1]), std::fmax(s[2], e[2])};
    const int count = objects.objectCount > MaxObjects ? MaxObjects : objects.objectCount;
    for (int i = 0; i < count; ++i) {
        const ObjectInstance& o = objects.objects[i];
        if (i == skipObject || o.model >= MaxModels) continue;
        float mn[3], mx[3];
        if (!SolidBox(o, objects.models[o.model], stage, mn, mx)) continue;
        if (hi[0] < mn[0] || lo[0] > mx[0] || hi[1] < mn[1] || lo[1] > mx[1] || hi[2] < mn[2] || lo[2] > mx[2]) continue;
        SegmentBoxHit(s, e, mn, mx, &best, &bsp.collisionPlane);
    }
    // A hit is stored only with a squared distance above 0, so 0 means nothing was crossed.
    return best == 0;
}

// Needs a loaded level. Each pass tests the path of one box point and shifts the whole player by
// its depth behind the plane; leaving one plane may enter another, hence up to ten passes. Later
// probes start from the position already corrected.
void Game::PushOut(double ox, double oy, double oz, bool vertical)
{
    // A reference, so every pass reads the plane that its own MoveClear call has just written.
    const BspPlane& p = levelMap->bsp->collisionPlane;
    for (int pass = 0; pass < 10; ++pass) {
        const float s[3] = {float(previousPosition[0] + ox), float(previousPosition[1] + oy),
                            float(previousPosition[2] + oz)};
        const float e[3] = {float(position[0] + ox), float(position[1] + oy), float(position[2] + oz)};
        if (MoveClear(s, e, -1, stage >= 2)) return;

        const double a = p.a, b = p.b, c = p.c;
        const double w = a * (position[0] + ox) + b * (position[1] + oy) + c * (position[2] + oz) + p.d;
        if (vertical) {
            // w is negative behind the plane, so this moves along the normal, with 1% extra to end
            // up in front. At a floor of height 0 a probe at -5 gives w = -5 and rises by 5.05,
            // then 2 more for a nearly level surface.
            position[0] -= w * 1.01 * a;
            position[1] -= w * 1.01 * b;
            position[2] -= w * 1.01 * c;
            if (std::fabs(b) > 0.95) position[1] += 2;
        } else {
            const double h = std::sqrt(a * a + c * c);
            if (h == 0) return;                      // a floor or ceiling gives no horizontal direction
            // Only the horizontal direction of the normal is used, so a wall cannot lift the
            // player. On a slope one pass may not suffice: with a = 0.6, b = 0.8 and w = -10 the
            // shift is 10.2, which takes back 6.12 of the depth and leaves the rest to the next
            // pass.
            position[0] -= w * 1.02 * a / h;
            position[2] -= w * 1.02 * c / h;
        }
        ++pushOutCorrections;
        if (std::fabs(b) < 0.8) walkTime = 0;
    }
}

void Game::UpdatePlayer(int dt)
{
    if (!levelMap || !input) return;
    const bool fly = gSettings.fly != 0;
    const bool typing = consoleOpen;                 // the console's letters, digits and space are not keys then
    const Bindings& keys = config.bindings;
    auto held = [&](Action a) { return ActionDown(*input, keys, a, typing); };
    double& x = position[0];
    double& y = position[1];
    double& z = position[2];
    pushOutCorrections = 0;

    // 1. Gravity.
    airborne = (!fly && PointEmpty(x - 15, y - 93, z - 15) && PointEmpty(x - 15, y - 93, z + 15) &&
                PointEmpty(x + 15, y - 93, z - 15) && PointEmpty(x + 15, y - 93, z + 15) &&
                PointEmpty(x, y - 93, z)) ||
               verticalSpeed > 0.001;
    // Upward speed alone counts as airborne, otherwise ground still close below would cancel a
    // jump at once. With fly on the probes do not count, so there is no fall from rest.
    if (airborne) {
        // A jump speed of 0.7 is used up after a dt total of 350; falling speed is capped at 1.5.
        verticalSpeed -= dt * 0.002;
        if (verticalSpeed < -1.5) verticalSpeed = -1.5;
        y += dt * verticalSpeed;
        for (const Offset& o : FallProbes) PushOut(o.x, o.y, o.z, true);
    } else {
        verticalSpeed = 0;
    }

    // 2. Out of the world.
    if (y < FallDeathY && health != 0) {
        health = 0;
        PlayIfOn(audio.death);
    }

    // 3. Flying follows the view up and down.
    if (fly) y += dt * viewDirection[1] * forwardSpeed;

    // 4. Walking and strafing.
    x += viewDirection[0] * dt * forwardSpeed;
    z += viewDirection[2] * dt * forwardSpeed;
    // Strafing runs along (z, -x) of the view, at right angles to it on the ground plane.
    x += 2.0 * dt * viewDirection[2] * strafeSpeed;
    z -= 2.0 * dt * viewDirection[0] * strafeSpeed;

    // 5. Direction of this step.
    {
        const double dx = x - previousPosition[0], dy = y - previousPosition[1], dz = z - previousPosition[2];
        const double q = dx * dx + dy * dy + dz * dz;
        // Moves of 0.01 units or less give no direction, which also keeps the division away from
        // 0.
        if (q > 0.0001) {
            const double l = std::sqrt(q);
            moveDirection[0] = float(dx / l);
            moveDirection[1] = float(dy / l);
            moveDirection[2] = float(dz / l);
        } else {
            moveDirection[0] = moveDirection[1] = moveDirection[2] = 0;
        }
    }

    // 6. Stepping up onto a ledge.
    if (!fly && TouchesGround()) {
        // Room is tested 61 below the eye, 29 above the feet, here and 15 units ahead. An obstacle
        // reaching that height is a wall and is left to step 13; a lower one is climbed.
        bool room = true;
        for (int ahead = 0; ahead < 2 && room; ++ahead) {
            const double ax = x + ahead * 15.0 * moveDirection[0], az = z + ahead * 15.0 * moveDirection[2];
            const double ay = y - 61 + ahead * 15.0 * moveDirection[1];
            room = PointEmpty(ax - 15, ay, az - 15) && PointEmpty(ax - 15, ay, az + 15) &&
                   PointEmpty(ax + 15, ay, az - 15) && PointEmpty(ax + 15, ay, az + 15) && PointEmpty(ax, ay, az);
        }
        if (room) {
            auto feetInSolid = [&] {
                return !PointEmpty(x - 15, y - 90, z - 15) || !PointEmpty(x - 15, y - 90, z + 15) ||
                       !PointEmpty(x + 15, y - 90, z - 15) || !PointEmpty(x + 15, y - 90, z + 15) ||
                       !PointEmpty(x, y - 90, z);
            };
            int raises = 0;
            // At most 120 raises of 0.25, or 30 units, just over the 29 that the room test lets
            // through. A ledge 10 units above the feet takes about 40.
            while (raises < 120 && feetInSolid()) {
                y += 0.25;
                // The old height rises too, so that the collision paths of step 13 start above the
                // ledge and a step taken back does not drop the player into it.
                previousPosition[1] = y;
                ++raises;
            }
            if (raises == 120 && feetInSolid()) LogWarning("Chyba pri pohybu hrace nahoru.");
            verticalSpeed = 0;
        }
    }

    // 7. The in-game menu.
    if (ActionPressed(*input, keys, Action::Menu, typing)) RequestInGameMenu();

    // 8. Forward and backward.
    const double speedLimit = menu.shop[8].bought ? 1.2 : 1.0;
    if (held(Action::Forward)) {
        forwardSpeed += dt * 0.02;
        if (forwardSpeed > speedLimit) forwardSpeed = speedLimit;
        walkTime += uint32_t(dt);
    }
    if (held(Action::Back)) {
        forwardSpeed -= dt * 0.02;
        if (forwardSpeed < -speedLimit) forwardSpeed = -speedLimit;
        walkTime += uint32_t(dt);
    }

    // 9. Jump, only from standing.
    const bool jumpKey = ActionPressed(*input, keys, Action::Jump, typing);
    // Step 1 sets the speed to 0 on the ground, while gravity normally moves it out of this narrow
    // window in the air.
    if (jumpKey && verticalSpeed > -0.001 && verticalSpeed < 0.001) {
        verticalSpeed = 0.7;
        y += 3;
        PlayIfOn(audio.jump);
    }

    // 10. Strafing.
    if (held(Action::Left)) {
        // A slow drift either way is replaced by a small speed towards the pressed side, so the
        // key answers at once.
        if (std::fabs(strafeSpeed) < 0.01) strafeSpeed = -0.01;
        strafeSpeed -= dt * 0.01;
        if (strafeSpeed < -0.35) strafeSpeed = -0.35;
        if (strafeSpeed > 0.35) strafeSpeed = 0.35;
    }
    if (held(Action::Right)) {
        if (std::fabs(strafeSpeed) < 0.01) strafeSpeed = 0.01;
        strafeSpeed += dt * 0.01;
        if (strafeSpeed < -0.35) strafeSpeed = -0.35;
        if (strafeSpeed > 0.35) strafeSpeed = 0.35;
    }

    // 11. The stage exit.
    StageExitTest();

    // 12. Leaving the stage: the player runs down.
    const uint8_t leavingTo = nextMode % 20;
    // RequestMode adds 40 to mode, so a request made by StageExitTest just above already brakes
    // the player in this call.
    if (mode / 20 == 2 && (leavingTo == 6 || leavingTo == 9)) {
        forwardSpeed = Decay(forwardSpeed, dt * 0.02, 0.001);
        verticalSpeed = Decay(verticalSpeed, dt * 0.02, 0.001);
    }

    // 13. Collision with the level.
    if (!fly && PointEmpty(previousPosition[0], previousPosition[1], previousPosition[2])) {
        PushOut(0, 0, 0, false);
        for (const Offset& o : WallProbes) PushOut(o.x, o.y, o.z, false);

        BspTree& bsp = *levelMap->bsp;
        // x, y and z are references to position, so the same checks serve again after the
        // coordinates are put back.
        auto corners = [&] {
            for (const Offset& o : BoxCorners)
                if (!PointEmpty(x + o.x, y + o.y, z + o.z)) return false;
            return true;
        };
        auto diagonals = [&](int count) {
            for (int i = 0; i < count; ++i) {
                const Diagonal& d = HeadDiagonals[i];
                const gfx::Vec3 ref = {float(x + d.ref.x), float(y + d.ref.y), float(z + d.ref.z)};
                const gfx::Vec3 s = {float(x + d.s.x), float(y + d.s.y), float(z + d.s.z)};
                const gfx::Vec3 e = {float(x + d.e.x), float(y + d.e.y), float(z + d.e.z)};
                if (!bsp.LineOfSight(0, ref, s, e, false)) return false;
            }
            return true;
        };
        auto fullCheck = [&] {
            if (!corners()) return false;
            for (double h : SideHeights)
                for (const Offset& o : SidePoints)
                    if (!PointEmpty(x + o.x, y + h, z + o.z)) return false;
            return diagonals(12) && PointEmpty(x, y, z);
        };
        // First x and z go back while y is kept, so a fall or climb continues along a wall. Only
        // if the lighter check fails there too does y return.
        if (!fullCheck()) {
            x = previousPosition[0];
            z = previousPosition[2];
            if (!(corners() && diagonals(6) && PointEmpty(x, y, z))) y = previousPosition[1];
        }
    }

    // 14. Pitch.
    if (pitch < -1.1) pitch = -1.1;
    if (pitch > 1.1) pitch = 1.1;

    // 15. Weapon.
    UpdateWeapon();

    // 16. Landing.
    if (SoundOn() && y < previousPosition[1] - 0.001 && TouchesGround()) {
        const double px = previousPosition[0], py = previousPosition[1], pz = previousPosition[2];
        if (PointEmpty(px - 15, py - 93, pz - 15) && PointEmpty(px - 15, py - 93, pz + 15) &&
            PointEmpty(px + 15, py - 93, pz - 15) && PointEmpty(px + 15, py - 93, pz + 15) &&
            PointEmpty(px, py - 90, pz) && audio.fall)
            audio.fall->PlaySound(false, 100, 50);
    }

    // 17. Footsteps every 400 ms of walking on ground.
    if (levelClock / 400 != previousLevelClock / 400) {
        const bool moving = held(Action::Forward) || held(Action::Back) || held(Action::Left) || held(Action::Right);
        if (moving && TouchesGround()) {
            // Draws up to 10922 give 0 and pick the first sound; otherwise a second draw chooses
            // between the other two, so the number of draws varies.
            int r1 = RandomTrackDraw() * 3 / 32767;
            Sound* step = audio.step[0];
            if (r1 != 0) step = (RandomTrackDraw() * 2 / 32767) == 0 ? audio.step[1] : audio.step[2];
            if (step) step->PlaySound(false, 100, 50);
        }
    }

    // 18. Friction.
    forwardSpeed = Decay(forwardSpeed, dt / 150.0, 0.01);
    strafeSpeed = Decay(strafeSpeed, dt / 300.0, 0.01);
}
