// The demo campaign read back by the game's own readers: archives, WAV headers and every stage.
#include <gtest/gtest.h>

#include <random>

#include "game/audio/Wav.h"
#include "game/core/Pak.h"
#include "game/player/Player.h"
#include "game/ui/Menu.h"
#include "game/ui/PanelEngine.h"
#include "game/world/LevelMap.h"
#include "game/world/Lights.h"
#include "tests/world/WorldFixture.h"
#include "tests/harness/DemoCampaign.h"
#include "tools/demo/Demo.h"
#include "tools/map/BrushCompiler.h"
#include "tools/map/MapCompiler.h"

using namespace worldtest;

namespace {

// Writes the generated campaign to disk as archives and map files, then lets the game's readers
// load them and compares the results with the data in memory. The fixture repeats the writing for
// each of its tests, while the font and credits tests take the entries straight from Campaign().
// Tests that look for errors start the log before loading and search its rows afterwards. The
// stage test also compiles each stage again from its brush text, which gives it an independent set
// of leaves, visibility and lights to check the loaded map against.
void WriteCampaign() {
    const demo::Output& o = Campaign();
    const std::pair<const char*, const std::vector<fmt::PakEntry>*> paks[] = {
        {"data/data.pak", &o.data}, {"data/objects.pak", &o.objects}, {"data/sounds.pak", &o.sounds}, {"data/textures.pak", &o.textures}};
    for (auto [name, entries] : paks) {
        fmt::Bytes b;
        // A fatal failure leaves only this function, but it happens during SetUp, so googletest
        // skips the test body and does not run it on half-written files.
        ASSERT_TRUE(fmt::WritePak(*entries, &b, nullptr));
        WriteBytes(name, b);
    }
    for (const auto& [name, bytes] : o.maps) WriteBytes("maps/" + name, bytes);
}

// Members are constructed before SetUp runs, so dir exists by the time files are written. It is
// declared before rec and therefore destroyed after it.
class GameReaders : public ::testing::Test {
protected:
    void SetUp() override {
        DefaultWorldSettings();
        WriteCampaign();
    }
    // Runs after tests that never started a log too, so StopLog has to cope with that.
    void TearDown() override { StopLog(); }
    TestDir  dir;
    Recorder rec;
};

} // namespace

TEST_F(GameReaders, ArchivesFindEveryEntry) {
    const demo::Output& o = Campaign();
    // The paths use backslashes, and one a capital D, while the files were written as "data/...".
    // PakOpen has to bridge both differences, also on a file system that tells case apart.
    const std::pair<const char*, const std::vector<fmt::PakEntry>*> paks[] = {
        {"data\\data.pak", &o.data}, {"Data\\data.pak", &o.data}, {"data\\objects.pak", &o.objects},
        {"data\\sounds.pak", &o.sounds}, {"data\\textures.pak", &o.textures}};
    for (auto [name, entries] : paks) {
        FILE* pak = PakOpen(name);
        ASSERT_NE(pak, nullptr) << name;
        for (const fmt::PakEntry& e : *entries) {
            // The buffer is exactly as long as the entry, so a reader that needs spare room would
            // fail here.
            std::vector<uint8_t> buf(e.data.size());
            uint32_t size = 0;
            ASSERT_TRUE(PakReadEntry(pak, e.name.c_str(), buf.data(), uint32_t(buf.size()), &size)) << e.name;
            EXPECT_EQ(size, e.data.size());
            // The lookup goes by name, so two entries with the same name and different contents in
            // one archive would be caught as well.
            EXPECT_EQ(buf, e.data) << e.name;
        }
        PakClose(pak);
    }
    for (const fmt::PakEntry& e : o.sounds) {
        WavHeader h{};
        ASSERT_TRUE(ReadWavHeader(e.data.data(), e.data.size(), &h)) << e.name;
        EXPECT_EQ(h.bitsPerSample, 16);
        // Header and samples must account for the whole entry, with no further chunks after the
        // data.
        EXPECT_EQ(h.dataSize + WavHeaderSize, e.data.size()) << e.name;
    }
}

