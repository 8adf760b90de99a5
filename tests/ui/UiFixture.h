// Menu fixtures made with the format writers: a small glyph font of our own, flat-coloured
// pictures for every name the menus load, and a rig that runs the main loop pass by pass on a
// manual clock.
#pragma once
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/core/Settings.h"
#include "game/core/Timing.h"
#include "game/input/Input.h"
#include "game/shell/Game.h"
#include "game/shell/WinMain.h"
#include "tests/core/LogRows.h"
#include "tests/harness/Harness.h"
#include "tools/formats/Media.h"
#include "tools/formats/Pak.h"
#include "tools/formats/Texts.h"

namespace uitest {

// 16 x 16 cells, code ch at column ch % 16, row ch / 16; a glyph is a 10 x 14 white box with the
// code's bits inside, a space is empty. Glyph height 15 in the file (14 kept).
inline fmt::GlyphTable FontTable()
{
    fmt::GlyphTable g;
    g.height = 15;
    for (int ch = 0; ch < 256; ++ch) {
        g.left[ch] = (ch % 16) * 16 + 2;
        g.right[ch] = g.left[ch] + (ch == ' ' ? 6 : 10);
        g.top[ch] = (ch / 16) * 16 + 1;
    }
    return g;
}

inline fmt::Image FontImage()
{
    fmt::Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) img.Set(x, y, 0, 0, 0);
    fmt::GlyphTable g = FontTable();
    for (int ch = 33; ch < 256; ++ch) {
        const int x0 = g.left[ch], y0 = g.top[ch];
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 10; ++x) {
                bool edge = x == 0 || x == 9 || y == 0 || y == 13;
                bool bit = x >= 2 && x < 8 && y >= 3 && y < 11 && ((ch >> ((x - 2) + (y % 2))) & 1);
                if (edge || bit) img.Set(x0 + x, y0 + y, 255, 255, 255);
            }
    }
    return img;
}

inline fmt::Image Flat(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    fmt::Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.Set(x, y, r, g, b);
    return img;
}

inline fmt::Bytes Jpeg(const fmt::Image& img)
{
    fmt::Bytes b;
    fmt::WriteJpeg(img, 95, &b);
    return b;
}

inline fmt::Bytes Bmp(const fmt::Image& img)
{
    fmt::Bytes b;
    fmt::WriteBmp(img, &b);
    return b;
}

// Colours of the pictures, so a screenshot tells them apart.
struct Palette { const char* name; uint8_t r, g, b; };
inline const std::vector<Palette>& Pictures()
{
    static const std::vector<Palette> p = {
        {"vantorixlogo.jpg", 200, 40, 40}, {"partnerlogo.jpg", 40, 40, 200}, {"logo1.jpg", 40, 160, 40},
        {"logo2.jpg", 160, 160, 40},       {"menuback1.jpg", 30, 60, 120},  {"menuback2.jpg", 120, 60, 30},
        {"theend.jpg", 250, 250, 250},     {"outro11.jpg", 200, 0, 0},      {"outro12.jpg", 0, 200, 0},
        {"outro21.jpg", 0, 0, 200},        {"outro22.jpg", 200, 200, 0},    {"outro31.jpg", 0, 200, 200},
        {"outro32.jpg", 200, 0, 200},      {"outro41.jpg", 100, 0, 0},      {"outro42.jpg", 0, 100, 0},
        {"outro51.jpg", 0, 0, 100},        {"outro52.jpg", 100, 100, 0},    {"outro61.jpg", 0, 100, 100},
        {"outro62.jpg", 100, 0, 100},      {"outro71.jpg", 150, 150, 150},  {"outro72.jpg", 60, 60, 60},
    };
    return p;
}

struct FixtureOptions {
    bool        fonts = true;
    bool        pictures = true;
    int         levelPictures = 8;
    std::string credits;                             // credits.txt; none when empty
    std::map<std::string, fmt::Bytes> extraObjects;  // more entries of objects.pak
    std::map<std::string, fmt::Bytes> extraData;     // more entries of data.pak
};

