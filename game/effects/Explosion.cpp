// Area damage where an effect starts: on the objects (their own half) and on the player.
#include <cmath>

#include "game/core/Log.h"
#include "game/core/Random.h"
#include "game/core/Settings.h"
#include "game/shell/Game.h"

int32_t Game::ScaleByDifficulty(int32_t damage) const
{
    if (difficulty == 1) return int32_t(damage * 1.2);
    if (difficulty == 2) return int32_t(damage * 1.55);
    return damage;
}

void Game::HurtPlayer(int32_t damage, const char* deathRow)
{
    if (damage < health) {
        health -= damage;
        if (SoundOn()) PlayIfOn(audio.hit[RandomBelow(3)]);
    } else {
        health = 0;
        PlayIfOn(audio.death);
        LogDetail("%s", deathRow);
    }
    redFlash = 1;
}

void Game::ExplodeAt(float x, float y, float z, int32_t damage, int32_t radius)
{
    if (radius == 0) {                               // acts on the player directly: a pick-up that heals
        if (health <= 0) return;
        const int64_t left = int64_t(health) - damage;   // a heal of any size stays in range
        health = left <= 0 ? 0 : left > startHealth ? startHealth : int32_t(left);
        if (health == 0) {
            LogDetail("Smrt v MeshVybuch 1");
            PlayIfOn(audio.death);
        }
        return;
    }
    if (!gSettings.mesh) return;

    ExplodeObjects(x, y, z, damage, radius);         // the objects in the radius and the extra damage bonus

    const double r2 = double(int64_t(radius) * radius);
    const double dx = x - position[0], dy = y - position[1], dz = z - position[2];
    const double q = dx * dx + dy * dy + dz * dz;
    if (q >= r2 || gSettings.invulnerable) return;
    int32_t hurt = ScaleByDifficulty(int32_t((r2 - q) * damage * 0.1 / r2));
    if (menu.shop[DamageReducingItem].bought) hurt = int32_t(hurt * 0.7142857142857143);
    HurtPlayer(hurt, "Smrt v MeshVybuch 2");
}
