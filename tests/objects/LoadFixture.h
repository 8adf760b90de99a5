// Fixtures of the object loading tests: a Game on the recording device whose data.pak and
// objects.pak are written by the tools/formats writers from entries the test puts in, and small
// models, images and scripts to fill them.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "tests/core/LogRows.h"
#include "tests/harness/Harness.h"
#include "tools/formats/Media.h"
#include "tools/formats/Model.h"
#include "tools/formats/Pak.h"

namespace loadtest {

using Rows = std::vector<std::string>;
inline const std::string N4 = Nb4;
inline const std::string N8 = std::string(Nb4) + Nb4;

inline fmt::Bytes Text(const std::string& s) { return fmt::Bytes(s.begin(), s.end()); }

inline fmt::Image Flat(int w, int h, uint8_t r = 90, uint8_t g = 120, uint8_t b = 150)
{
    fmt::Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.Set(x, y, r, g, b);
    return img;
}
inline fmt::Bytes Jpeg(const fmt::Image& i) { fmt::Bytes b; fmt::WriteJpeg(i, 90, &b); return b; }
inline fmt::Bytes Bmp(const fmt::Image& i)  { fmt::Bytes b; fmt::WriteBmp(i, &b); return b; }
inline fmt::Bytes Tga(const fmt::Image& i)  { fmt::Bytes b; fmt::WriteTga(i, &b); return b; }

// A triangle of three vertices in `phases` phases: (height, u, v, radius, angle); phase p is lifted by p.
inline fmt::ModelFile Triangle(int phases = 1)
{
    fmt::ModelFile m;
    m.indices = {0, 1, 2};
    for (int p = 0; p < phases; ++p)
        m.phases.push_back({{10.0f + p, 0, 0, 20, 0}, {30.0f + p, 1, 0, 20, 1.5707964f}, {-5.0f, 0, 1, 10, 3.1415927f}});
    return m;
}
inline fmt::Bytes Mdl(const fmt::ModelFile& m)
{
    fmt::Bytes b;
    std::string error;
    EXPECT_TRUE(fmt::WriteModel(m, &b, &error)) << error;
    return b;
}

constexpr const char* IdleScript =
    "Vyska 0 Rotace 0 Osy 0 Zivot 60 Zmizet 2 Nepritel 1 Humanoid 1 Lit 1 Norotate 0\n"
    "Pohyb chuze doba 800\n faze 0 doba 100\nend\n"
    "Event nicnapraci\n pohyb 0 doba 500\nend\nendoffile\n";

class LoadGame : public ::testing::Test {
protected:
    void Put(const std::string& name, fmt::Bytes bytes) { fmt::PakPut(&data, name, std::move(bytes)); }
    void PutObject(const std::string& name, fmt::Bytes bytes) { fmt::PakPut(&pictures, name, std::move(bytes)); }
    // A whole model: texture, geometry and script.
    void PutModel(int m, const fmt::ModelFile& geometry, const std::string& script = IdleScript, bool alt = false)
    {
        const std::string n = "object" + std::to_string(m);
        PutObject(n + ".jpg", Jpeg(Flat(64, 64)));
        if (alt) PutObject(n + "a.jpg", Jpeg(Flat(32, 32, 200, 40, 40)));
        Put(n + ".mdl", Mdl(geometry));
        Put(n + ".txt", Text(script));
    }

    void Start(uint8_t logging = 2, int difficulty = 1, uint8_t textures = 0)
    {
        harness::Options o;
        o.music = false;
        o.sound = false;
        h = std::make_unique<harness::Harness>(o);
        ASSERT_TRUE(h->Ready());
        WritePaks();
        Settings s = SettingsDefaults();
        s.sound = 255;
        s.music = 255;
        s.logging = logging;
        s.textures = textures;
        ASSERT_TRUE(h->WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0')));
        game = new Game(h->platform);
        gGame = game;
        ASSERT_TRUE(game->Init(h->window.get()));
        game->difficulty = difficulty;
        game->level = 1;
        game->stage = 1;
        // Forty effects of one particle each, so that a started placement takes an emitter.
        EffectSystem& fx = game->effects;
        fx.particleDefCount = 1;
        fx.effectDefCount = MaxEffectDefs;
        for (EffectDef& d : fx.effectDefs) {
            d.particleDefs[0] = 0;
            d.particleCount = 1;
        }
        Mark();
    }
    void WritePaks()
    {
        for (auto [name, entries] : {std::pair{"data/data.pak", &data}, std::pair{"data/objects.pak", &pictures}}) {
            fmt::Bytes b;
            std::string error;
            ASSERT_TRUE(fmt::WritePak(*entries, &b, &error)) << error;
            ASSERT_TRUE(h->WriteFile(name, b.data(), b.size()));
        }
    }
    void TearDown() override
    {
        delete game;
        game = nullptr;
        gGame = nullptr;
        gSettings = SettingsDefaults();
        h.reset();
    }
    void Mark() { mark = LogRows().size(); }
    Rows NewRows()
    {
        Rows all = LogRows();
        return Rows(all.begin() + long(mark), all.end());
    }
    // The warning and error rows since the mark.
    Rows Complaints()
    {
        Rows out;
        for (const std::string& r : NewRows())
            if (r.rfind("Error: ", 0) == 0 || r.rfind("Warning: ", 0) == 0) out.push_back(r);
        return out;
    }
    gfx::SurfaceDesc Desc(gfx::Texture* t) { return t ? t->LevelDesc(0) : gfx::SurfaceDesc{gfx::Format::Unknown, 0, 0}; }

    std::vector<fmt::PakEntry> data, pictures;
    std::unique_ptr<harness::Harness> h;
    Game* game = nullptr;
    size_t mark = 0;
};

// The rows LoadModel writes for a model of `indices` indices and `vertices` vertices in `phases`
// phases, up to "Pamet alokovana"; the texture rows come first.
inline Rows GeometryRows(int m, int indices, int vertices, int phases)
{
    Rows r = {N8 + "Alokuju pamet pro " + std::to_string(indices) + " indexu.", N8 + "Index buffer nahrany."};
    for (int p = 0; p < phases; ++p)
        r.push_back(N8 + "Alokuju pamet pro " + std::to_string(vertices) + " vertexu " + std::to_string(p) + ". faze " +
                    std::to_string(m) + ". modelu");
    r.push_back("Pamet alokovana");
    return r;
}

inline Rows IdleScriptRows()
{
    return {N4 + "Pohyb 0, celkova doba 800, fazi 1", "Event nicnapraci:",
            N4 + "pohyb: 0, key: 100, otoceni: 0, max. vzdal.: 0, doba: 500, efekt: 0"};
}

inline Rows Join(std::initializer_list<Rows> parts)
{
    Rows out;
    for (const Rows& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace loadtest
