// Placeholder entry points of the objects subsystem so that callers can be wired before it lands;
// the objects work replaces this file.
#include "game/shell/Game.h"

void Game::LoadModel(int) {}
void Game::ReloadModels() {}
bool Game::LoadLevelObjects() { return true; }
bool Game::SaveObjectState(const char*) { return false; }
bool Game::LoadObjectState(const char*, bool) { return false; }
bool Game::CreateObjectBuffers() { return false; }
