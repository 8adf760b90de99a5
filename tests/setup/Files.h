// setup.dat contents shared by the dialog tests, written out byte by byte.
#pragma once
#include <cstdint>
#include <vector>

namespace setupfiles {

using Bytes = std::vector<uint8_t>;

// Offsets of a few fields in the record.
enum Offset : int {
    Windowed = 8, Lights = 9, Vsync = 10, Safemode = 11, Hwvertex = 12, Fps = 13, Mip = 14, Flares = 15,
    Bird = 16, Updatevb = 17, Wireframe = 18, Fly = 19, Skybox = 20, Hud = 21, Invulnerable = 22,
    Allweapons = 23, Mesh = 24, Meshfastlock = 25, Backface = 26, Frustrum = 27, Pvs = 28, Dynamicvb = 29,
    Dynamicib = 30, Fastlock = 31, Bodies = 32, Music = 33, Sound = 34, Effects = 35, Clear = 36,
    Logging = 37, Fsaa = 38, Colors = 39, Textures = 40, Models = 41, Reserved = 42, Presets = 44,
};

// The defaults with the "Vysoké" byte set (its preset not applied: clear stays 1).
inline const Bytes kDefaultsVysoke = {
    0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,   // 1024 x 768
    0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1,
    100, 100, 2, 1, 1, 2, 16, 0, 0, 0, 0,
    0, 1, 0, 0,
};

// "Nízké" and OK on a dialog that started without a file.
inline const Bytes kNizke = {
    0x80, 0x02, 0x00, 0x00, 0xE0, 0x01, 0x00, 0x00,   // 640 x 480
    0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1,
    100, 100, 1, 2, 1, 2, 16, 1, 1, 0, 0,
    0, 0, 0, 1,
};

// What OK writes when there was no file: the defaults with "Vysoké" applied, which clears every frame.
inline Bytes NoFileVysoke()
{
    Bytes b = kDefaultsVysoke;
    b[Clear] = 2;
    return b;
}

// As the game writes it: the defaults and four zero preset bytes.
inline Bytes GameFile()
{
    Bytes b = kDefaultsVysoke;
    b[Presets + 1] = 0;
    return b;
}

} // namespace setupfiles