TEST_F(GameReaders, EveryStageLoadsWithoutErrorOrWarning) {
    for (auto [level, stage] : demo::StageList()) {
        SCOPED_TRACE("stage " + std::to_string(level) + std::to_string(stage));
        // The log has to be running before the load, because the rows searched below come from it.
        StartLog(2);
        std::unique_ptr<LevelMap> map(LoadLevelMap(rec.dev, uint32_t(level), uint32_t(stage)));
        EXPECT_TRUE(map->ready);
        std::vector<std::string> rows = LogRows();
        // The minimum also keeps the two searches from passing on an empty log.
        EXPECT_GT(rows.size(), 20u);                 // the detail rows of a whole load are there
        for (const std::string& row : rows) {
            EXPECT_EQ(row.find("Error:"), std::string::npos) << row;
            EXPECT_EQ(row.find("Warning:"), std::string::npos) << row;
        }
        // The campaign's stages are its brush maps.
        mapc::BrushOptions opt;
        opt.stage = stage;
        opt.threads = 2;
        mapc::BrushResult compiled;
        std::string error;
        // Compiles the stage anew from its text. From here on the loaded map is compared with this
        // result and not with the bytes that were written to disk.
        ASSERT_TRUE(mapc::CompileBrushMap(demo::BrushStageText(level, stage), opt, &compiled, &error)) << error;
        const mapc::CompiledStage& st = compiled.stage;
        EXPECT_EQ(map->polygonCount, st.map.polygons.size());
        EXPECT_EQ(map->lightmapCount, st.pages.size());
        EXPECT_EQ(map->textureCount, st.map.textures.size());
        for (uint32_t i = 0; i < map->textureCount; ++i) EXPECT_NE(map->textures[i], nullptr);
        ASSERT_EQ(map->bsp->LeafCount(), st.bsp.leaves.size());
        EXPECT_EQ(map->start[0], st.map.start[0]);
        EXPECT_EQ(map->goal[2], st.map.goal[2]);
        // Checks each pair in both orders. The compiler's matrix is stored row by row, so leaf i
        // seeing leaf j is at i * leaf count + j.
        for (uint32_t i = 0; i < map->bsp->LeafCount(); ++i)
            for (uint32_t j = 0; j < map->bsp->LeafCount(); ++j)
                ASSERT_EQ(map->bsp->Pvs(i, j), st.pvs[i * st.bsp.leaves.size() + j] != 0);
        // The game's tree answers as the compiler's: points and segments agree.
        std::mt19937 rng(uint32_t(level * 10 + stage));
        // The box around the leaves, widened by 50 units on each side, so that random points also
        // fall outside the map and the answer "no leaf" gets tested.
        float lo[3], hi[3];
        for (int a = 0; a < 3; ++a) { lo[a] = float(st.bsp.leaves[0].min[a]); hi[a] = float(st.bsp.leaves[0].max[a]); }
        for (const fmt::BspLeaf& l : st.bsp.leaves)
            for (int a = 0; a < 3; ++a) { lo[a] = std::min(lo[a], l.min[a] - 50); hi[a] = std::max(hi[a], l.max[a] + 50); }
        std::uniform_real_distribution<float> u(0, 1);
        std::vector<gfx::Vec3> inside;
        for (int n = 0; n < 2000; ++n) {
            // Scales a number from 0 to 1 into the box. Braces evaluate from left to right and the
            // seed is level * 10 + stage, so the points repeat from run to run and a failure can
            // be reproduced.
            gfx::Vec3 p{lo[0] + (hi[0] - lo[0]) * u(rng), lo[1] + (hi[1] - lo[1]) * u(rng), lo[2] + (hi[2] - lo[2]) * u(rng)};
            int32_t mine = fmt::BspLocateLeaf(st.bsp, p.x, p.y, p.z);
            ASSERT_EQ(map->bsp->LocateLeaf(p.x, p.y, p.z), mine);
            if (mine >= 0) inside.push_back(p);
        }
        // Must hold before the next loop, which takes a remainder by the size of this list.
        ASSERT_FALSE(inside.empty());
        int agree = 0, total = 0;
        for (int n = 0; n < 400; ++n) {
            // References are fine here because the list no longer grows. Both ends lie in leaves,
            // so a blocked line is due to what lies between them.
            const gfx::Vec3& a = inside[rng() % inside.size()];
            const gfx::Vec3& b = inside[rng() % inside.size()];
            float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
            bool game = map->bsp->LineOfSight(0, a, a, b, false);
            agree += game == mapc::SegmentClear(st.bsp, pa, pb);
            ++total;
        }
        // Allows 2 differences in 400 segments, half a percent.
        EXPECT_GE(agree, total - 2);                 // only segments grazing an edge may differ

        // Coronas: the lights with a flare, by flare type, each standing in a leaf of the tree.
        fmt::Bytes lights;
        fmt::WriteLights(st.lights, &lights);
        LightTable table;
        // Starts at 1 so that the 0 expected below proves the reader has set it.
        size_t partial = 1;
        uint16_t n = ReadLights(lights.data(), lights.size(), map->bsp, &table, &partial);
        EXPECT_EQ(partial, 0u);
        // Builds the expected order: flare types 1 to 10, and within a type the order of the file.
        // Lights with flare 0 drop out.
        std::vector<fmt::LightDef> flared;
        for (int type = 1; type <= 10; ++type)
            for (const fmt::LightDef& l : st.lights)
                if (l.flare == type) flared.push_back(l);
        // The count has to match before the loop uses it to index the expected list.
        ASSERT_EQ(n, flared.size());
        EXPECT_GT(n, 0);
        for (uint16_t k = 0; k < n; ++k) {
            EXPECT_EQ(table.lights[k].flareType, flared[k].flare);
            // The file holds doubles and the game keeps floats, so the expected value is narrowed
            // the same way before the exact comparison.
            EXPECT_EQ(table.lights[k].x, float(flared[k].position[0]));
            EXPECT_EQ(table.lights[k].z, float(flared[k].position[2]));
            EXPECT_GE(table.lights[k].leaf, 0);
        }
        map.reset();
    }
}

