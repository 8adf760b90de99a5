// setup.dat and data/scores.dat, with the MD5 digest the score check uses.
#pragma once
#include <string>
#include "tools/formats/Bytes.h"

namespace fmt {

constexpr size_t SettingsBytes = 44;
constexpr size_t SetupFileBytes = 48;
constexpr size_t ScoresBytes = 123;

// The settings record with the setup tool's defaults; field names as the game spells them.
struct Settings {
    int32_t width = 1024, height = 768;
    uint8_t windowed = 0, lights = 1, vsync = 0, safemode = 0, hwvertex = 1, fps = 0, mip = 1, flares = 1,
            bird = 0, updatevb = 1, wireframe = 0, fly = 0, skybox = 1, hud = 1, invulnerable = 0,
            allweapons = 0, mesh = 1, meshfastlock = 1, backface = 1, frustrum = 1, pvs = 1,
            dynamicvb = 0, dynamicib = 1, fastlock = 1, bodies = 1, music = 100, sound = 100,
            effects = 2, clear = 1, logging = 1, fsaa = 2, colors = 16, textures = 0, models = 0;
    uint8_t reserved[2] = {0, 0};
    uint8_t presets[4] = {0, 1, 0, 0};               // the setup tool's preset buttons
};

void WriteSettings(const Settings& s, Bytes* out);   // 48 bytes
bool ReadSettings(const Bytes& data, Settings* s, std::string* error);

std::string Md5Hex(const std::string& text);         // RFC 1321, 32 lower-case hex digits

struct Scores {
    uint16_t best[30] = {};                          // difficulty * 10 + level - 1
    uint8_t  bestLevel[3] = {1, 1, 1};
    char     name[20] = {};
};

// The check text: c1, Easy sum, c2, Hardcore sum, name, Normal sum.
std::string ScoreCheckText(const Scores& s, char c1, char c2);
void WriteScores(const Scores& s, char c1, char c2, Bytes* out);   // 123 bytes
bool ReadScores(const Bytes& data, char c1, char c2, Scores* s, std::string* error);  // false on a bad check

} // namespace fmt
