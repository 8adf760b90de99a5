// The banner at the top of the setup dialog, drawn by code so the tool carries no image file.
#pragma once
#include <cstdint>

namespace setup {

// Fills width x height RGB pixels (3 bytes each, rows top to bottom) with the banner: a dusk sky
// over a floor grid and the word TORV in the middle. Any size works; the dialog uses 145 or 449 x 54.
void DrawPicture(uint8_t* rgb, int width, int height);

} // namespace setup
