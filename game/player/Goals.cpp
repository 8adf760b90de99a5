// Level goals: the stage exit and the mode requests of the player code.
#include <cstdio>

#include "game/audio/Audio.h"
#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/world/LevelMap.h"
#include "platform/system/System.h"

void Game::RequestMode(uint8_t target)
{
    modeTimer = 0;
    nextMode = target;
    mode = uint8_t(mode + 40);
}

void Game::RequestInGameMenu()
{
    if (mode / 20 == 2) return;
    if (mode / 20 == 1) mode = uint8_t(mode - 20);
    RequestMode(3);
}

void Game::StageExitTest()
{
    if (!levelMap || !levelMap->ready || mode / 20 != 0) return;   // a stage that did not load has no goal
    const double dx = position[0] - levelMap->goal[0], dy = position[1] - levelMap->goal[1],
                 dz = position[2] - levelMap->goal[2];
    if (dx * dx + dy * dy + dz * dz >= GoalRadiusSq) return;

    char name[32];
    std::snprintf(name, sizeof name, "maps\\%d%dbsp.dat", level, stage + 1);
    if (FILE* next = sys::OpenFile(name, "rb")) {
        std::fclose(next);
        RequestMode(9);
        return;
    }

    // The last stage: at least half of its enemies, and on level 7 the boss, must be dead.
    int total = 0, dead = 0;
    CountStageEnemies(&total, &dead);
    const int boss = BossObject();
    const bool bossAlive = boss >= 0 && objects.objects[boss].life != 0;
    if (2 * dead < total) {
        if (hudMessageTimer > 2000) ShowHudMessage("Kill at least 50% of enemies!", false);
    } else if (level == 7 && bossAlive) {
        if (hudMessageTimer > 2000) ShowHudMessage("Kill Boss first!", false);
    } else {
        if (gSettings.sound != 0 && gSettings.sound != 255 && audio.teleport) audio.teleport->PlaySound(false, 100, 50);
        RequestMode(6);
    }
}
