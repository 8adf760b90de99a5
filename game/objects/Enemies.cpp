// Placeholder entry points of the enemies and damage so that the object pass and the weapons can
// call them before they land; the enemies work replaces this file.
#include "game/shell/Game.h"

void Game::ObjectTriggers(int) {}
void Game::PlayActionEffect(int, uint8_t, int32_t, int32_t, int32_t, int16_t) {}
void Game::ShootObjects() {}
void Game::DamageObject(int, int32_t, int32_t, int32_t, int32_t) {}
