// Object animation and movement: the sine tables, headings, event and action starts, and the
// per-frame pass that runs every object's actions, moves it between its key points, picks its
// picture, carries the player and collects what is drawn.
#include <cmath>
#include <cstring>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/world/BspTree.h"
#include "game/world/LevelMap.h"

namespace {

// The wraps compare and step in double, as the data's angles were always wrapped.
constexpr double TwoPi      = 6.2831853;
constexpr double Pi         = 3.14159265;
constexpr float  TableLimit = 1e8f;

// Into [0, 2pi] by whole turns; a far angle is brought near first so the loops stay short (near
// 1e8 a float does not change by 2pi at all).
float WrapTurn(float a)
{
    // fmod keeps the sign, so a negative angle is still lifted by the loop below. Under 1000 the
    // loops take at most about 160 steps.
    if (std::fabs(a) > 1000.0f) a = static_cast<float>(std::fmod(double(a), TwoPi));
    while (a < 0) a = static_cast<float>(a + TwoPi);
    while (a > TwoPi) a = static_cast<float>(a - TwoPi);
    return a;
}

int TableIndex(float angle)
{
    // The tables hold 100 entries per radian and the remainder is cut off: 1.575 gives entry 157,
    // and -1.57 is first wrapped to about 4.713 and gives 471.
    int k = static_cast<int>(WrapTurn(angle) * 100.0f);
    return k < 0 ? 0 : k >= SinTableSize ? SinTableSize - 1 : k;
}

// Into [-pi, pi], as the action start does with a turn.
float WrapHalfTurn(float a)
{
    if (std::fabs(a) > 1000.0f) a = static_cast<float>(std::fmod(double(a), TwoPi));
    while (a > Pi) a = static_cast<float>(a - TwoPi);
    while (a < -Pi) a = static_cast<float>(a + TwoPi);
    return a;
}

// The keys form a ring: with n = 3 key 2 is followed by 0. An object without keys stays at 0.
uint8_t NextKey(uint8_t d, uint8_t n) { return d + 1 >= n ? 0 : static_cast<uint8_t>(d + 1); }
// The same ring backwards: with n = 3 key 0 is preceded by 2. With n = 0 the answer is 0, not 255.
uint8_t PreviousKey(uint8_t d, uint8_t n) { return d == 0 ? static_cast<uint8_t>(n > 0 ? n - 1 : 0) : static_cast<uint8_t>(d - 1); }

// The count comes from the script, while the arrays it indexes have MaxActions entries, so loops
// and last-action tests go through this clamp.
int ActionCount(const ObjectInstance& o)
{
    return o.event.actionCount > MaxActions ? MaxActions : o.event.actionCount;
}

} // namespace

float Game::TableSin(float angle) const
{
    // The second test is negated so that it also catches a NaN, for which each comparison is
    // false. Without it a NaN would reach the conversion to an integer index.
    if (angle > TableLimit || !(angle >= -TableLimit)) return 0;
    return tableSin[TableIndex(angle)];
}

float Game::TableCos(float angle) const
{
    if (angle > TableLimit || !(angle >= -TableLimit)) return 0;
    return tableCos[TableIndex(angle)];
}

float TurnRadians(int32_t degrees) { return static_cast<float>(degrees) * 0.0055555557f * 3.14159265f; }

bool TurnFits(int32_t turn)
{
    if (turn >= TurnPlayer) return true;             // the named turns, or the turn left as it was
    const float r = TurnRadians(turn);
    return r <= MaxTurn && r >= -MaxTurn;
}

// The angle runs from the +x axis towards +z and lies in [-pi, pi]. From (0, 0) to (0, -10) the
// cosine is 0, acos gives 1.5708, and the negative dz turns it into -1.5708. Equal points give 0,
// which also avoids a division by zero.
float HeadingTo(float ax, float az, float bx, float bz)
{
    if (ax == bx && az == bz) return 0;
    const double dx = double(bx) - ax, dz = double(bz) - az;
    const double l = std::sqrt(dx * dx + dz * dz);
    double c = dx / l;
    // Rounding can push the quotient slightly past 1, where acos would return NaN.
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    const double a = std::acos(c);
    return static_cast<float>(dz / l < 0 ? -a : a);
}

