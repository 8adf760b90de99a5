// The settings record as setup.dat stores it. The game has its own copy of this layout; the
// two programs share the file format and nothing else.
#pragma once
#include <cstddef>
#include <cstdint>

namespace setup {

// 44 bytes, little-endian, fields in file order.
struct Settings {
    int32_t width;
    int32_t height;
    uint8_t windowed;
    uint8_t lights;
    uint8_t vsync;
    uint8_t safemode;
    uint8_t hwvertex;
    uint8_t fps;
    uint8_t mip;
    uint8_t flares;
    uint8_t bird;
    uint8_t updatevb;
    uint8_t wireframe;
    uint8_t fly;
    uint8_t skybox;
    uint8_t hud;
    uint8_t invulnerable;
    uint8_t allweapons;
    uint8_t mesh;
    uint8_t meshfastlock;
    uint8_t backface;
    uint8_t frustrum;
    uint8_t pvs;
    uint8_t dynamicvb;
    uint8_t dynamicib;
    uint8_t fastlock;
    uint8_t bodies;
    uint8_t music;                                  // 0-100 volume, 255 forbidden
    uint8_t sound;                                  // 0-100 volume, 255 forbidden
    uint8_t effects;
    uint8_t clear;
    uint8_t logging;
    uint8_t fsaa;                                   // 0 four samples, 1 two, 2 off
    uint8_t colors;                                 // 16 or 32
    uint8_t textures;                               // 0 high ... 3 none
    uint8_t models;                                 // 0 high, 1 low
    uint8_t reserved[2];                            // never touched, written through
};

constexpr size_t kRecordSize = 44;                  // the record in setup.dat
constexpr size_t kPresetCount = 4;                  // preset bytes after the record
constexpr size_t kFileSize = kRecordSize + kPresetCount;

Settings DefaultSettings();                                        // what a missing file gives
void     EncodeSettings(const Settings& s, uint8_t out[kRecordSize]);  // little-endian, file order
Settings DecodeSettings(const uint8_t in[kRecordSize]);            // inverse of EncodeSettings

} // namespace setup
