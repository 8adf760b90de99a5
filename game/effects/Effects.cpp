// Placeholder entry points of the effects subsystem so that callers can be wired before it lands;
// the effects work replaces this file.
#include "game/shell/Game.h"

void Game::LoadEffects() {}
void Game::ReleaseEffects() {}
void Game::ResetEffects() {}
bool Game::SpawnEffect(float, float, float, uint8_t, float, float, float) { return true; }
void Game::SteerParticleDef(uint8_t, float, float, float, float, float, float) {}
void Game::ExplodeAt(float, float, float, int32_t, int32_t) {}
