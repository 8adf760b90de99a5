/*
 * Supplies the default settings and converts the record to and from its 44 bytes. Encoding and
 * decoding walk the same table of member pointers, so one order serves both directions and each
 * undoes the other. The compile-time checks tie the struct and the table to the file format, so a
 * change to one needs the others changed too.
 */
#include "setup/Settings.h"

#include <cstddef>

namespace setup {

static_assert(sizeof(Settings) == kRecordSize, "the record is the file layout");
static_assert(offsetof(Settings, windowed) == 8 && offsetof(Settings, music) == 33 &&
              offsetof(Settings, models) == 41, "field offsets of setup.dat");

Settings DefaultSettings()
{
    // Also zeroes the two reserved bytes, which get no line of their own below.
    Settings s{};
    s.width = 1024;
    s.height = 768;
    s.windowed = 0;
    s.lights = 1;
    s.vsync = 0;
    s.safemode = 0;
    s.hwvertex = 1;
    s.fps = 0;
    s.mip = 1;
    s.flares = 1;
    s.bird = 0;
    s.updatevb = 1;
    s.wireframe = 0;
    s.fly = 0;
    s.skybox = 1;
    s.hud = 1;
    s.invulnerable = 0;
    s.allweapons = 0;
    s.mesh = 1;
    s.meshfastlock = 1;
    s.backface = 1;
    s.frustrum = 1;
    s.pvs = 1;
    s.dynamicvb = 0;
    s.dynamicib = 1;
    s.fastlock = 1;
    s.bodies = 1;
    s.music = 100;
    s.sound = 100;
    s.effects = 2;
    s.clear = 1;
    s.logging = 1;
    s.fsaa = 2;
    s.colors = 16;
    s.textures = 0;
    s.models = 0;
    return s;
}

namespace {

// The one-byte fields from offset 8 on, in file order; the two reserved bytes follow them.
uint8_t Settings::* const kByteFields[] = {
    &Settings::windowed, &Settings::lights, &Settings::vsync, &Settings::safemode,
    &Settings::hwvertex, &Settings::fps, &Settings::mip, &Settings::flares, &Settings::bird,
    &Settings::updatevb, &Settings::wireframe, &Settings::fly, &Settings::skybox, &Settings::hud,
    &Settings::invulnerable, &Settings::allweapons, &Settings::mesh, &Settings::meshfastlock,
    &Settings::backface, &Settings::frustrum, &Settings::pvs, &Settings::dynamicvb,
    &Settings::dynamicib, &Settings::fastlock, &Settings::bodies, &Settings::music,
    &Settings::sound, &Settings::effects, &Settings::clear, &Settings::logging, &Settings::fsaa,
    &Settings::colors, &Settings::textures, &Settings::models,
};
constexpr size_t kByteFieldCount = sizeof(kByteFields) / sizeof(kByteFields[0]);
// Checks that 8 + 34 + 2 is 44. It sees the number of entries but not their order, so a field must
// stand at the same place in the table as in the struct.
static_assert(8 + kByteFieldCount + 2 == kRecordSize, "every byte of the record has a field");

void PutInt(uint8_t* p, int32_t v)
{
    // Shifting an unsigned copy gives the same bytes on any machine, negative values included;
    // 1024 becomes 00 04 00 00.
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetInt(const uint8_t* p)
{
    uint32_t u = 0;
    // Widening before the shift keeps a byte of 0x80 or more out of the sign bit of an int.
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
    return static_cast<int32_t>(u);
}

} // namespace

void EncodeSettings(const Settings& s, uint8_t out[kRecordSize])
{
    PutInt(out, s.width);
    PutInt(out + 4, s.height);
    for (size_t i = 0; i < kByteFieldCount; ++i) out[8 + i] = s.*kByteFields[i];
    out[42] = s.reserved[0];
    out[43] = s.reserved[1];
}

Settings DecodeSettings(const uint8_t in[kRecordSize])
{
    Settings s{};
    s.width = GetInt(in);
    s.height = GetInt(in + 4);
    // Bytes are taken as stored, with no range check; music is entry 25 and so comes from in[33].
    for (size_t i = 0; i < kByteFieldCount; ++i) s.*kByteFields[i] = in[8 + i];
    s.reserved[0] = in[42];
    s.reserved[1] = in[43];
    return s;
}

} // namespace setup
