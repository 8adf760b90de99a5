// Fixtures of the enemy and damage tests: the player's Game on one open room, models filled in by
// hand (extent, height, flags, a few scripts) and objects placed on them, with the effect table
// written straight into the effect system.
#pragma once
#include <cmath>

#include "game/core/Random.h"
#include "game/objects/Damage.h"
#include "tests/player/PlayerFixture.h"

namespace enemytest {

// The hand-made effect numbers of the fixtures.
enum FixtureEffect { Shot = 1, Blood = 3, Blast = 4, Heal = 5, Trace = 2, Fireball = 17, EffectCount = 18 };

class EnemyGame : public playertest::PlayerGame {
protected:
    // A Game on a 6000 x 2000 x 6000 room with the player at (0, 90, 0) looking along +x.
    void StartRoom(uint8_t logging = 0)
    {
        Start(80, logging);
        const float lo[3] = {-3000, -100, -3000}, hi[3] = {3000, 1900, 3000};
        UseTree(playertest::BoxRoom(lo, hi), {2900, 0, 2900}, {100000, 0, 0});
        game->level = 1;
        game->stage = 1;
        game->difficulty = 0;
        game->health = game->startHealth = 100;
        Place(0, 90, 0);
        Look(1, 0, 0);
        game->combat.shotDirection[0] = 1;
        game->combat.shotDirection[1] = 0;
        game->combat.shotDirection[2] = 0;
        game->levelMap->currentLeaf = 0;
        FillEffects();
        SeedRandom(1);
    }

    void FillEffects()
    {
        EffectSystem& fx = game->effects;
        fx.particleDefCount = 4;
        fx.particleDefs[3].fromWound = 1;
        fx.effectDefCount = EffectCount;
        for (int e = 0; e < EffectCount; ++e) {
            fx.effectDefs[e] = EffectDef{};
            fx.effectDefs[e].particleDefs[0] = 0;
            fx.effectDefs[e].particleCount = 1;
        }
        fx.effectDefs[Shot].shotStrength = 100;
        fx.effectDefs[Blood].particleDefs[0] = 3;
        fx.effectDefs[Blast].damage = 100;
        fx.effectDefs[Blast].damageRadius = 300;
        fx.effectDefs[Heal].damage = -25;
    }

    // Model slot m: extent a, height b, the flags and life; every event script empty.
    ModelDef& Model(int m, float a, float b, bool enemy, bool humanoid, int32_t life = 100)
    {
        ModelDef& d = game->objects.models[m];
        for (EventScript& e : d.events) e.actionCount = 0;
        d.horizontalExtent[0] = a;
        d.height[0] = b;
        d.nepritel = enemy ? 1 : 0;
        d.humanoid = humanoid ? 1 : 0;
        d.life = life;
        d.zmizet = 0;
        return d;
    }

    // Event ev of model m gets count actions of ms each, the first with effect (number + 1, 0 none).
    static void Script(ModelDef& d, uint8_t ev, int count, uint8_t firstEffect = 0, uint16_t ms = 500)
    {
        EventScript& s = d.events[ev];
        s = EventScript{};
        for (int k = 0; k < MaxActions; ++k) {
            s.movement[k] = KeepPicture;
            s.keyTarget[k] = KeyNone;
        }
        s.actionCount = uint8_t(count);
        for (int k = 0; k < count; ++k) s.duration[k] = ms;
        s.effect[0] = firstEffect;
    }

    // A new object of model m standing at (x, y, z), facing heading, in stage 1.
    int Object(int m, float x, float y, float z, uint32_t life, float heading = 0, uint8_t event = EventIdle)
    {
        ObjectSystem& os = game->objects;
        const int i = os.objectCount++;
        ObjectInstance& o = os.objects[i];
        o = ObjectInstance{};
        o.model = uint8_t(m);
        o.x = x; o.y = y; o.z = z;
        o.keyX[0] = int32_t(x); o.keyY[0] = int32_t(y); o.keyZ[0] = int32_t(z);
        o.keyCount = 1;
        o.actionTargetX = o.actionStartX = int32_t(x);
        o.actionTargetY = o.actionStartY = int32_t(y);
        o.actionTargetZ = o.actionStartZ = int32_t(z);
        o.life = life;
        o.heading = heading;
        o.eventNumber = event;
        o.stage1 = 1;
        o.facingKey = 100;
        o.event.actionCount = 1;
        o.event.duration[0] = 1000;
        o.actionDuration = 1000;
        return i;
    }

    ObjectInstance& Obj(int i) { return game->objects.objects[i]; }

    // A shot fired from the player's eye along (x, y, z), made unit.
    void ShootAlong(float x, float y, float z)
    {
        const float l = std::sqrt(x * x + y * y + z * z);
        game->combat.shotDirection[0] = x / l;
        game->combat.shotDirection[1] = y / l;
        game->combat.shotDirection[2] = z / l;
        game->ShootObjects();
    }
};

}  // namespace enemytest
