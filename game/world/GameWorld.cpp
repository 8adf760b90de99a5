// The world's part of the level start-up and shut-down in Game.
#include "game/shell/Game.h"
#include "game/world/LevelMap.h"

void Game::LoadStageMap()
{
    stage = 1;
    checkpointRestart = false;
    LoadCurrentMap();

    const double x = levelMap->start[0], z = levelMap->start[2];
    startPosition[0] = x;
    startPosition[1] = StandingEye(x, levelMap->start[1], z);
    startPosition[2] = z;
    startYaw = 0;
    startPitch = 0;
    // InitLevel clears the stage's start score and level clock after this step.
}

double Game::StandingEye(double x, double y, double z) const
{
    // Up by the eye height, then down until the feet (2 below them) are in solid.
    y += eyeHeight;
    const float below = eyeHeight + 2.0f;
    for (int i = 0; i < 200 && levelMap->bsp->LocateLeaf(float(x), float(y - below), float(z)) != -1; ++i) y -= 1.0;
    return y;
}

void Game::LoadCurrentMap()
{
    DeleteLevelMap();
    levelMap = LoadLevelMap(device, uint32_t(level), uint32_t(stage));
    resourceHolders[static_cast<int>(ResourceSlot::LevelMap)] = levelMap;
}

void Game::DeleteLevelMap()
{
    if (!levelMap) return;
    if (resourceHolders[static_cast<int>(ResourceSlot::LevelMap)] == levelMap)
        resourceHolders[static_cast<int>(ResourceSlot::LevelMap)] = nullptr;
    delete levelMap;
    levelMap = nullptr;
}
