// The objects' half of an explosion: damage to every object in the radius and the extra damage
// bonus. Empty until the objects can be hurt.
#include "game/shell/Game.h"

void Game::ExplodeObjects(float, float, float, int32_t, int32_t) {}