namespace {

// The step of the movement reached at share p (0-100) and what is left of p inside it. The search
// ends at the last step, so shares that do not add up to p cannot run it past the step count.
int StepAt(const Movement& m, float* p)
{
    const int count = m.stepCount > MaxMovementSteps ? MaxMovementSteps : m.stepCount;
    int k = 0;
    // With shares 30 and 70, p = 45 passes step 0 and ends in step 1 with 15 left. A p equal to
    // the share stays in that step, so 30 is the end of step 0 and not the start of step 1.
    while (k < count - 1 && *p > m.stepShare[k]) {
        *p -= m.stepShare[k];
        ++k;
    }
    return k;
}

// Elapsed time as a percentage of the movement, which repeats while the action lasts: with a total
// of 200, elapsed 250 gives 50 / 2 = 25.
float ElapsedShare(const Movement& m, uint32_t elapsed)
{
    const uint32_t total = m.totalDuration;
    if (total == 0) return 0;
    // The modulo would give 0 here, and a movement that has just played once would jump back to
    // its first step.
    if (elapsed == total) return 100;
    return static_cast<float>(elapsed % total) / (static_cast<float>(total) * 0.01f);
}

} // namespace

// Gives one whole picture without blending. UpdateObjects keeps it in o.phase, from which
// ObjectVisible takes the extents and DrawObjects the picture of an action that keeps it.
uint8_t PhaseShown(const Movement& m, uint32_t elapsed)
{
    if (m.stepCount == 0) return 0;
    float p = ElapsedShare(m, elapsed);
    return m.stepPhase[StepAt(m, &p)];
}

// Result a is the step reached, b the one before it, and t the weight of a in percent. With two
// steps of share 50 and a total of 1000, elapsed 750 gives p = 75, so step 1 with 25 left and t =
// 25 * (100 / 50) = 50, halfway between both pictures.
PhaseBlend BlendPhases(const Movement& m, uint32_t elapsed)
{
    PhaseBlend blend;
    if (m.stepCount == 0) return blend;
    const int count = m.stepCount > MaxMovementSteps ? MaxMovementSteps : m.stepCount;
    float p = ElapsedShare(m, elapsed);
    // The last percent of a movement holds still: with two shares of 50 the blend stops at 49 of
    // 50, which is t = 98.
    if (p > 99) p = 99;
    const int k = StepAt(m, &p);
    blend.a = m.stepPhase[k];
    // The first step blends from the last one, so a repeating movement closes into a loop. With a
    // single step both pictures are the same.
    blend.b = m.stepPhase[k == 0 ? count - 1 : k - 1];
    const uint16_t share = m.stepShare[k];
    // A step without a share shows its own picture at once, and the division by zero is avoided.
    blend.t = share == 0 ? 100.0f : p * (100.0f / static_cast<float>(share));
    // The last step takes whatever is left of p, which can exceed its share when the shares add up
    // to less than 100.
    if (blend.t > 100) blend.t = 100;
    if (blend.t < 0) blend.t = 0;
    return blend;
}

