// The console's commands: a word, an optional argument, a change of the settings or the game,
// the reload or device reset that the change needs, and a reply into the ring.
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/core/Log.h"
#include "game/core/Reader.h"
#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/shell/Hud.h"
#include "game/world/LevelMap.h"
#include "game/world/StageFile.h"
#include "platform/window/Window.h"

namespace {

// ReadNumber clamps to this after every digit, so its int64_t never gets past ten times the cap
// plus nine and the result fits an int32_t.
constexpr int32_t NumberCap = 1000000000;            // longer numbers read as this

// What a command's change needs afterwards.
enum class Then : uint8_t { Nothing, Lightmaps, FillMode, MipFilter, DeviceReset, Effects, Models, Textures };

// "on" / "off" commands: the field is 1 or 0; the reply follows the state afterwards.
struct SwitchCommand {
    const char* word;
    // A pointer to member lets the loop in ConsoleCommand write and read back whichever setting
    // the row names, so a new switch needs a row here and no code.
    uint8_t Settings::*field;
    const char* on;
    const char* off;
    bool        cheat;                               // marks the game as cheated, whatever the argument
    Then        then;                                // after a known argument
};

// Words are compared from the top and this table is searched before Levels and RunSpecialCommand,
// so a word used here hides the same word in either of those.
constexpr SwitchCommand Switches[] = {
    {"lights", &Settings::lights, "Svetla jsou zapnuta.", "Svetla jsou vypnuta.", false, Then::Lightmaps},
    {"pvs", &Settings::pvs, "PVS optimalizace je zapnuta.", "PVS optimalizace je vypnuta.", false, Then::Nothing},
    {"hud", &Settings::hud, "Hud je zapnuty.", "Hud je vypnuty.", false, Then::Nothing},
    {"frustrum", &Settings::frustrum, "Frustrum culling je zapnuty.", "Frustrum culling je vypnuty.", false,
     Then::Nothing},
    {"backface", &Settings::backface, "Backface culling je zapnuty.", "Backface culling je vypnuty.", false,
     Then::Nothing},
    {"updatevb", &Settings::updatevb, "Update Vertex Bufferu je zapnuty.", "Update Vertex Bufferu je vypnuty.", false,
     Then::Nothing},
    {"fps", &Settings::fps, "Zobrazeni FPS je zapnute.", "Zobrazeni FPS je vypnute.", false, Then::Nothing},
    {"fastlock", &Settings::fastlock, "Rychle lockovani je zapnute.", "Rychle lockovani je vypnute.", false,
     Then::Nothing},
    {"meshfastlock", &Settings::meshfastlock, "Rychle lockovani meshu je zapnute.",
     "Rychle lockovani meshu je vypnute.", false, Then::Nothing},
    {"fly", &Settings::fly, "Letani je zapnute.", "Letani je vypnute.", true, Then::Nothing},
    {"wireframe", &Settings::wireframe, "Wireframe je zapnuty.", "WireFrame je vypnuty.", false, Then::FillMode},
    {"bird", &Settings::bird, "Ptaci pohled je zapnuty.", "Ptaci pohled je vypnuty.", true, Then::Nothing},
    {"mip", &Settings::mip, "Mipmapping je zapnuty.", "Mipmapping je vypnuty.", false, Then::MipFilter},
    {"flares", &Settings::flares, "Korony jsou zapnute.", "Korony jsou vypnute.", false, Then::Nothing},
    {"vsync", &Settings::vsync, "VSync: on", "VSync: off", false, Then::DeviceReset},
};

struct Choice {
    const char* word;
    uint8_t     value;
};

// Commands that pick one of a few levels; the reply is the one of the value afterwards.
struct LevelCommand {
    const char* word;
    uint8_t Settings::*field;
    // Unused slots are empty, with a null word, and ConsoleCommand tests for null before
    // comparing. Two words may share a value, as "high" and "on" do for effects.
    Choice      choices[4];
    // Indexed by the stored value, not by the order of the choices. A null entry falls back to the
    // other reply.
    const char* replies[4];                          // by value
    const char* other;                               // for a value past the replies, or null
    Then        then;
    bool        always;                              // the follow-up runs without a known argument too
};

// The numbers do not all run the same way: "high" is 2 for effects and logging but 0 for models,
// fsaa and textures. Check the row before comparing one of these settings with a constant.
constexpr LevelCommand Levels[] = {
    {"clear", &Settings::clear, {{"off", 0}, {"low", 1}, {"high", 2}, {"on", 2}},
     {"Mazani obrazovky je vypnute.", "Mazani obrazovky je zapnute (kazdou sekundu).",
      "Mazani obrazovky je zapnute (kazdy frame).", nullptr},
     nullptr, Then::Nothing, false},
    {"effects", &Settings::effects, {{"off", 0}, {"low", 1}, {"high", 2}, {"on", 2}},
     {"Efekty jsou vypnute.", "Efekty jsou zapnute (nizke)", "Efekty jsou zapnute (vysoke)", nullptr},
     nullptr, Then::Effects, true},
    {"models", &Settings::models, {{"low", 1}, {"high", 0}, {}, {}},
     {"Detaily modelu: vysoke", "Detaily modelu: nizke", nullptr, nullptr},
     "Detaily modelu: vysoke", Then::Models, true},
    {"fsaa", &Settings::fsaa, {{"high", 0}, {"low", 1}, {"off", 2}, {}},
     {"Antialias: high", "Antialias: low", "Antialias: off", nullptr},
     nullptr, Then::DeviceReset, false},
    {"textures", &Settings::textures, {{"high", 0}, {"medium", 1}, {"low", 2}, {"off", 3}},
     {"Detaily textur: vysoke", "Detaily textur: stredni", "Detaily textur: nizke", "Detaily textur: zadne"},
     nullptr, Then::Textures, false},
    {"logging", &Settings::logging, {{"high", 2}, {"low", 1}, {"off", 0}, {}},
     {"Logovani: vypnute", "Logovani: nizke", "Logovani: vysoke", nullptr},
     nullptr, Then::Nothing, false},
};

// First and second word of the line; both empty when missing.
struct Words {
    // Each buffer is as long as TakeWord's limit, ConsoleLineBytes, so a word is cut at one
    // character less and always ends in a zero.
    char command[Game::ConsoleLineBytes] = {};
    char argument[Game::ConsoleLineBytes] = {};
};

// Copies one word to out and returns the place just behind it, so that a second call carries on
// from there. Only the space separates words; at the end of the line the result is an empty word,
// not an error.
const char* TakeWord(const char* s, char* out)
{
    while (*s == ' ') ++s;
    size_t n = 0;
    while (*s && *s != ' ' && n + 1 < Game::ConsoleLineBytes) out[n++] = *s++;
    out[n] = '\0';
    return s;
}

Words SplitLine(const char* line)
{
    Words w;
    // The inner call runs first and hands its stopping place to the outer one. "music 50 now"
    // gives "music" and "50", and the rest of the line is dropped.
    TakeWord(TakeWord(line, w.command), w.argument);
    return w;
}

// The comparison is exact and case matters, so "HUD" does not match "hud".
bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// 1 for "on", 0 for "off", -1 for anything else.
int SwitchValue(const char* argument)
{
    if (Is(argument, "on")) return 1;
    if (Is(argument, "off")) return 0;
    return -1;
}

// A decimal number made of digits only; false for an empty or other word.
bool ReadNumber(const char* word, int32_t* out)
{
    if (!*word) return false;
    int64_t v = 0;
    for (const char* p = word; *p; ++p) {
        // A sign or a letter anywhere rejects the whole word and leaves *out as it was, so callers
        // keep their own starting value. "12a" is refused, not read as 12.
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        if (v > NumberCap) v = NumberCap;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

// A volume as stored: 255 forbids, anything else above 100 is full volume.
uint8_t VolumeSetting(int32_t v)
{
    // 255 has to be tested before the clamp, which would turn it into 100. So 80 stays 80, 101 and
    // 254 become 100, and 255 stays 255.
    if (v == 255) return 255;
    return static_cast<uint8_t>(v > 100 ? 100 : v);
}

// The test for 255 comes first because that value is also non-zero and would otherwise be printed
// as a percentage.
void MusicReply(uint8_t v)
{
    if (v == 255) ConsolePrint("Hudba je zakazana");
    else if (v != 0) ConsolePrint("Hlasitost hudby: %d %%", v);
    else ConsolePrint("Hudba je vypnuta.");
}

void SoundReply(uint8_t v)
{
    if (v == 255) ConsolePrint("Zvuky jsou zakazane");
    else if (v != 0) ConsolePrint("Hlasitost zvuku: %d %%", v);
    else ConsolePrint("Zvuky jsou vypnute.");
}

void DynamicBuffersReply()
{
    // Both states are printed whichever of the two commands ran, since turning dynamicvb off also
    // changes dynamicib.
    ConsolePrint(gSettings.dynamicvb ? "Dynamicky VB je zapnuty." : "Dynamicky VB je vypnuty.");
    ConsolePrint(gSettings.dynamicib ? "Dynamicky IB je zapnuty." : "Dynamicky IB je vypnuty.");
}

// The texture names of the current map again (they follow the 12-byte header), into new textures
// of the current detail.
void ReloadLevelTextures(Game& g)
{
    if (!g.levelMap) return;
    char path[64];
    // Level and stage are written side by side without a separator: level 1, stage 2 gives
    // maps\12map.dat.
    std::snprintf(path, sizeof path, "maps\\%d%dmap.dat", g.level, g.stage);
    std::vector<uint8_t> bytes;
    const world::FileRead r = world::ReadWholeFile(path, 12 + size_t(MaxMapTextures) * TextureNameBytes, &bytes, true);
    // Leaving here, before LoadMapTextures is called, means a file that cannot be read does not
    // touch the textures the map already has.
    if (r != world::FileRead::Ok) {
        LogError("Chyba - nelze precist soubor %s.", path);
        return;
    }
    Reader in(bytes.data(), bytes.size());
    // The skip must come first, so that LoadMapTextures starts reading at the first name. If the
    // skip fails, the load is not tried and the same message covers both cases.
    if (!in.Skip(12) || !g.levelMap->LoadMapTextures(in)) LogError("Chyba - soubor %s je zkraceny.", path);
}

// Call this after the setting has been stored: several cases read gSettings to decide what to do.
// The map and the device may both be missing, and the cases that use them directly check first.
void RunThen(Game& g, Then then)
{
    switch (then) {
    case Then::Nothing:
        break;
    case Then::Lightmaps:
        if (g.levelMap) g.levelMap->LoadLightmaps();
        break;
    case Then::FillMode:
        if (g.device)
            g.device->SetRenderState(gfx::RenderState::FillMode,
                                     static_cast<uint32_t>(gSettings.wireframe ? gfx::FillMode::Wireframe
                                                                               : gfx::FillMode::Solid));
        break;
    case Then::MipFilter:
        if (g.device)
            g.device->SetTextureStageState(0, gfx::TextureStageState::MipFilter,
                                           static_cast<uint32_t>(gSettings.mip ? gfx::TextureFilter::Point
                                                                               : gfx::TextureFilter::None));
        break;
    case Then::DeviceReset:
        // The parameters are rebuilt even without a device, and always before RestoreDevice, so
        // that the restore works with the new settings.
        g.BuildPresentParams();
        if (g.device) g.RestoreDevice();
        break;
    case Then::Effects:
        // 0 releases the effects; both 1 and 2 go through LoadEffects.
        if (gSettings.effects == 0) g.ReleaseEffects();
        else g.LoadEffects();
        break;
    case Then::Models:
        g.ReloadModels();
        break;
    case Then::Textures:
        // The level, the models and the sky box are all loaded again, so one change of detail
        // reaches all three.
        ReloadLevelTextures(g);
        g.ReloadModels();
        g.LoadSkybox();
        break;
    }
}

// The stored value is 0 for off, 1 to 100 for a volume and 255 for forbidden. The player in
// g.audio exists only while it is needed: it is created here on demand and deleted again by "off"
// and by 255.
void MusicCommand(Game& g, const char* argument)
{
    AudioState& a = g.audio;
    // Once 255 is stored every argument ends here, so this command cannot lift the ban, not even
    // with "off".
    if (gSettings.music == 255) {
        ConsolePrint("Hudba je zakazana");
        return;
    }
    int32_t v = 0;
    // "0" is caught as text before the number is read, so it removes the player like "off" does
    // instead of leaving one at volume 0.
    if (Is(argument, "off") || Is(argument, "0")) {
        if (gSettings.music != 0 && a.music) {
            a.music->StopMusic();
            DeleteMusic(a);
        }
        gSettings.music = 0;
        MusicReply(0);
        return;
    }
    // An empty or unknown argument changes nothing and reports the present volume.
    if (!ReadNumber(argument, &v)) {
        MusicReply(gSettings.music);
        return;
    }
    const uint8_t volume = VolumeSetting(v);
    if (volume == 255) {
        // Forbidden from now on: the playing track goes with its player.
        if (a.music) a.music->StopMusic();
        DeleteMusic(a);
        gSettings.music = 255;
        MusicReply(255);
        return;
    }
    // There is no player if music was off until now. It has to exist before SetMusicVolume below,
    // which is called without a check.
    if (!a.music) {
        a.music = new Music(a.musicApi, a.system);
        a.music->LoadMusic("Music.wma");             // the loop rule starts it in play
    }
    gSettings.music = volume;
    a.music->SetMusicVolume(volume);
    MusicReply(volume);
}

// Unlike MusicCommand this changes just the setting and handles no player. Storing 255 is final
// here too, since later calls stop at the first test.
void SoundCommand(const char* argument)
{
    if (gSettings.sound == 255) {
        ConsolePrint("Zvuky jsou zakazane");
        return;
    }
    int32_t v = 0;
    if (Is(argument, "off") || Is(argument, "0")) gSettings.sound = 0;
    else if (ReadNumber(argument, &v)) gSettings.sound = VolumeSetting(v);
    SoundReply(gSettings.sound);
}

// The commands that change more than one field or reach into other subsystems; false for an
// unknown word.
bool RunSpecialCommand(Game& g, const Words& w)
{
    const char* c = w.command;
    const char* arg = w.argument;
    // Stays 0 when the argument is not a number; "resolution" ignores ReadNumber's result and
    // relies on that.
    int32_t n = 0;
    // -1 when the argument is neither "on" nor "off", so the commands below test on >= 0 before
    // they store it. A bare word then reports the state without changing the setting.
    const int on = SwitchValue(arg);

    if (Is(c, "weapon")) {
        // Set before the argument is looked at, so a wrong weapon number marks the game as well.
        g.cheatUsed = true;
        // The console counts weapons from 1 and the array from 0: "weapon 3" selects index 2. The
        // range test also protects the array access in the reply.
        if (ReadNumber(arg, &n) && n >= 1 && n <= MaxWeapons) {
            g.currentWeapon = static_cast<uint8_t>(n - 1);
            ConsolePrint("Aktivni zbran: %s.", g.weapons[n - 1].name);
        } else {
            ConsolePrint("Zbrani je jen 5.");
        }
    } else if (Is(c, "bodies")) {
        // The field has the opposite sense to the word: "on" stores 0, for bodies that stay, and
        // "off" stores 1.
        if (on >= 0) gSettings.bodies = on ? 0 : 1;
        ConsolePrint(gSettings.bodies == 0 ? "Tela nepratel zustavaji." : "Tela nepratel mizi.");
    } else if (Is(c, "zanth") || Is(c, "pelro")) {
        // These two flip their flag each time and ignore the argument. The reference lets both
        // share the code.
        uint8_t& flag = Is(c, "zanth") ? gSettings.invulnerable : gSettings.allweapons;
        flag = flag ? 0 : 1;
        g.cheatUsed = true;
        ConsolePrint(flag ? "Cheat aktivovan." : "Cheat deaktivovan.");
    } else if (Is(c, "turnipharvest")) {
        g.score += 5000;
        g.cheatUsed = true;
    } else if (Is(c, "boltrack")) {
        g.cheatUsed = true;
        // Standing below the goal point: at the point itself the feet could be in the floor.
        if (g.levelMap) {
            const int32_t* goal = g.levelMap->goal;
            // The previous position moves along with the present one, so the jump does not look
            // like a movement from the old place.
            g.position[0] = g.previousPosition[0] = goal[0];
            g.position[1] = g.previousPosition[1] = g.StandingEye(goal[0], goal[1], goal[2]);
            g.position[2] = g.previousPosition[2] = goal[2];
        }
    } else if (Is(c, "skybox")) {
        if (on >= 0) gSettings.skybox = static_cast<uint8_t>(on);
        // Runs whatever the argument, so a bare "skybox" loads it again too.
        g.LoadSkybox();
        ConsolePrint(gSettings.skybox ? "SkyBox je zapnuty." : "SkyBox je vypnuty.");
    } else if (Is(c, "music")) {
        MusicCommand(g, arg);
    } else if (Is(c, "sound")) {
        SoundCommand(arg);
    } else if (Is(c, "maxfps")) {
        // 0 means no limit, which is why the reply tests the value itself.
        if (ReadNumber(arg, &n)) g.frameClock.fpsLimit = n;
        if (g.frameClock.fpsLimit) ConsolePrint("Limit FPS: %d", g.frameClock.fpsLimit);
        else ConsolePrint("FPS neni limitovana");
    } else if (Is(c, "mesh")) {
        g.cheatUsed = true;
        if (on >= 0) {
            gSettings.mesh = static_cast<uint8_t>(on);
            // Objects are released for both arguments. "on" then loads them afresh, while "off"
            // leaves them released.
            g.ReleaseObjects(false);
            if (on) {
                g.LoadLevelObjects();
                g.LoadSkybox();
            }
        }
        ConsolePrint(gSettings.mesh ? "Meshe jsou zapnute." : "Meshe jsou vypnute.");
    } else if (Is(c, "addsigned2x")) {
        if (on >= 0) gCard.addsigned2x = on != 0;
        // The lightmaps are loaded again even when the flag has not changed.
        if (g.levelMap) g.levelMap->LoadLightmaps();
        ConsolePrint(gCard.addsigned2x ? "Karta ma addsigned2x." : "Karta nema addsigned2x.");
    } else if (Is(c, "multitexture")) {
        if (on >= 0) gCard.multitexture = on != 0;
        ConsolePrint(gCard.multitexture ? "Karta ma kartamultitexture." : "Karta nema kartamultitexture.");
    } else if (Is(c, "resolution")) {
        ReadNumber(arg, &n);
        // An unlisted size, or none, just lays the panels out again and reports the present size.
        if (Is(arg, "native")) g.SetNativeScreen();
        else if (n == 320) g.SetScreenSize(320, 240);
        else if (n == 640) g.SetScreenSize(640, 480);
        else if (n == 800) g.SetScreenSize(800, 600);
        else if (n == 1024) g.SetScreenSize(1024, 768);
        else g.LayoutScreenPanels();
        if (ScreenPixelsSet()) ConsolePrint("Rozliseni: %d x %d", StoredScreenWidth(), StoredScreenHeight());
        else ConsolePrint("Rozliseni: %d x %d", gSettings.width, gSettings.height);
    } else if (Is(c, "colors")) {
        // Other depths are ignored without a device reset, and the reply then shows the depth
        // still in force.
        if (ReadNumber(arg, &n) && (n == 16 || n == 32)) {
            gSettings.colors = static_cast<uint8_t>(n);
            RunThen(g, Then::DeviceReset);
        }
        ConsolePrint("Barevna hloubka: %d", gSettings.colors);
    } else if (Is(c, "dynamicvb") || Is(c, "dynamicib")) {
        if (on >= 0) {
            // The map's buffers go before the flags change and come back after, so no buffer made
            // under the old flags is left when the new ones apply.
            if (g.levelMap) g.levelMap->ReleaseMapBuffers();
            if (Is(c, "dynamicvb")) {
                gSettings.dynamicvb = static_cast<uint8_t>(on);
                // "dynamicvb off" leaves vb 0 and ib 1. A later "dynamicib off" can still set the
                // second to 0.
                if (!on) gSettings.dynamicib = 1;
            } else {
                gSettings.dynamicib = static_cast<uint8_t>(on);
            }
            if (g.levelMap) g.levelMap->RestoreMapBuffers();
        }
        DynamicBuffersReply();
    } else if (Is(c, "record")) {
        g.RecordDemo(arg);
    } else if (Is(c, "stop")) {
        g.StopDemo();
    } else if (Is(c, "playdemo")) {
        g.PlayDemoNamed(arg);
    } else if (Is(c, "dis")) {
        if (g.device) g.device->ResourceManagerDiscardBytes(0);
    } else if (Is(c, "res")) {
        // Resets the device without changing a setting first.
        RunThen(g, Then::DeviceReset);
    } else {
        return false;
    }
    return true;
}

} // namespace

void Game::ConsoleCommand(const char* line)
{
    // The typed line goes through "%s", so a percent sign in it is printed and not taken for a
    // format.
    ConsolePrint("%s", line);
    ConsolePrint("%s", "");
    const Words w = SplitLine(line);

    for (const SwitchCommand& c : Switches) {
        if (!Is(w.command, c.word)) continue;
        if (c.cheat) cheatUsed = true;
        const int v = SwitchValue(w.argument);
        // Without "on" or "off" neither the field nor the device is touched, and the line below
        // just reports the state.
        if (v >= 0) {
            gSettings.*c.field = static_cast<uint8_t>(v);
            RunThen(*this, c.then);
        }
        ConsolePrint("%s", gSettings.*c.field ? c.on : c.off);
        return;
    }

    for (const LevelCommand& c : Levels) {
        if (!Is(w.command, c.word)) continue;
        bool known = false;
        for (const Choice& choice : c.choices)
            if (choice.word && Is(w.argument, choice.word)) {
                gSettings.*c.field = choice.value;
                known = true;
                break;
            }
        // For effects and models a bare word is therefore a reload with the present setting.
        if (known || c.always) RunThen(*this, c.then);
        // Read back from the field, so an unknown argument gets the reply for the value still
        // stored.
        const uint8_t v = gSettings.*c.field;
        // The bound is tested before the table is indexed, because the field can hold any byte. A
        // models value of 2 finds a null reply and prints the other text.
        const char* reply = v < 4 && c.replies[v] ? c.replies[v] : c.other;
        if (reply) ConsolePrint("%s", reply);
        return;
    }

    if (!RunSpecialCommand(*this, w)) ConsolePrint("Neznamy prikaz.");
}

void Game::SetScreenSize(int32_t width, int32_t height)
{
    // The order matters: the size first, then the parameters made from it, then the device, and
    // last the panels, whose layout reads the new width.
    ResizeScreen(width, height);
    BuildPresentParams();
    if (device) RestoreDevice();
    LayoutScreenPanels();
}

void Game::LayoutScreenPanels()
{
    // The size can be set before the panels exist; there is nothing to lay out then.
    if (!menu.panels) return;
    LayoutMenuPanels();
    LayoutScreen640 layout;
    for (int i = 0; i < menu.flareCount && i < MaxFlareSprites; ++i) {
        // The same rectangle CreateHudPanels starts with, worked out again for the present width.
        const PanelRect r = FlareSpriteRect(gSettings.width);
        menu.panels->UpdatePanel(menu.flare[i], r.x, r.y, r.width, r.height, FlareSpriteColour);
    }
}
