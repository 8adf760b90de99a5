// The looks of the in-game frame's 2D layer as plain values, so the frame and its tests agree on
// every ramp: flashes, the message line, the health colour, the fades and "Loading...".
#pragma once
#include <cstdint>

struct HudMessageLook {
    bool    visible = false;                         // drawn this frame
    uint8_t grey = 0;                                // r = g = b
    float   scaleX = 1.0f, scaleY = 1.3333f;
};

struct FadeLook {
    bool     visible = false;
    uint32_t argb = 0;                               // the fade panel's colour this frame
};

uint32_t       WhiteFlashAlpha(int32_t flashMs);     // 40 below 50 ms, 20 - (f-70)/4 from 71 to 149, else 0
uint32_t       RedFlashAlpha(int32_t flashMs);       // 50 below 50 ms, 50 - (r-50)/2 from 51 to 149, else 0
HudMessageLook HudMessageAt(int32_t timerMs);        // fade in to 255, blink to 1245, zoom out to 1500
void           HealthColour(int32_t health, uint8_t* r, uint8_t* g, uint8_t* b);  // red, yellow, white
FadeLook       FadeAt(uint8_t mode, int32_t modeTimer, int32_t health);           // red after a death
uint8_t        LoadingGrey(int32_t modeTimer);       // t up to 250, then (255 - t) mod 256

struct PanelRect {
    int32_t x = 0, y = 0, width = 0, height = 0;     // panel coordinates: y upward from the top edge
};
constexpr uint32_t FlareSpriteColour = 0xAAFFFFFF;
PanelRect      FlareSpriteRect(int32_t screenWidth); // 0.16 of the width, 4:3, centred on the origin