// Loads the model's script for event e into the object and rewinds it to action 0. It does not
// call StartAction, so turn, target and duration of the first action are not worked out here. On
// false the object is unchanged; an event without actions counts as absent.
bool Game::StartEvent(int i, uint8_t e, int32_t x, int32_t y, int32_t z)
{
    if (i < 0 || i >= MaxObjects || e >= MaxEvents) return false;
    ObjectInstance& o = objects.objects[i];
    if (o.model >= MaxModels) return false;
    const EventScript& script = objects.models[o.model].events[e];
    if (script.actionCount == 0) return false;

    // The object runs its own copy of the script, so the later code reads o.event and not the
    // model.
    o.event = script;
    o.action = 0;
    o.actionElapsed = 0;
    o.eventNumber = e;
    // Zero means no effect; the script reader stores effect numbers raised by one.
    if (o.event.effect[0]) PlayActionEffect(i, o.event.effect[0], x, y, z, o.event.effectParameter[0]);
    // If the last action had a way to go, the object no longer counts as standing at a key. This
    // must be tested before the targets are overwritten below.
    if (o.actionStartX != o.actionTargetX || o.actionStartY != o.actionTargetY || o.actionStartZ != o.actionTargetZ)
        o.atKey = 0;
    // StartAction takes the old target as its start, so the present position is put there for the
    // new event to begin from.
    o.actionTargetX = static_cast<int32_t>(o.x);
    o.actionTargetY = static_cast<int32_t>(o.y);
    o.actionTargetZ = static_cast<int32_t>(o.z);
    return true;
}

void Game::StartAction(int i)
{
    if (i < 0 || i >= MaxObjects) return;
    ObjectInstance& o = objects.objects[i];
    const int a = o.action;
    if (a >= ActionCount(o)) return;                 // no such action: the object stays as it is
    const EventScript& ev = o.event;
    const uint8_t d = o.currentKey;
    const uint8_t n = o.keyCount > MaxKeys ? MaxKeys : o.keyCount;
    const float px = static_cast<float>(position[0]), pz = static_cast<float>(position[2]);

    // Key slots past the table are never read: such a key leaves the point where it was.
    auto keyDistance = [&](uint8_t k) {
        if (k >= MaxKeys) return 1e30;
        const double dx = o.keyX[k] - double(px), dz = o.keyZ[k] - double(pz);
        return dx * dx + dz * dz;
    };
    uint8_t ahead = d, behind = o.previousKey;
    if (o.atKey) {
        ahead = NextKey(d, n);
        behind = PreviousKey(d, n);
    }

    o.actionDuration = ev.duration[a];
    switch (ev.keyTarget[a]) {
    case KeyNext:
        if (o.atKey) o.currentKey = NextKey(d, n);
        break;
    case KeyTurnBack:
        if (o.facingKey != KeyNone) o.currentKey = o.facingKey;
        break;
    case KeyNone:
        break;
    case KeyPlayer:
        o.currentKey = keyDistance(behind) < keyDistance(ahead) ? behind : ahead;
        break;
    default:
        o.currentKey = ev.keyTarget[a];
        break;
    }

    const int32_t r = ev.turn[a];
    // Turns towards a point start from the heading within one half turn: the same angle, and a far
    // heading (a state file may hold any) cannot make the turn too big.
    const float facing = WrapHalfTurn(o.heading);
    auto headingToKey = [&](uint8_t k) {
        if (k >= MaxKeys) return facing;             // no such point: no turn
        return HeadingTo(float(o.actionTargetX), float(o.actionTargetZ), float(o.keyX[k]), float(o.keyZ[k]));
    };
    if (r < 1000) {
        o.actionTurn = TurnRadians(r);
    } else if (r == TurnKeyPlayer || r == TurnAntiKeyPlayer) {
        const double da = keyDistance(ahead), db = keyDistance(behind);
        const uint8_t pick = r == TurnKeyPlayer ? (db < da ? behind : ahead) : (da > db ? ahead : behind);
        o.actionTurn = headingToKey(pick) - facing;
        o.facingKey = pick;
    }
    if (o.currentKey != d) o.previousKey = d;
    if (r == TurnNext) {
        const uint8_t k = o.atKey ? NextKey(d, n) : d;
        o.facingKey = k;
        o.actionTurn = headingToKey(k) - facing;
    } else if (r == TurnPlayer) {
        o.actionTurn = HeadingTo(float(o.actionTargetX), float(o.actionTargetZ), px, pz) - facing;
        o.facingKey = KeyNone;
    }

    if (o.actionTurn > MaxTurn || !(o.actionTurn >= -MaxTurn)) {
        // The loaders keep turns and headings in range; only a broken program gets here.
        LogError("Moc velka rotace");
        LogError("&nbsp;&nbsp;&nbsp;&nbsp;Objekt %d, model %d, event %d, akce %d: otoceni %g, smer %g.", i, int(o.model),
                 int(o.eventNumber), a, double(o.actionTurn), double(o.heading));
        quit = true;
    } else {
        o.actionTurn = WrapHalfTurn(o.actionTurn);
    }

    o.actionStartX = o.actionTargetX;
    o.actionStartY = o.actionTargetY;
    o.actionStartZ = o.actionTargetZ;
    if (o.currentKey >= n)
        LogWarning("Chyba v objekt.key!!! - objekt=%d, key=%d, keys=%d", i, o.currentKey, o.keyCount);
    if (ev.keyTarget[a] != KeyNone && o.currentKey < MaxKeys) {
        o.actionTargetX = o.keyX[o.currentKey];
        o.actionTargetY = o.keyY[o.currentKey];
        o.actionTargetZ = o.keyZ[o.currentKey];
    }
    if (o.actionTargetX != o.actionStartX || o.actionTargetZ != o.actionStartZ) o.atKey = 1;

    const int64_t dx = int64_t(o.actionTargetX) - o.actionStartX;
    const int64_t dy = int64_t(o.actionTargetY) - o.actionStartY;
    const int64_t dz = int64_t(o.actionTargetZ) - o.actionStartZ;
    const uint16_t limit = ev.distanceLimit[a];
    if (limit != 0) {
        const double h = std::sqrt(double(dx) * double(dx) + double(dz) * double(dz));
        if (h > limit) {
            const double f = limit / h;
            o.actionTargetX = static_cast<int32_t>(double(dx) * f + o.actionStartX);
            o.actionTargetZ = static_cast<int32_t>(double(dz) * f + o.actionStartZ);
            o.actionTargetY = static_cast<int32_t>(double(dy) * f + o.actionStartY);
            o.atKey = 0;
        }
    }
    if (ev.speed[a] != 0) {
        const double tx = double(o.actionTargetX) - o.actionStartX, ty = double(o.actionTargetY) - o.actionStartY,
                     tz = double(o.actionTargetZ) - o.actionStartZ;
        const double length = std::sqrt(tx * tx + ty * ty + tz * tz) * ev.speed[a];
        o.actionDuration = static_cast<uint16_t>(static_cast<uint64_t>(length));
    }
}

