// Coronas: the lights of a stage that carry a flare sprite, read from maps\LSlights.dat, and
// their brightness, which rises while the eye sees the light and falls while it does not.
// Game::LoadLights fills gGame's table after every map load; Game::DrawFlares draws them in the
// 2D phase of a playing frame.
#pragma once
#include <cstddef>
#include <cstdint>

class BspTree;

constexpr int      MaxLights        = 100;           // table slots
constexpr int      MaxCoronaLights  = 99;            // lights kept, at most
constexpr int      MaxFlareTypes    = 10;            // flare types 1..10, one sprite each
constexpr size_t   LightRecordBytes = 51;            // one record of lights.dat
constexpr size_t   MaxLightsFile    = 1u << 20;      // a larger lights.dat is refused
constexpr uint16_t FullBrightness   = 255;

struct LightDef {
    float    x = 0, y = 0, z = 0;                    // position
    uint8_t  flareType = 0;                          // 1..10
    uint16_t brightness = 0;                         // 0..255, 0 at load
    int32_t  leaf = -1;                              // LocateLeaf of the position, -1 in solid
};

struct LightTable {
    LightDef lights[MaxLights];
    uint16_t count = 0;
    bool     loaded = false;                         // the level's lights are in (InitLevel skips them)
};

// Decodes lights.dat: for each flare type 1..10 in turn, the file's records of that type in file
// order, at most MaxCoronaLights in all; other types are dropped. A trailing partial record is
// ignored and counted in *partialBytes. tree may be null (every leaf -1). Returns the count.
uint16_t ReadLights(const uint8_t* data, size_t size, const BspTree* tree, LightTable* table, size_t* partialBytes);

// Records of flare type 1..10 in lights.dat, kept or not.
size_t CoronaRecords(const uint8_t* data, size_t size);

// One frame of a corona's brightness: minus frameTime (not below 0), then, when seen, plus
// 3 x frameTime (not above 255).
void FadeLight(LightDef* light, int32_t frameTime, bool seen);
