// The object data played, not only read: a fuzzed object script and model (slots 0 and 1), level
// text and checkpoint go through LoadLevelObjects and the restore after death into a small room on
// the recording device; then a few hundred frames of UpdateObjects with its triggers, the effect
// steps, shots and explosions, with a player walking through the room. Data must never end the
// game, and the player's health stays between 0 and its maximum.
//
// Input: a flag byte, then five parts, each a u16 length (little-endian) and its bytes: object
// script, level text, model file, state file, effects.txt over the fixed effects. A short input
// leaves the later parts empty.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/world/BspTree.h"
#include "game/world/LevelMap.h"
#include "tests/harness/Harness.h"
#include "tools/formats/Media.h"
#include "tools/formats/Pak.h"
#include "tools/formats/Stage.h"

namespace {

constexpr int Frames = 300;
constexpr float RoomLo[3] = {-3000, -100, -3000}, RoomHi[3] = {3000, 1900, 3000};

harness::Harness* rig = nullptr;
Game* game = nullptr;
fmt::Bytes bsp;
std::vector<fmt::PakEntry> pictures;

fmt::BspNode Node(float a, float b, float c, float d, int32_t front, bool leaf)
{
    fmt::BspNode n;
    n.frontIsLeaf = leaf;
    n.front = front;
    n.back = -1;
    n.plane[0] = a;
    n.plane[1] = b;
    n.plane[2] = c;
    n.plane[3] = d;
    return n;
}

// One leaf: the box room, its six walls facing in.
fmt::Bytes BoxRoom()
{
    fmt::BspFile f;
    const float planes[6][4] = {{1, 0, 0, -RoomLo[0]}, {-1, 0, 0, RoomHi[0]}, {0, 1, 0, -RoomLo[1]},
                                {0, -1, 0, RoomHi[1]}, {0, 0, 1, -RoomLo[2]}, {0, 0, -1, RoomHi[2]}};
    for (int i = 0; i < 6; ++i)
        f.nodes.push_back(Node(planes[i][0], planes[i][1], planes[i][2], planes[i][3], i == 5 ? 0 : i + 1, i == 5));
    f.leaves.push_back({{RoomLo[0], RoomLo[1], RoomLo[2]}, {RoomHi[0], RoomHi[1], RoomHi[2]}, {40, 40, 40}});
    fmt::Bytes out;
    std::string error;
    if (!fmt::WriteBsp(f, &out, &error)) __builtin_trap();
    return out;
}

// Effects: 1 an enemy's shot, 2 a trace, 3 blood, 4 a small blast, 5 a big one, 6 a heal, 17 the fireball.
void FillEffects(EffectSystem& fx)
{
    fx.particleDefCount = 4;
    for (int p = 0; p < 4; ++p) fx.particleDefs[p] = ParticleDef();
    fx.particleDefs[0].emitterLife = 200;
    fx.particleDefs[0].particleLife = 300;
    fx.particleDefs[3].fromWound = 1;
    fx.particleDefs[3].emitterLife = 100;
    fx.effectDefCount = MaxEffectDefs;
    for (EffectDef& e : fx.effectDefs) {
        e = EffectDef();
        e.particleCount = 1;
    }
    fx.effectDefs[1].shotStrength = 100;
    fx.effectDefs[3].particleDefs[0] = 3;
    fx.effectDefs[4].damage = 1;
    fx.effectDefs[4].damageRadius = 300;
    fx.effectDefs[5].damage = 200;
    fx.effectDefs[5].damageRadius = 300;
    fx.effectDefs[6].damage = -25;
    fx.effectDefs[17].particleDefs[0] = 0;
}

void StartRig()
{
    harness::Options o;
    o.sound = false;
    o.music = false;
    rig = new harness::Harness(o);
    Settings s = SettingsDefaults();
    s.logging = 0;
    s.sound = 255;
    s.music = 255;
    rig->WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0'));
    fmt::Image img(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) img.Set(x, y, 90, 120, 150);
    fmt::Bytes bmp;
    fmt::WriteBmp(img, &bmp);
    fmt::PakPut(&pictures, "object0.bmp", bmp);
    fmt::PakPut(&pictures, "object1.bmp", bmp);
    fmt::Bytes pak;
    std::string error;
    if (!fmt::WritePak(pictures, &pak, &error) || !rig->WriteFile("data/objects.pak", pak.data(), pak.size()))
        __builtin_trap();
    bsp = BoxRoom();
    game = new Game(rig->platform);
    gGame = game;
    if (!game->Init(rig->window.get())) __builtin_trap();
    gSettings.logging = 0;
    for (WeaponDef& w : game->weapons) {
        w = WeaponDef();
        w.efektstopa = 5;                            // an explosive trace: shots blast too
    }
    game->weapons[0].efektstopa = 2;
}

void UseRoom()
{
    game->DeleteLevelMap();
    game->levelMap = new LevelMap(nullptr);
    if (!game->levelMap->bsp->ReadBsp(bsp.data(), bsp.size(), "fuzz")) __builtin_trap();
    game->levelMap->bsp->SetAllVisible();
    game->levelMap->currentLeaf = 0;
    game->levelMap->ready = true;
}

// The next part of the input: a u16 length, then that many bytes (fewer when the input ends).
fmt::Bytes Part(const uint8_t*& p, const uint8_t* end)
{
    if (end - p < 2) return {};
    size_t n = size_t(p[0]) | size_t(p[1]) << 8;
    p += 2;
    if (n > size_t(end - p)) n = size_t(end - p);
    fmt::Bytes out(p, p + n);
    p += n;
    return out;
}

void Check()
{
    if (game->quit) __builtin_trap();                // data ended the game
    if (game->health < 0 || game->health > game->startHealth) __builtin_trap();
    if (game->objects.objectCount > MaxObjects || game->objects.placementCount > MaxPlacements) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!rig) StartRig();
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    const uint8_t* p = data + 1;
    const uint8_t* end = data + size;
    const fmt::Bytes script = Part(p, end), level = Part(p, end), model = Part(p, end), state = Part(p, end);
    const fmt::Bytes effectText = Part(p, end);

