// The campaign's figures: the soldier, the heavy and the boss, and the textures they wear.
//
// Their ten phases: 0 stand, 1-4 the walk cycle, 5 aim, 6 fire, 7 hit, 8 falling, 9 lying dead.
#pragma once
#include <cstdint>

#include "tools/formats/Media.h"
#include "tools/formats/Model.h"

namespace demo {

enum FigurePhase { Stand = 0, Walk1 = 1, Walk2, Walk3, Walk4, Aim = 5, Fire = 6, Hit = 7, Falling = 8, Dead = 9 };

fmt::ModelFile SoldierModel();
fmt::ModelFile HeavyModel();
fmt::ModelFile BossModel();

// Colours of one figure's texture, 0-255 each.
struct FigurePalette {
    float uniform[3], camo[3], trousers[3], skin[3], helmet[3], armour[3], trim[3], glow[3];
    uint32_t seed;
};
fmt::Image FigureTexture(const FigurePalette& p);

} // namespace demo