TEST(DemoFonts, BothFontsHoldTheGameLetters) {
    const demo::Output& o = Campaign();
    // Unsigned, because codes above 127 could turn negative as plain char and would then index in
    // front of the glyph tables.
    const unsigned char czech[] = {0x8A, 0x8D, 0x8E, 0x9A, 0x9D, 0x9E, 0xC1, 0xC8, 0xC9, 0xCC, 0xCD, 0xCF, 0xD2, 0xD3, 0xD8,
                                   0xD9, 0xDA, 0xDD, 0xE1, 0xE8, 0xE9, 0xEC, 0xED, 0xEF, 0xF2, 0xF3, 0xF8, 0xF9, 0xFA, 0xFD};
    for (const char* name : {"font.fnt", "bigfont.fnt"}) {
        const fmt::PakEntry* e = fmt::PakLookup(o.data, name);
        ASSERT_NE(e, nullptr);
        fmt::GlyphTable g;
        ASSERT_TRUE(fmt::ReadGlyphs(e->data, &g, nullptr)) << name;
        ASSERT_GT(g.height, 8);
        std::vector<int> codes;
        for (int c = 32; c < 127; ++c) codes.push_back(c);
        for (unsigned char c : czech) codes.push_back(c);
        for (int c : codes) {
            // Right beyond left means the glyph has some width. The next two checks keep it inside
            // 256 pixels, where an edge at exactly 256 is still allowed.
            EXPECT_GT(g.right[c], g.left[c]) << name << " " << c;
            EXPECT_LE(g.right[c], 256);
            EXPECT_LE(g.top[c] + g.height, 256) << name << " " << c;
        }
    }
}

TEST_F(GameReaders, PanelPicturesAndFontsLoad) {
    StartLog(2);
    PanelEngine panels(rec.dev, 1024, 768);
    const demo::Output& o = Campaign();
    int pictures = 0;
    for (const fmt::PakEntry& e : o.objects) {
        // rfind with position 0 only matches at the start, so this is a prefix test. It skips the
        // entries of the archive that are not meant for panels.
        if (e.name.rfind("object", 0) == 0 || e.name.rfind("skybox", 0) == 0 || e.name == "particles.tga") continue;
        // The first release comes before the 40th picture, and later batches hold 40 each, so the
        // limit is not passed.
        if (pictures % 40 == 39) panels.ReleasePanelTextures();   // the engine holds 40 panels
        uint8_t id = panels.CreatePanel(0, 0, 64, 64, 0xFFFFFFFF);
        EXPECT_TRUE(panels.SetPanelTexture(id, e.name.c_str(), 0xFF000000, nullptr, true)) << e.name;
        ++pictures;
    }
    // Guards against the filter above skipping too much, which would leave the loop with little to
    // test.
    EXPECT_GE(pictures, 48);                      // every panel picture, font and flare
    for (const char* font : {"font", "bigfont"}) {
        panels.ReleasePanelTextures();
        uint8_t id = panels.CreatePanel(0, 0, 256, 256, 0xFFFFFFFF);
        std::string image = std::string(font) + ".bmp", glyphs = std::string(font) + ".fnt";
        ASSERT_TRUE(panels.SetPanelTexture(id, image.c_str(), 0xFF000000, glyphs.c_str(), false));
        fmt::GlyphTable mine;
        ASSERT_TRUE(fmt::ReadGlyphs(fmt::PakLookup(o.data, glyphs)->data, &mine, nullptr));
        const Panel& p = panels.At(id);
        // The panel keeps one less than the stored height, so a height of 16 becomes 15. The three
        // edge tables are taken over unchanged.
        EXPECT_EQ(p.glyphHeight, mine.height - 1);
        for (int c = 0; c < 256; ++c) {
            EXPECT_EQ(p.left[c], mine.left[c]);
            EXPECT_EQ(p.right[c], mine.right[c]);
            EXPECT_EQ(p.top[c], mine.top[c]);
        }
        int clamped = 0;
        Panel copy;
        const fmt::Bytes& raw = fmt::PakLookup(o.data, glyphs)->data;
        // Parses the same bytes directly, because this call reports how many values had to be
        // clamped. None may be, or the panel would differ from the file.
        EXPECT_TRUE(ReadGlyphTables(raw.data(), uint32_t(raw.size()), &copy, &clamped));
        EXPECT_EQ(clamped, 0);
    }
    for (const std::string& row : LogRows()) {
        EXPECT_EQ(row.find("Error:"), std::string::npos) << row;
        EXPECT_EQ(row.find("Warning:"), std::string::npos) << row;
    }
}