    std::vector<fmt::PakEntry> entries;
    for (const char* n : {"object0.txt", "object1.txt"}) fmt::PakPut(&entries, n, script);
    for (const char* n : {"object0.mdl", "object1.mdl"}) fmt::PakPut(&entries, n, model);
    fmt::PakPut(&entries, "level1.txt", level);
    fmt::Bytes pak;
    std::string error;
    if (!fmt::WritePak(entries, &pak, &error)) return 0;
    rig->WriteFile("data/data.pak", pak.data(), pak.size());

    Game& g = *game;
    g.quit = false;
    g.level = 1;
    g.stage = 1;
    g.difficulty = flags % 3;
    g.health = g.startHealth = 100;
    g.position[0] = g.previousPosition[0] = -2000;
    g.position[1] = g.previousPosition[1] = 90;
    g.position[2] = g.previousPosition[2] = 0;
    UseRoom();
    FillEffects(g.effects);
    if (!effectText.empty())
        ParseEffectDefs(reinterpret_cast<const char*>(effectText.data()), effectText.size(), &g.effects);
    g.ResetEffects();
    FreeModels(&g.objects);
    g.LoadLevelObjects();
    Check();
    if (!state.empty()) {                            // the restore after a death, from a checkpoint of the data
        rig->WriteFile("data/save.dat", state.data(), state.size());
        g.RestoreCheckpoint();
        Check();
    }

    // The player walks across the room and back, firing now and then; a blast every so often.
    const bool longFrames = flags & 8;
    for (int f = 0; f < Frames; ++f) {
        for (int k = 0; k < 3; ++k) g.previousPosition[k] = g.position[k];
        const double t = f < Frames / 2 ? f : Frames - f;
        g.position[0] = -2000 + t * 27;
        g.position[2] = std::sin(f * 0.05) * 600;
        g.frameClock.frameTime = longFrames && f % 50 == 49 ? 1000 : 17;
        g.combat.killTimer = g.combat.killTimer < 5000 ? g.combat.killTimer + 17 : g.combat.killTimer;
        g.UpdateObjects();
        Check();
        g.UpdateEffects(17);
        Check();
        const int n = g.objects.objectCount;
        if (n > 0 && f % 7 == 3) {
            const ObjectInstance& o = g.objects.objects[f % n];
            const double dx = o.x - g.position[0], dy = o.y + 40 - g.position[1], dz = o.z - g.position[2];
            const double l = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (l > 0 && std::isfinite(l)) {
                g.combat.shotDirection[0] = float(dx / l);
                g.combat.shotDirection[1] = float(dy / l);
                g.combat.shotDirection[2] = float(dz / l);
                g.currentWeapon = uint8_t(f % MaxWeapons);
                g.ShootObjects();
                Check();
            }
        }
        if (n > 0 && f % 23 == 11) {
            const ObjectInstance& o = g.objects.objects[(f / 23) % n];
            g.ExplodeAt(o.x, o.y + 20, o.z, (flags & 16) ? 1 : 150, 300);
            Check();
        }
        if (g.health == 0) g.health = g.startHealth;     // the attacks go on
    }
    return 0;
}
