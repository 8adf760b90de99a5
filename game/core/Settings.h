// The settings record shared with the setup tool through "setup.dat": 44 bytes in this exact
// layout (little-endian), followed in the file by four preset bytes the game ignores on reading
// and writes as zero. One process-wide instance, gSettings, read and written directly.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sys { class System; }

struct Settings {
    int32_t width;           //  0  320, 640, 800, 1024
    int32_t height;          //  4  240, 480, 600, 768
    uint8_t windowed;        //  8  flag
    uint8_t lights;          //  9  lightmaps
    uint8_t vsync;           // 10
    uint8_t safemode;        // 11  ms timer, lockable back buffer, 5 ms sleep, no flashes
    uint8_t hwvertex;        // 12  cleared when that device cannot be made
    uint8_t fps;             // 13  frame-rate and position lines
    uint8_t mip;             // 14
    uint8_t flares;          // 15
    uint8_t bird;            // 16  forced 0 at start
    uint8_t updatevb;        // 17  forced 1 at start
    uint8_t wireframe;       // 18  forced 0 at start
    uint8_t fly;             // 19  forced 0 at start
    uint8_t skybox;          // 20
    uint8_t hud;             // 21
    uint8_t invulnerable;    // 22  forced 0 at start
    uint8_t allweapons;      // 23  forced 0 at start
    uint8_t mesh;            // 24  forced 1 at start
    uint8_t meshfastlock;    // 25
    uint8_t backface;        // 26
    uint8_t frustrum;        // 27
    uint8_t pvs;             // 28
    uint8_t dynamicvb;       // 29
    uint8_t dynamicib;       // 30
    uint8_t fastlock;        // 31
    uint8_t bodies;          // 32  dead bodies disappear
    uint8_t music;           // 33  0-100 %, 0 off, 255 forbidden
    uint8_t sound;           // 34  0-100 %, 0 off, 255 forbidden
    uint8_t effects;         // 35  0 off, 1 low, 2 high
    uint8_t clear;           // 36  0 never, 1 low, 2 every frame
    uint8_t logging;         // 37  0 off, 1 low, 2 high
    uint8_t fsaa;            // 38  0 four samples, 1 two, 2 off
    uint8_t colors;          // 39  16 or 32
    uint8_t textures;        // 40  0 high .. 3 none
    uint8_t models;          // 41  0 high, 1 low
    uint8_t reserved[2];     // 42  never read, written through
};
static_assert(sizeof(Settings) == 44);
static_assert(offsetof(Settings, windowed) == 8 && offsetof(Settings, hwvertex) == 12);
static_assert(offsetof(Settings, bird) == 16 && offsetof(Settings, mesh) == 24);
static_assert(offsetof(Settings, bodies) == 32 && offsetof(Settings, music) == 33);
static_assert(offsetof(Settings, logging) == 37 && offsetof(Settings, models) == 41);
static_assert(offsetof(Settings, reserved) == 42);

// Card capabilities found at device creation; they choose the lightmap path. Not in the file.
struct CardFlags {
    bool multitexture = false;   // more than one texture blend stage
    bool addsigned2x  = false;   // ADDSIGNED2X and more than one stage
};

extern Settings  gSettings;
extern CardFlags gCard;

constexpr const char* SettingsFileName = "setup.dat";
constexpr size_t      SettingsFileSize = 48;         // record + preset bytes, as written
constexpr int         SetupRunLimit    = 5;          // runs of the setup tool at start, at most

Settings SettingsDefaults();                         // the setup tool's defaults for a missing file

// A picture's size at texture detail 0-3: 1 halves a side above 2 once a side is above 64; 2 and
// 3 quarter a side above 4 once a side is above 32.
void ReduceTextureSize(uint8_t detail, uint32_t* width, uint32_t* height);

enum class SettingsRead { Ok, Missing, Short };
// Reads the first 44 bytes of the file (a game name, resolved in any letter case) into *out.
// Missing when it cannot be opened, Short when it holds fewer than 44 bytes (*out is then left as it was).
SettingsRead ReadSettingsFile(const char* path, Settings* out);
SettingsRead ReadSettingsBytes(const void* data, size_t size, Settings* out);  // same rule on memory

// The start-up read: setup.dat in the current directory; while it is missing or short, runs
// "<program folder>/setup" (without a shell) and waits, at most SetupRunLimit times. Returns
// false when the file is still unusable, *out then holding the defaults. Writes no log row
// (the log is not started yet); the caller reports the fallback once it is.
bool LoadSettingsAtStart(sys::System* system, Settings* out, int* setupRuns);

// While the setting is 320 x 240 the screen is laid out at 640 x 480: each entry point that draws or
// lays out the screen holds one of these, which puts 640 x 480 into gSettings and 320 x 240 back
// when it ends. Nests; SaveSettings still stores 320 x 240.
class LayoutScreen640 {
public:
    LayoutScreen640();
    ~LayoutScreen640();
    LayoutScreen640(const LayoutScreen640&) = delete;
    LayoutScreen640& operator=(const LayoutScreen640&) = delete;
private:
    bool swapped;
};
bool    SettingsScreenIs320();                       // the stored setting is 320 x 240, even inside a layout scope
int32_t StoredScreenWidth();                         // the back buffer's size: 320 x 240 inside a layout scope too
int32_t StoredScreenHeight();

// torv.cfg's screen: the back buffer's own size while gSettings holds a layout size apart from it
// (widescreen), and the record's size that setup.dat keeps while the game runs at another one.
// 0 x 0: none, as in the original.
void    SetScreenPixels(int32_t width, int32_t height);   // StoredScreenWidth/Height answer this size
void    SetRecordScreenSize(int32_t width, int32_t height);  // SaveSettings stores this size
int32_t RecordScreenWidth();                         // as set, 0 when unset
int32_t RecordScreenHeight();
bool    ScreenPixelsSet();

void ForceDebugFields(Settings* s);                  // bird, fly, cheats, wireframe off; mesh, updatevb on
void LogSettingsSummary(const Settings& s);          // the seven LogInfo lines
bool SaveSettings(const Settings& s);                // setup.dat = record + 4 zero bytes, atomically;
                                                     // 640 x 480 of a layout scope is stored as 320 x 240;
                                                     // a failure is a warning row