namespace {

// The dying script has played: frozen on its last action.
bool DeadAndFrozen(const ObjectInstance& o)
{
    // UpdateObjects leaves exactly this state when it freezes an object: last action, elapsed time
    // equal to the duration.
    return o.life == 0 && o.actionElapsed == o.actionDuration && o.action + 1 >= ActionCount(o);
}

} // namespace

// For each object of the current stage the actions advance first, then come triggers, position,
// visibility, picture and the carried player. The result is that of DrawObjects, the number of
// triangles.
int Game::UpdateObjects()
{
    objects.visibleCount = 0;
    objects.visibleVertices = 0;
    objects.visibleIndices = 0;
    // Without meshes the objects do not run at all: no actions, triggers or carrying, not just no
    // picture.
    if (!gSettings.mesh || !objects.vertexBuffer) return 0;

    const int32_t dt = frameClock.frameTime < 0 ? 0 : frameClock.frameTime;
    const int count = objects.objectCount > MaxObjects ? MaxObjects : objects.objectCount;
    for (int i = 0; i < count; ++i) {
        ObjectInstance& o = objects.objects[i];
        if (stage != o.stage1 && stage != o.stage2) continue;
        if (o.model >= MaxModels) continue;
        const ModelDef& model = objects.models[o.model];
        const uint8_t vanish = model.zmizet;
        // Values 1 and 3 remove a frozen dead object in any case, 2 only while bodies is set. A
        // removed object also has no triggers and carries nobody.
        if ((vanish == 1 || vanish == 3 || (vanish == 2 && gSettings.bodies)) && DeadAndFrozen(o)) continue;

        // One slot shared by all objects: CarryPlayer reads it at the end of this same pass,
        // before the next object overwrites it.
        objects.oldPosition[0] = o.x;
        objects.oldPosition[1] = o.y;
        objects.oldPosition[2] = o.z;
        o.alertTimer = static_cast<uint16_t>(o.alertTimer > dt ? o.alertTimer - dt : 0);

        // An object without actions (its model did not load, or its scripts are empty) stays inert.
        const bool inert = ActionCount(o) == 0;
        if (!inert) {
            int32_t elapsed = o.actionElapsed + dt;
            int rounds = 0;
            // One frame may finish several actions: 90 elapsed plus 50 against a duration of 100
            // leaves 40 for the next. Actions of duration 0 use up no time, so the round limit is
            // what ends a script made of them.
            while (elapsed > o.actionDuration && rounds < ActionLoopLimit) {
                ++rounds;
                elapsed -= o.actionDuration;
                // Drawing adds a growing part of actionTurn to the heading. The full turn is
                // stored here, before StartAction replaces it, so the picture does not jump.
                o.heading = WrapHalfTurn(o.heading + o.actionTurn);
                ++o.action;
                if (o.action >= ActionCount(o)) {
                    // StartEvent takes its starting point from o.x, o.y and o.z, so they must be
                    // put on the exact end of the way first.
                    o.x = static_cast<float>(o.actionTargetX);
                    o.y = static_cast<float>(o.actionTargetY);
                    o.z = static_cast<float>(o.actionTargetZ);
                    const bool restarted = o.life > 0 && StartEvent(i, o.alertTimer > 0 ? EventAlert : EventIdle, 0, 0, 0);
                    if (!restarted) {
                        // Dead, or alive with nothing to fall back to: freeze on the last action,
                        // the turn already in the heading so the picture stays as it is.
                        o.action = static_cast<uint8_t>(ActionCount(o) - 1);
                        // Elapsed equal to the duration is what DeadAndFrozen looks for. On the
                        // next frame the loop is entered again and ends here with the same state,
                        // since the turn is now 0.
                        elapsed = o.actionDuration;
                        o.actionTurn = 0;
                        break;
                    }
                    // StartEvent zeroed the elapsed time; the rest of this frame carries over.
                }
                // The field has 16 bits; a longer rest is held at 65535 and does not wrap to a
                // small value.
                o.actionElapsed = static_cast<uint16_t>(elapsed > 0xFFFF ? 0xFFFF : elapsed);
                if (o.event.effect[o.action])
                    PlayActionEffect(i, o.event.effect[o.action], 0, 0, 0, o.event.effectParameter[o.action]);
                StartAction(i);
            }
            o.actionElapsed = static_cast<uint16_t>(elapsed > 0xFFFF ? 0xFFFF : elapsed);
            if (rounds > 99) LogWarning("Chyba - zacykleni pri tahu nepritele (1)");
        }

        // Runs before the position is worked out, so a change it makes to the action's times or
        // targets already counts below.
        ObjectTriggers(i);

        if (!inert) {
            const int64_t d = o.actionDuration, e = o.actionElapsed;
            // A zero duration cannot be divided by, so the object is put at its goal.
            if (d == 0) {
                LogWarning("Doba=0, tohle dopadne spatne!");
                o.x = static_cast<float>(o.actionTargetX);
                o.y = static_cast<float>(o.actionTargetY);
                o.z = static_cast<float>(o.actionTargetZ);
            } else {
                // Start and target weighted by time: from 100 to 200 with e = 250 of d = 1000
                // gives (750 * 100 + 250 * 200) / 1000 = 125. The products need 64 bits, and the
                // division leaves whole units.
                o.x = static_cast<float>(((d - e) * o.actionStartX + e * o.actionTargetX) / d);
                o.z = static_cast<float>(((d - e) * o.actionStartZ + e * o.actionTargetZ) / d);
                o.y = static_cast<float>(((d - e) * o.actionStartY + e * o.actionTargetY) / d);
            }
        }

        const int last = ActionCount(o) - 1;
        // In the last 1000 of the dying script the object is skipped in each even hundred: with
        // 350 left it is drawn, with 250 left it is not. A skipped pass also leaves out the
        // picture update and carrying.
        if (gSettings.bodies && vanish == 2 && o.action == last && o.life == 0 &&
            o.actionDuration - o.actionElapsed < 1000 && ((o.actionDuration - o.actionElapsed) / 100) % 2 == 0)
            continue;                                // the corpse blinks out

        // The list keeps 15 objects, and only what fits the 16-bit buffers.
        if (objects.visibleCount < MaxVisibleObjects && ModelDrawable(model) &&
            objects.visibleVertices + model.vertexCount <= ObjectBufferVertices &&
            objects.visibleIndices + model.indexCount <= ObjectBufferIndices && ObjectVisible(i)) {
            objects.visible[objects.visibleCount++] = static_cast<uint8_t>(i);
            objects.visibleVertices += model.vertexCount;
            objects.visibleIndices += model.indexCount;
        }

        if (!inert && o.action < MaxActions) {
            // KeepPicture leaves o.phase as the earlier movement set it. The phase is updated
            // after the visibility test, which therefore works with the extents of the picture
            // chosen before.
            const uint8_t m = o.event.movement[o.action];
            if (m != KeepPicture && m < MaxMovements) o.phase = PhaseShown(model.movements[m], o.actionElapsed);
        }

        if (!gSettings.fly) CarryPlayer(i);
    }
    return DrawObjects();
}

