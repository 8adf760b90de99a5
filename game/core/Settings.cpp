/*
 * Holds the live settings record and moves it between memory and setup.dat, running the setup tool
 * at start while the file cannot be used. Up to three screen sizes exist at once: the one in
 * gSettings, the back buffer's from SetScreenPixels and the one for the file from
 * SetRecordScreenSize. LayoutScreen640 scopes change the first and count themselves in
 * layoutDepth, which the stored-size getters and SaveSettings consult to get 320 x 240 back.
 */
#include "game/core/Settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "game/core/Log.h"
#include "platform/system/System.h"

Settings  gSettings = SettingsDefaults();
CardFlags gCard;

Settings SettingsDefaults()
{
    // The empty braces also zero the reserved bytes, which no line below sets and SaveSettings
    // copies to the file.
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

SettingsRead ReadSettingsBytes(const void* data, size_t size, Settings* out)
{
    if (!data || size < sizeof(Settings)) return SettingsRead::Short;
    std::memcpy(out, data, sizeof(Settings));
    return SettingsRead::Ok;
}

SettingsRead ReadSettingsFile(const char* path, Settings* out)
{
    FILE* f = sys::OpenFile(path, "rb");             // the name resolves as SaveSettings resolves it
    if (!f) return SettingsRead::Missing;
    unsigned char bytes[sizeof(Settings)];
    size_t got = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    // A partial read hands on its real count, so the length rule stays in one place and *out is
    // untouched when the file is short.
    return ReadSettingsBytes(bytes, got, out);
}

namespace {

void RunSetup(sys::System* system)
{
    std::string program = system->ProgramDirectory() + "/setup";
    const char* argv[] = {program.c_str(), nullptr};
    system->RunAndWait(program.c_str(), argv);
}

} // namespace

bool LoadSettingsAtStart(sys::System* system, Settings* out, int* setupRuns)
{
    int runs = 0;
    SettingsRead r = ReadSettingsFile(SettingsFileName, out);
    // One bound for both cases: a tool that never writes a full record must not hold the game.
    while (r != SettingsRead::Ok && runs < SetupRunLimit) {
        // The run's result is not looked at; rereading the file decides. A tool that fails to
        // start therefore still uses up one of the runs.
        RunSetup(system);
        ++runs;
        r = ReadSettingsFile(SettingsFileName, out);
    }
    if (setupRuns) *setupRuns = runs;
    if (r == SettingsRead::Ok) return true;
    *out = SettingsDefaults();
    return false;
}

namespace {
int layoutDepth = 0;                                 // open LayoutScreen640 scopes that swapped
int32_t pixelsWidth = 0, pixelsHeight = 0;           // SetScreenPixels
int32_t recordWidth = 0, recordHeight = 0;           // SetRecordScreenSize
}

void SetScreenPixels(int32_t width, int32_t height)
{
    pixelsWidth = width;
    pixelsHeight = height;
}

void SetRecordScreenSize(int32_t width, int32_t height)
{
    recordWidth = width;
    recordHeight = height;
}

int32_t RecordScreenWidth() { return recordWidth; }
int32_t RecordScreenHeight() { return recordHeight; }

bool ScreenPixelsSet() { return pixelsWidth > 0 && pixelsHeight > 0; }

LayoutScreen640::LayoutScreen640() : swapped(false)
{
    // Scopes inside a swapped one only count, marked as swapped so that their destructors take the
    // count back. Two nested scopes move the depth 1, 2, 1, 0, and the size is restored at 0.
    if (layoutDepth > 0) { ++layoutDepth; swapped = true; return; }
    if (gSettings.width == 320 && gSettings.height == 240) {
        gSettings.width = 640;
        gSettings.height = 480;
        layoutDepth = 1;
        swapped = true;
    }
}

LayoutScreen640::~LayoutScreen640()
{
    // A scope that swapped nothing added nothing to layoutDepth; without this return the count
    // would drop to -1.
    if (!swapped) return;
    // A size chosen inside the scope (options screen) stays.
    if (--layoutDepth == 0 && gSettings.width == 640 && gSettings.height == 480) {
        gSettings.width = 320;
        gSettings.height = 240;
    }
}

bool SettingsScreenIs320()
{
    return layoutDepth > 0 || (gSettings.width == 320 && gSettings.height == 240);
}

int32_t StoredScreenWidth()
{
    if (ScreenPixelsSet()) return pixelsWidth;
    // Inside a swapped scope 640 is reported as 320, while 800 chosen there is returned as it is.
    // Explicit screen pixels, tested first, override both.
    return layoutDepth > 0 && gSettings.width == 640 ? 320 : gSettings.width;
}

int32_t StoredScreenHeight()
{
    if (ScreenPixelsSet()) return pixelsHeight;
    return layoutDepth > 0 && gSettings.height == 480 ? 240 : gSettings.height;
}

void ForceDebugFields(Settings* s)
{
    s->bird = 0;
    s->fly = 0;
    s->invulnerable = 0;
    s->allweapons = 0;
    s->mesh = 1;
    s->updatevb = 1;
    s->wireframe = 0;
}

void LogSettingsSummary(const Settings& s)
{
    LogInfo("Screen %d x %d x %d, fsaa %d, window %d, vsync %d, lights %d",
            s.width, s.height, s.colors, s.fsaa, s.windowed, s.vsync, s.lights);
    LogInfo("Hardware vertex %d, mipmap %d, flares %d, bird %d", s.hwvertex, s.mip, s.flares, s.bird);
    LogInfo("Dynamic VB %d, Wireframe %d, Skybox %d, FastLock %d/%d",
            s.updatevb, s.wireframe, s.skybox, s.fastlock, s.meshfastlock);
    LogInfo("Hardware vertex %d, mipmap %d, flares %d, bird %d", s.hwvertex, s.mip, s.flares, s.bird);
    LogInfo("Backface %d, Frustrum %d, PVS %d, clear %d", s.backface, s.frustrum, s.pvs, s.clear);
    LogInfo("Dynamic VB/IB %d/%d, bodies %d, fsaa %d, textures %d",
            s.dynamicvb, s.dynamicib, s.bodies, s.fsaa, s.textures);
    LogInfo("Effects %d, music %d, sound %d, models %d", s.effects, s.music, s.sound, s.models);
}

bool SaveSettings(const Settings& s)
{
    // The size replacements below go into this copy, so the caller's record keeps the size the
    // game is running at.
    Settings stored = s;
    if (layoutDepth > 0 && stored.width == 640 && stored.height == 480) {
        stored.width = 320;
        stored.height = 240;
    }
    // Comes after the layout rule so that the record size wins: with 800 x 600 set, that is stored
    // even inside a scope. If either side is 0, the size above stands.
    if (recordWidth > 0 && recordHeight > 0) {
        stored.width = recordWidth;
        stored.height = recordHeight;
    }
    // The record fills 44 of the 48 bytes; the zero initialisation supplies the last four.
    unsigned char bytes[SettingsFileSize] = {};
    std::memcpy(bytes, &stored, sizeof(Settings));
    if (sys::WriteFileAtomic(SettingsFileName, bytes, sizeof bytes)) return true;
    LogWarning("Soubor setup.dat nelze zapsat, nastaveni se neulozi.");
    return false;
}

// One large side triggers the reduction of both, but each has its own floor: at detail 1, 128 x 2
// becomes 64 x 2; at detail 2, 64 x 8 becomes 16 x 2. Other details leave the size alone.
void ReduceTextureSize(uint8_t detail, uint32_t* width, uint32_t* height)
{
    uint32_t& w = *width;
    uint32_t& h = *height;
    if (detail == 1 && (w > 64 || h > 64)) {
        if (w > 2) w /= 2;
        if (h > 2) h /= 2;
    } else if ((detail == 2 || detail == 3) && (w > 32 || h > 32)) {
        if (w > 4) w /= 4;
        if (h > 4) h /= 4;
    }
}