inline void WriteArchives(const harness::Harness& h, const FixtureOptions& o = FixtureOptions())
{
    std::vector<fmt::PakEntry> objects, data;
    if (o.fonts) {
        fmt::Image cross = Flat(16, 21, 0, 0, 0);
        for (int i = 0; i < 16; ++i) { cross.Set(i, 10, 255, 255, 255); }
        for (int i = 0; i < 21; ++i) { cross.Set(8, i, 255, 255, 255); }
        fmt::PakPut(&objects, "terc.bmp", Bmp(cross));
        fmt::PakPut(&objects, "font.bmp", Bmp(FontImage()));
        fmt::PakPut(&objects, "bigfont.bmp", Bmp(FontImage()));
        fmt::Bytes fnt;
        fmt::WriteGlyphs(FontTable(), &fnt);
        fmt::PakPut(&data, "font.fnt", fnt);
        fmt::PakPut(&data, "bigfont.fnt", fnt);
    }
    if (o.pictures) {
        for (const Palette& p : Pictures()) fmt::PakPut(&objects, p.name, Jpeg(Flat(64, 32, p.r, p.g, p.b)));
        for (int k = 1; k <= o.levelPictures; ++k)
            fmt::PakPut(&objects, "level" + std::to_string(k) + ".jpg", Jpeg(Flat(32, 32, 60 + 20 * k, 100, 160)));
        for (int k = 1; k <= 12; ++k)
            fmt::PakPut(&objects, "shop" + std::to_string(k) + ".jpg", Jpeg(Flat(32, 32, 160, 60 + 15 * k, 60)));
    }
    for (const auto& [name, bytes] : o.extraObjects) fmt::PakPut(&objects, name, bytes);
    if (!o.credits.empty()) fmt::PakPut(&data, "credits.txt", fmt::Bytes(o.credits.begin(), o.credits.end()));
    for (const auto& [name, bytes] : o.extraData) fmt::PakPut(&data, name, bytes);
    fmt::Bytes pak;
    std::string error;
    fmt::WritePak(objects, &pak, &error);
    h.WriteFile("data/objects.pak", pak.data(), pak.size());
    fmt::WritePak(data, &pak, &error);
    h.WriteFile("data/data.pak", pak.data(), pak.size());
}

inline Settings MenuSettings(int w = 640, int h = 480)
{
    Settings s = SettingsDefaults();
    s.width = w;
    s.height = h;
    s.windowed = 1;
    s.sound = 255;
    s.music = 255;
    s.logging = 2;
    return s;
}

inline harness::Options RigOptions(bool openGl)
{
    harness::Options o;
    o.openGl = openGl;
    o.sdlWindow = openGl;
    return o;
}

// One Game after Init, run pass by pass through the main loop.
struct MenuRig {
    harness::Harness h;
    Game*            game = nullptr;

    explicit MenuRig(const Settings& s = MenuSettings(), const FixtureOptions& f = FixtureOptions(), bool openGl = false)
        : h(RigOptions(openGl))
    {
        if (!h.Ready()) return;
        h.WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0'));
        WriteArchives(h, f);
        game = new Game(h.platform);
        gGame = game;
        h.window->RegisterClass(WindowClassName, WndProc);
        h.window->Create(WindowClassName, WindowTitle, window::Style::OverlappedWindow, 0, 0, gSettings.width,
                         gSettings.height);
        h.window->Show();
        if (!game->Init(h.window.get())) {
            delete game;
            game = gGame = nullptr;
        }
    }
    ~MenuRig()
    {
        delete game;
        gGame = nullptr;
        SetTimeClock(nullptr);                       // the harness's clock goes with it
        gSettings = SettingsDefaults();
    }
    bool Ok() const { return game != nullptr; }

    gfx::RecordingDevice* Recorder() const { return h.recorder ? h.recorder->LastDevice() : nullptr; }

    // One pass of the real main loop after ms on the clock.
    void Frame(uint32_t ms = 17)
    {
        h.clock.Advance(ms);
        game->RunPass();
    }
    void Frames(int n, uint32_t ms = 17) { for (int i = 0; i < n; ++i) Frame(ms); }
    void RunMs(uint32_t total, uint32_t ms = 17) { for (uint32_t t = 0; t < total; t += ms) Frame(ms); }

    void Press(uint8_t key)
    {
        h.input.SetKey(key, true);
        Frame();
        h.input.SetKey(key, false);
        Frame();
    }
    void ClickAt(int32_t x, int32_t y)
    {
        game->pointerX = x;
        game->pointerY = y;
        h.input.SetButton(0, true);
        Frame();
        h.input.SetButton(0, false);
        Frame();
    }
    // Puts the game into a steady mode with its timer well past the fades.
    void Enter(uint8_t mode, int32_t timer = 2000)
    {
        game->mode = mode;
        game->nextMode = mode;
        game->modeTimer = timer;
        game->ResetFrameClock(true);
    }
};

// Texture names the log says were set, in order ("Nastavena textura 'x' pro panel n").
inline std::vector<std::string> TexturesSet(int panel)
{
    std::vector<std::string> out;
    const std::string tail = "' pro panel " + std::to_string(panel);
    for (const std::string& r : LogRows()) {
        if (r.rfind("Nastavena textura '", 0) != 0 || r.size() < tail.size() ||
            r.compare(r.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        out.push_back(r.substr(19, r.size() - 19 - tail.size()));
    }
    return out;
}

} // namespace uitest
