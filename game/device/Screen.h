// The HUD's layout at widescreen: while one of these lives, gSettings.width is the screen's width
// at the layout's height and the 2D projection spans it, so the HUD reaches the screen's edges at
// its size relative to the height. Without widescreen it changes nothing.
#pragma once
#include <cstdint>

class Game;

constexpr int32_t WideLayoutWidth = 1024, WideLayoutHeight = 768;   // the 2D layout at widescreen

class HudLayout {
public:
    explicit HudLayout(Game& game);
    HudLayout(Game& game, int32_t layoutWidth);      // that width in place of the HUD's
    ~HudLayout();                                    // the 4:3 layout width and its projection back
    HudLayout(const HudLayout&) = delete;
    HudLayout& operator=(const HudLayout&) = delete;
private:
    Game&   game;
    int32_t width;
};