void Game::CarryPlayer(int i)
{
    const ObjectInstance& o = objects.objects[i];
    const float mx = o.x - objects.oldPosition[0], my = o.y - objects.oldPosition[1], mz = o.z - objects.oldPosition[2];
    if (mx == 0 && my == 0 && mz == 0) return;       // a standing object carries nothing
    if (!levelMap || o.model >= MaxModels) return;
    float lo[3], hi[3];
    if (!SolidBox(o, objects.models[o.model], stage, lo, hi)) return;
    const float px = static_cast<float>(position[0]), py = static_cast<float>(position[1]),
                pz = static_cast<float>(position[2]);
    const float r = playerRadius, h = eyeHeight;
    const float segments[6][2][3] = {
        {{px - r, py - h, pz + r}, {px + r, py + r, pz + r}},
        {{px - r, py - h, pz - r}, {px + r, py + r, pz - r}},
        {{px + r, py - h, pz - r}, {px + r, py + r, pz + r}},
        {{px - r, py - h, pz - r}, {px - r, py + r, pz + r}},
        {{px - r, py + r, pz - r}, {px + r, py + r, pz + r}},
        {{px - r, py - h, pz - r}, {px + r, py - r, pz + r}},
    };
    // Only this object's own box counts: a wall or another object touching the player must not
    // let a far object carry it.
    for (const auto& s : segments) {
        float best = 0;
        BspPlane plane;
        SegmentBoxHit(s[0], s[1], lo, hi, &best, &plane);
        if (best != 0) {
            position[0] += mx;
            position[1] += my;
            position[2] += mz;
            return;
        }
    }
}

bool SolidBox(const ObjectInstance& o, const ModelDef& m, int stage, float mn[3], float mx[3])
{
    if (o.stage1 != stage && o.stage2 != stage) return false;
    if (m.zmizet == 3 || ((m.zmizet == 1 || m.zmizet == 2) && o.life == 0)) return false;
    const float w = m.horizontalExtent[0], d = m.norotate ? m.depthExtent[0] : w;
    mn[0] = o.x - w;
    mn[1] = o.y;
    mn[2] = o.z - d;
    mx[0] = o.x + w;
    mx[1] = o.y + m.height[0];
    mx[2] = o.z + d;
    return true;
}