TEST(GameReadersText, CreditsParseAsWritten) {
    const demo::Output& o = Campaign();
    const fmt::PakEntry* e = fmt::PakLookup(o.data, "credits.txt");
    ASSERT_NE(e, nullptr);
    std::vector<CreditsLine> lines(MaxCreditsLines);
    CreditsReport report;
    int n = ParseCredits(reinterpret_cast<const char*>(e->data.data()), e->data.size(), 100, lines.data(), &report);
    // Fatal, since the checks below read lines up to index 17.
    ASSERT_EQ(n, 19);
    // Each word is stored with a blank in front of it, so the texts start with one.
    EXPECT_STREQ(lines[0].text, " TORV");
    EXPECT_EQ(lines[0].r, 255);
    EXPECT_STREQ(lines[1].text, "");                 // an empty line
    EXPECT_STREQ(lines[15].text, " Synthesised by torvdemo");
    EXPECT_STREQ(lines[17].text, " D\xECkujeme za hru");
    EXPECT_EQ(report.cutTokens, 0);
    EXPECT_EQ(report.cutTexts, 0);
    EXPECT_FALSE(report.tooMany);
    // Without music the music block (the "*mm" entry and the "*m" entry after it) goes.
    int quiet = ParseCredits(reinterpret_cast<const char*>(e->data.data()), e->data.size(), 255, lines.data(), &report);
    // Dropping the two music entries turns 19 lines into 17. The same array is filled again, so
    // only the first 17 lines belong to this result.
    EXPECT_EQ(quiet, 17);
    EXPECT_STREQ(lines[14].text, "");
}

TEST_F(GameReaders, WeaponsAndShopOnEveryDifficulty) {
    const demo::Output& o = Campaign();
    const fmt::PakEntry* e = fmt::PakLookup(o.data, "zbrane.txt");
    ASSERT_NE(e, nullptr);
    for (int difficulty = 0; difficulty < 3; ++difficulty) {
        // Started anew for each difficulty and before parsing, so the rows read at the end include
        // any complaint from the parser.
        StartLog(2);
        WeaponList list;
        ParseWeapons(reinterpret_cast<const char*>(e->data.data()), e->data.size(), difficulty, &list);
        // Both counts are fatal because the checks below index up to weapon 4 and item 11.
        ASSERT_EQ(list.weaponCount, 5);
        ASSERT_EQ(list.itemCount, 12);
        EXPECT_STREQ(list.weapons[0].name, "Pistol");
        EXPECT_TRUE(list.weapons[1].plynula);
        EXPECT_FALSE(list.weapons[3].plynula);      // continuous fire always shows the flame stream
        EXPECT_EQ(list.weapons[4].efektstopa, 4);
        EXPECT_EQ(list.weapons[2].kick, 8);
        EXPECT_EQ(list.weapons[2].push, 4);
        EXPECT_STREQ(list.items[0].name, "Armor vest");
        EXPECT_STREQ(list.items[11].name, "Start level");
        EXPECT_EQ(list.items[11].price, 0);          // the play picture is hoverable with a budget of 0
        // Each item has three prices and the difficulty selects one, so item 5 costs 800, 1000 or
        // 1300. Since the prices differ, a parser that ignored the difficulty would fail.
        const uint16_t bazooka[3] = {800, 1000, 1300};
        EXPECT_EQ(list.items[5].price, bazooka[difficulty]);
        for (const std::string& row : LogRows()) {
            EXPECT_EQ(row.find("Error:"), std::string::npos) << row;
            EXPECT_EQ(row.find("Warning:"), std::string::npos) << row;
        }
    }
}
