// Kills: the combo of quick kills, the enemies a stage needs dead, the boss and its bar.
#include "game/core/Settings.h"
#include "game/objects/Damage.h"
#include "game/shell/Game.h"

const char* ComboMessage(uint8_t counter, int32_t* points)
{
    switch (counter) {
    case 0:  *points = 0;  return nullptr;
    case 1:  *points = 10; return "Combo!!";
    case 2:  *points = 20; return "Double Combo!!";
    case 3:  *points = 30; return "Triple Combo!!";
    default: *points = 50; return "Mega Combo!!";
    }
}

int BossBarFill(uint32_t life, int32_t modelLife)
{
    // A model life of 0, or a boss with more life than its model, shows a full bar.
    if (modelLife <= 0) return BossBarLength;
    const int64_t bars = (int64_t(BossBarLength) * life + modelLife - 1) / modelLife;
    return bars > BossBarLength ? BossBarLength : int(bars);
}

void Game::ComboStep()
{
    if (combat.killTimer < ComboWindowMs) {
        if (combat.comboCounter < 255) ++combat.comboCounter;
        int32_t points = 0;
        if (const char* text = ComboMessage(combat.comboCounter, &points)) {
            ShowHudMessage(text, false);
            score += points;
        }
    } else {
        combat.comboCounter = 0;
    }
    combat.killTimer = 0;
}

void Game::CountStageEnemies(int* total, int* dead) const
{
    *total = *dead = 0;
    if (!gSettings.mesh) return;                     // without the meshes no object is in the world
    for (int i = 0; i < objects.objectCount; ++i) {
        const ObjectInstance& o = objects.objects[i];
        if (o.model >= MaxModels || !objects.models[o.model].nepritel) continue;
        if (o.stage1 != stage && o.stage2 != stage) continue;
        ++*total;
        if (o.life == 0) ++*dead;
    }
}

int Game::BossObject() const
{
    if (level != 7 || stage != 2 || !gSettings.mesh) return -1;
    for (int i = 0; i < objects.objectCount; ++i)
        if (objects.objects[i].model == BossModel) return i;
    return -1;
}

bool Game::LevelEnemiesDown() const
{
    if (objects.objectCount == 0) return false;
    for (int i = 0; i < objects.objectCount; ++i) {
        const ObjectInstance& o = objects.objects[i];
        if (o.model < MaxModels && objects.models[o.model].nepritel && o.life != 0) return false;
    }
    return true;
}
