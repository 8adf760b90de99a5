#include "game/shell/Game.h"

Game* gGame = nullptr;
