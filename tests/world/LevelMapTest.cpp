/*
 * Checks how LevelMap loads a stage from its map, BSP, lightmap and texture files, and what it
 * does with faulty input. The load tests write the 20-quad TwoRooms stage to disk, alter a file, a
 * setting or a device result, call Load, then compare log rows, public fields and recorded device
 * calls; others hand ReadLightmaps or the map readers a byte buffer directly. Log rows are
 * compared word for word and in order, so rewording or moving a message in the loader breaks tests
 * here. Order counts in each test: files are written before Load, StartLog comes before the action
 * whose rows are read, and ClearCalls before the calls of interest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include "game/core/Reader.h"
#include "game/world/LevelMap.h"
#include "tests/world/WorldFixture.h"

using namespace worldtest;

namespace {

// GoogleTest builds a new fixture for each test, so files, device and injected failures start
// afresh. A map held in a test body is destroyed before the fixture's members, so its destructor
// still has rec's device to release its resources on.
class LevelMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests write to the global gSettings and leave it changed, so the defaults are put
        // back before each one. The textures are written here because a test that needs other ones
        // simply calls WriteTextures again.
        DefaultWorldSettings();
        WriteTextures(FixtureTextures());
    }
    // Runs after the test body's maps are gone and before dir and rec are destroyed, so the log is
    // stopped while both still exist.
    void TearDown() override { StopLog(); }

    // The caller owns the result. A failed load still gives an object: tests tell success by its
    // ready flag and go on to read its fields and even render it, so LoadLevelMap must not return
    // null for a bad stage. Level 1 and stage 1 select the files whose names begin with 11, such
    // as maps/11map.dat.
    std::unique_ptr<LevelMap> Load(int level = 1, int stage = 1)
    {
        return std::unique_ptr<LevelMap>(LoadLevelMap(rec.dev, uint32_t(level), uint32_t(stage)));
    }

    TestDir  dir;
    Recorder rec;
};

// The rows of the BSP part of a load of TwoRooms, the same at log levels 1 and 2. The counts
// belong to that stage: with 3 leaves the valid leaf numbers are 0 to 2, which the test with a
// leaf numbered 3 relies on. Changing the stage's tree means changing the memory figure and the
// counts here.
std::vector<std::string> BspRows()
{
    return {
        Info("Laduju BSP strom..."),
        Info(Indent + "Alokace pameti (0.540 KB) probehla uspesne."),
        Info(Indent + "Nahravam PVS..."),
        Info(Indent + "Nacitam ze souboru PVS..."),
        Info(Indent + "PVS nactena."),
        Info(Indent + "BSP strom naladovan... Pocet nodes: 16 leaves: 3"),
    };
}

// The first list is taken by value, so a shared prefix such as head can be extended in several
// cases without being altered, and calls can be nested.
std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Offsets into the fixture's map.dat: three names, then records of 134 bytes (quads).
constexpr size_t PolygonAt(int k) { return 12 + 3 * 50 + 134 * size_t(k); }

// The 196,608 bytes of one lightmap as a plain run of v.
void PutFlat(fmt::Bytes* out, uint8_t v)
{
    // A run is 0x64, a count, a value, and a count of 0 stands for 256. So 768 runs × 256 =
    // 196,608 bytes = 256 × 256 texels × 3 colour bytes, stored in 768 × 3 = 2304 bytes of file.
    for (int i = 0; i < 768; ++i) out->insert(out->end(), {0x64, 0x00, v});
}

// Reads one texel of level 0 as a 32-bit value, so it suits only formats of four bytes a texel.
// Rows are stepped by the pitch the lock returns, because it need not equal the width × 4. EXPECT
// is used since ASSERT cannot appear in a function that returns a value.
uint32_t Texel(gfx::Texture* t, uint32_t x, uint32_t y)
{
    gfx::LockedRect r = {};
    EXPECT_EQ(t->LockRect(0, &r, gfx::Lock::ReadOnly), gfx::Result::Ok);
    uint32_t v = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(r.bits) + size_t(y) * r.pitch)[x];
    t->UnlockRect(0);
    return v;
}

} // namespace

// The reference run at log level 2, covering both the load and the destructor. The figures follow
// from the stage: 20 quads × 4 vertices = 80, and 20 × 6 indices = 120.
TEST_F(LevelMapTest, LoadsTheStageWithEveryRowAndFreesItInOrder)
{
    WriteStage(TwoRooms());
    StartLog(2);
    std::unique_ptr<LevelMap> map = Load();
    EXPECT_TRUE(map->ready);
    EXPECT_EQ(map->polygonCount, 20u);
    EXPECT_EQ(map->vertexCount, 80u);
    EXPECT_EQ(map->totalIndexCount, 120u);
    EXPECT_EQ(map->lightmapCount, 2u);
    EXPECT_FALSE(map->clearTexels);                  // every texel of the fixture's textures is opaque
    EXPECT_EQ(map->currentLeaf, -1);
    // 65536 lies beyond the 65535 elements each buffer holds, so a fresh map starts with no
    // position inside the buffer. RestoreMapBuffers must set the same value again.
    EXPECT_EQ(map->vertexWritePosition, 65536u);
    EXPECT_EQ(map->indexWritePosition, 65536u);
    EXPECT_EQ(map->start[0], 50);
    EXPECT_EQ(map->goal[0], 250);
    // The map is destroyed before the log is read, so the rows of the release are part of the
    // expected list and the count of live resources can be checked against 0.
    map.reset();

    std::vector<std::string> expected = {
        Info("Nahravani sceny..."),
        Info("Cteni ze souboru maps\\11map.dat..."),
        Info("\tNahravani textur..."),
        Info("0. TEXTURA stena"),
        Info("1. TEXTURA chodba"),
        Info("2. TEXTURA stenab"),
        Info("\tNahravani textur OK"),
        Info("Start: [50, 0, 50], Cil: [250, 0, 50]"),
    };
    expected = Cat(expected, BspRows());
    expected = Cat(expected, {
        Info("80 vertexu do bufferu vyplneno."),
        Info(Indent + "Vertex buffer vytvoren."),
        Info(Indent + "Inicializace lightmap..."),
        Info("Lightmapa 0 vytvorena."),
        Info("Lightmapa 0 zamknuta."),
        Info("Plneni lightmapy 0..."),
        Info("Lightmapa 0 je hotova."),
        Info("Lightmapa 1 vytvorena."),
        Info("Lightmapa 1 zamknuta."),
        Info("Plneni lightmapy 1..."),
        Info("Lightmapa 1 je hotova."),
        Info(Indent + "Scena byla uspesne nahrana do pameti."),
        Info(Indent + "Polygonu: 20, Vertexu: 80, Indexu: 120, Textur: 3 Lightmap: 2"),
        Info("Uvolnuju mapu..."),
        Info("Uvolnuju BSP strom..."),
        Info(Indent + "BSP strom uvolnen."),
        Info("Uvolnuju buffery mapy..."),
        Info("Uvolnuju textury mapy..."),
        Info("Uvolnuju dynamicka pole..."),
        Info("Uvolneni mapy OK..."),
    });
    EXPECT_EQ(LogRows(), expected);
    EXPECT_EQ(rec.dev->LiveResources(), 0u);
}

// Level 1 leaves out the rows for the file being read, each texture, start and goal, and each
// lightmap's steps, and keeps the phases and totals. The map is still alive when the rows are
// read, so no release rows appear.
TEST_F(LevelMapTest, LowLoggingKeepsTheInformationRowsOnly)
{
    WriteStage(TwoRooms());
    StartLog(1);
    std::unique_ptr<LevelMap> map = Load();
    std::vector<std::string> expected = {Info("Nahravani sceny..."), Info("\tNahravani textur..."),
                                         Info("\tNahravani textur OK")};
    expected = Cat(expected, BspRows());
    expected = Cat(expected, {
        Info("80 vertexu do bufferu vyplneno."),
        Info(Indent + "Vertex buffer vytvoren."),
        Info(Indent + "Inicializace lightmap..."),
        Info(Indent + "Scena byla uspesne nahrana do pameti."),
        Info(Indent + "Polygonu: 20, Vertexu: 80, Indexu: 120, Textur: 3 Lightmap: 2"),
    });
    EXPECT_EQ(LogRows(), expected);
}

// A texture still bound to a stage must be let go of before it is released. Real objects are bound
// to stages 0 and 1 first, then the calls are cleared, so call 0 and call 1 are the first two that
// the destructor makes.
TEST_F(LevelMapTest, DestructionUnbindsBothStagesFirst)
{
    WriteStage(TwoRooms());
    std::unique_ptr<LevelMap> map = Load();
    rec.dev->SetTexture(0, map->textures[0]);
    rec.dev->SetTexture(1, map->lightmaps[0]);
    rec.dev->ClearCalls();
    map.reset();
    ASSERT_GE(rec.dev->CallCount(), 2u);
    EXPECT_EQ(rec.dev->Call(0).kind, gfx::CallKind::SetTexture);
    EXPECT_EQ(rec.dev->Call(0).args[0], 0u);
    EXPECT_EQ(rec.dev->Call(0).object, nullptr);
    EXPECT_EQ(rec.dev->Call(1).kind, gfx::CallKind::SetTexture);
    EXPECT_EQ(rec.dev->Call(1).args[0], 1u);
    EXPECT_EQ(rec.dev->Call(1).object, nullptr);
    EXPECT_EQ(rec.dev->LiveResources(), 0u);
}

// Each format has its own width, so the width of the loaded texture tells which file was picked: 8
// for .tga, 32 for .jpg, 16 for .bmp and 4 for the replacement.
TEST_F(LevelMapTest, TexturesComeInTgaJpgBmpOrderWithTheReplacement)
{
    Stage s = TwoRooms();
    s.map.textures = {"stena", "chodba", "nic"};
    WriteStage(s);
    std::vector<fmt::PakEntry> pak = {
        {"stena.bmp", SolidImage(16, 16, 1, 2, 3, "bmp")},
        {"stena.jpg", SolidImage(32, 32, 1, 2, 3, "jpg")},
        {"STENA.TGA", SolidImage(8, 8, 1, 2, 3, "tga")},
        {"chodba.bmp", SolidImage(16, 16, 1, 2, 3, "bmp")},
        {"chodba.jpg", SolidImage(32, 32, 1, 2, 3, "jpg")},
        {"textura.bmp", SolidImage(4, 2, 128, 128, 128, "bmp")},
    };
    WriteTextures(pak);
    StartLog(2);
    std::unique_ptr<LevelMap> map = Load();
    ASSERT_TRUE(map->textures[0] && map->textures[1] && map->textures[2]);
    EXPECT_EQ(map->textures[0]->LevelDesc(0).width, 8u);    // .tga first
    EXPECT_EQ(map->textures[1]->LevelDesc(0).width, 32u);   // then .jpg
    EXPECT_EQ(map->textures[2]->LevelDesc(0).width, 4u);    // the replacement
    EXPECT_EQ(map->textures[2]->LevelDesc(0).height, 2u);
    std::vector<std::string> rows = LogRows();
    // Rows 0 to 4 are the scene, file and texture headings and the first two textures. The third
    // texture has its own row first, then the warning, and the phase still ends with its OK row.
    ASSERT_GE(rows.size(), 8u);
    EXPECT_EQ(rows[5], Info("2. TEXTURA nic"));
    EXPECT_EQ(rows[6], Warning("Chyba - neexistuje soubor textury nic"));
    EXPECT_EQ(rows[7], Info("\tNahravani textur OK"));
    EXPECT_TRUE(map->ready);
}

// A texture that cannot be found is a warning, and failing to find the replacement too adds three
// error rows. Neither ends the load: the slot stays null and the stage becomes ready.
TEST_F(LevelMapTest, MissingReplacementLeavesTheSlotEmptyAfterItsRows)
{
    Stage s = TwoRooms();
    s.map.textures = {"stena", "chodba", "nic"};
    WriteStage(s);
    std::vector<fmt::PakEntry> pak = FixtureTextures();
    pak.pop_back();                                   // no textura.bmp
    WriteTextures(pak);
    StartLog(1);
    std::unique_ptr<LevelMap> map = Load();
    EXPECT_EQ(map->textures[2], nullptr);
    std::vector<std::string> expected = {
        Info("Nahravani sceny..."),
        Info("\tNahravani textur..."),
        Warning("Chyba - neexistuje soubor textury nic"),
        Error("Chyba - neexistuje soubor nahradni textury."),
        Error("Nepodarilo se ziskat info o texture."),
        Error("Chyba pri ladovani textury."),
        Info("\tNahravani textur OK"),
    };
    std::vector<std::string> rows = LogRows();
    // Cuts off the BSP and later rows, which are not the subject here. Had too few rows been
    // logged, resize would pad with empty strings and the comparison would still fail.
    rows.resize(expected.size());
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(map->ready);                          // drawn with no texture bound for those polygons
}

// Details 1 and 2 divide each side by 2 and by 4, but a side that would fall below 2 keeps its
// full size. The sides are treated separately: at detail 2 the 2 × 64 texture becomes 2 × 16,
// since 2 / 4 is too small while 64 / 4 = 16.
TEST_F(LevelMapTest, TextureDetailReducesTheSize)
{
    Stage s = TwoRooms();
    s.map.textures = {"a", "b", "c"};
    WriteStage(s);
    WriteTextures({{"a.tga", SolidImage(2, 64, 1, 1, 1, "tga")},
                   {"b.tga", SolidImage(8, 64, 1, 1, 1, "tga")},
                   {"c.tga", SolidImage(4, 4, 1, 1, 1, "tga")}});
    struct Case { uint8_t detail; uint32_t w[3], h[3]; } cases[] = {
        {0, {2, 8, 4}, {64, 64, 4}},
        {1, {2, 4, 2}, {32, 32, 2}},
        {2, {2, 2, 4}, {16, 16, 4}},
        {3, {1, 1, 1}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        gSettings.textures = c.detail;
        std::unique_ptr<LevelMap> map = Load();
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(map->textures[i], nullptr);
            EXPECT_EQ(map->textures[i]->LevelDesc(0).width, c.w[i]) << int(c.detail) << " texture " << i;
            EXPECT_EQ(map->textures[i]->LevelDesc(0).height, c.h[i]) << int(c.detail) << " texture " << i;
        }
    }
}

// An oversized texture is treated differently from an absent one: its slot stays null and the
// replacement is not used. The texture after it must still load.
TEST_F(LevelMapTest, TextureOverFiveHundredThousandBytesIsNotRead)
{
    Stage s = TwoRooms();
    WriteStage(s);
    std::vector<fmt::PakEntry> pak = FixtureTextures();
    // One byte over the limit of 500000. The content is of no account, because the row reports the
    // size and not a decoding error.
    pak[1].data.resize(500001, 0);                    // chodba.jpg
    WriteTextures(pak);
    StartLog(1);
    std::unique_ptr<LevelMap> map = Load();
    EXPECT_EQ(map->textures[1], nullptr);
    EXPECT_NE(map->textures[2], nullptr);
    std::vector<std::string> rows = LogRows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[2], Error("Chyba - soubor textury chodba je vetsi nez 500000 bajtu."));
}

// The vertex buffer exists in both modes and differs only in the Dynamic usage, while the index
// buffer exists only when dynamicib is set. Sizes come from the 65535-element limit and not from
// the stage: 28 bytes per vertex and 2 per index.
TEST_F(LevelMapTest, BuffersOfEachMode)
{
    WriteStage(TwoRooms());
    struct Case { uint8_t vb, ib; } cases[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const Case& c : cases) {
        gSettings.dynamicvb = c.vb;
        gSettings.dynamicib = c.ib;
        std::unique_ptr<LevelMap> map = Load();
        ASSERT_TRUE(map->ready);
        ASSERT_NE(map->vertexBuffer, nullptr);
        gfx::BufferDesc vd = map->vertexBuffer->Desc();
        EXPECT_EQ(vd.size, 65535u * 28);
        EXPECT_EQ(vd.fvf, gfx::Fvf::Xyz | gfx::Fvf::Tex2);
        EXPECT_EQ(vd.pool, gfx::Pool::Default);
        EXPECT_EQ(vd.usage, gfx::Usage::WriteOnly | (c.vb ? gfx::Usage::Dynamic : 0u));
        if (c.ib) {
            ASSERT_NE(map->indexBuffer, nullptr);
            gfx::BufferDesc id = map->indexBuffer->Desc();
            EXPECT_EQ(id.size, 65535u * 2);
            EXPECT_EQ(id.format, gfx::Format::Index16);
            EXPECT_EQ(id.usage, gfx::Usage::WriteOnly | gfx::Usage::Dynamic);
        } else {
            EXPECT_EQ(map->indexBuffer, nullptr);
        }
    }
}

// The static buffer is filled once, so a polygon's vertices must sit at the running sum of the
// counts before it. Leaving out a flagged polygon would shift every later one, which is why
// polygon 3 is flagged and given a value that stands out.
TEST_F(LevelMapTest, StaticVertexBufferHoldsEveryPolygonInFileOrderFlaggedOnesToo)
{
    Stage s = TwoRooms();
    s.map.polygons[3].flags = 2;
    s.map.polygons[3].vertices[0].x = 12345;
    WriteStage(s);
    gSettings.dynamicvb = 0;
    std::unique_ptr<LevelMap> map = Load();
    void* data = nullptr;
    ASSERT_EQ(map->vertexBuffer->Lock(0, 0, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
    const MapVertex* v = static_cast<const MapVertex*>(data);
    uint32_t k = 0;
    for (const fmt::MapPolygon& p : s.map.polygons)
        for (const fmt::MapVertex& w : p.vertices) {
            EXPECT_EQ(v[k].x, w.x) << k;
            // x and lv are compared for each vertex, so a wrong vertex size or a shifted field
            // shows up and not just a wrong order.
            EXPECT_EQ(v[k].lv, w.lv) << k;
            ++k;
        }
    // Polygon 3 follows three quads, so its first vertex is number 3 × 4 = 12.
    EXPECT_EQ(v[12].x, 12345.0f);
    map->vertexBuffer->Unlock();
}

// Covers the pair of calls that drop and rebuild the buffers in the default pool. The two live
// resources are the vertex and index buffers, which means that textures and lightmaps lie in
// another pool and stay loaded throughout.
TEST_F(LevelMapTest, ReleaseAndRestoreBuffers)
{
    WriteStage(TwoRooms());
    gSettings.dynamicvb = 1;
    std::unique_ptr<LevelMap> map = Load();
    // Values inside the buffers, so that the return to 65536 after the restore can be seen.
    // Keeping the old positions would point into new buffers whose contents were never written.
    map->vertexWritePosition = 300;
    map->indexWritePosition = 400;
    uint32_t live = rec.dev->LiveDefaultPoolResources();
    EXPECT_EQ(live, 2u);
    StartLog(2);
    map->ReleaseMapBuffers();
    EXPECT_EQ(map->vertexBuffer, nullptr);
    EXPECT_EQ(map->indexBuffer, nullptr);
    EXPECT_EQ(rec.dev->LiveDefaultPoolResources(), 0u);
    EXPECT_TRUE(map->RestoreMapBuffers());
    EXPECT_EQ(rec.dev->LiveDefaultPoolResources(), 2u);
    EXPECT_EQ(map->vertexWritePosition, 65536u);
    EXPECT_EQ(map->indexWritePosition, 65536u);
    std::vector<std::string> expected = {Info("Uvolnuju buffery mapy..."), Info(Indent + "Vertex buffer vytvoren.")};
    EXPECT_EQ(LogRows(), expected);

    map->ReleaseMapBuffers();
    rec.dev->failures.create = gfx::Result::OutOfVideoMemory;
    StartLog(1);
    EXPECT_FALSE(map->RestoreMapBuffers());
    // All four rows are expected: after the vertex buffer fails, the index buffer is still
    // attempted and reported, and the call returns false.
    expected = {Error("Nepodarilo se vytvorit vertex buffer."), Error("Chyba pri obnovovani vertex bufferu!"),
                Error("Nepodarilo se vytvorit index buffer."), Error("Chyba pri obnovovani index bufferu!")};
    EXPECT_EQ(LogRows(), expected);
    EXPECT_EQ(map->vertexBuffer, nullptr);
    // With no buffers the frame draws nothing and fails nothing.
    map->currentLeaf = 0;
    EXPECT_EQ(map->RenderLevelMap(50, 50, 50), 0u);
}

TEST_F(LevelMapTest, VertexBufferFailureEndsTheLoad)
{
    WriteStage(TwoRooms());
    // Only a static vertex buffer is locked and filled during the load. In dynamic mode there
    // would be no lock to fail here.
    gSettings.dynamicvb = 0;
    rec.dev->failures.lock = gfx::Result::Fail;       // textures cannot be written either
    StartLog(1);
    std::unique_ptr<LevelMap> map = Load();
    EXPECT_FALSE(map->ready);
    std::vector<std::string> rows = LogRows();
    ASSERT_GE(rows.size(), 2u);
    // The texture failures come earlier in the log and do not stop the load, so only the last two
    // rows are checked. The buffer that was created but could not be filled must not stay in the
    // map.
    EXPECT_EQ(rows[rows.size() - 2], Error("Vertexbuffer nicht locked"));
    EXPECT_EQ(rows.back(), Error("Chyba pri vytvareni vertex bufferu!"));
    EXPECT_EQ(map->vertexBuffer, nullptr);
}

// ---- lightmaps ---------------------------------------------------------------------------------

TEST_F(LevelMapTest, LightmapRunsAndTexelLayout)
{
    fmt::Bytes b = {0x64, 0x00, 7, 0x11, 0x22};       // 256 copies of 7 end in texel 85's red
    b.insert(b.end(), {0x64, 0x01, 0x64});            // a literal 0x64: texel 86's red
    b.insert(b.end(), {200, 201});
    // 256 + 2 + 3 = 261 bytes are already written, leaving 196,347: 766 full runs of 256 and a
    // last one of 251. The count of that last run must not be 0, since 0 would mean 256.
    size_t left = LightmapBytes - 256 - 2 - 3;
    while (left >= 256) { b.insert(b.end(), {0x64, 0x00, 0x30}); left -= 256; }
    b.insert(b.end(), {0x64, uint8_t(left), 0x30});
    ASSERT_EQ(left, 251u);

    LevelMap map(rec.dev);
    ASSERT_TRUE(map.ReadLightmaps(b.data(), b.size(), "x"));
    EXPECT_EQ(map.lightmapCount, 1u);
    ASSERT_NE(map.lightmaps[0], nullptr);
    EXPECT_EQ(map.lightmaps[0]->LevelDesc(0).format, gfx::Format::X8R8G8B8);
    EXPECT_EQ(map.lightmaps[0]->LevelDesc(0).width, 256u);
    EXPECT_EQ(Texel(map.lightmaps[0], 0, 0), 0xFF070707u);
    // 256 bytes of 7 fill texels 0 to 84 (85 × 3 = 255 bytes) and the red of texel 85, so a run
    // may end in the middle of a texel.
    EXPECT_EQ(Texel(map.lightmaps[0], 0, 84), 0xFF070707u);
    EXPECT_EQ(Texel(map.lightmaps[0], 0, 85), 0xFF071122u);   // texels go down the column first
    EXPECT_EQ(Texel(map.lightmaps[0], 0, 86), 0xFF64C8C9u);
    // Texel (x, y) is number x × 256 + y in the file, so this one is number 256, the first of the
    // second column.
    EXPECT_EQ(Texel(map.lightmaps[0], 1, 0), 0xFF303030u);
    EXPECT_EQ(Texel(map.lightmaps[0], 255, 255), 0xFF303030u);
}

// Every texel of a lightmap of varied literals and runs, against the decoded bytes read down the
// columns one texel at a time.
TEST_F(LevelMapTest, LightmapFillMatchesTheColumnOrderTexelForTexel)
{
    fmt::Bytes file, plain;
    for (uint32_t i = 0; plain.size() < LightmapBytes; ++i) {
        // Every 97th step writes a run of 40, which is not a multiple of 3, so runs begin and end
        // at differing colour bytes. The size check keeps the last run from passing the end;
        // without room, the step falls through to a literal.
        if (i % 97 == 0 && plain.size() + 40 <= LightmapBytes) {
            const uint8_t v = uint8_t(i * 13);
            file.insert(file.end(), {0x64, 40, v});
            plain.insert(plain.end(), 40, v);
            continue;
        }
        uint8_t b = uint8_t(i * 31 + (i >> 8) * 7);
        // 0x64 begins a run, so it cannot stand in the file as a plain byte. The neighbouring
        // value is used in both buffers to keep them equal.
        if (b == 0x64) b = 0x65;
        file.push_back(b);
        plain.push_back(b);
    }
    ASSERT_EQ(plain.size(), size_t(LightmapBytes));
    // With both flags set the texels keep the values of the file. Otherwise ReadLightmaps darkens
    // them and the comparison with the plain bytes would fail.
    gCard.multitexture = true;
    gCard.addsigned2x = true;
    LevelMap map(rec.dev);
    ASSERT_TRUE(map.ReadLightmaps(file.data(), file.size(), "x"));
    ASSERT_EQ(map.lightmapCount, 1u);
    gfx::LockedRect r = {};
    ASSERT_EQ(map.lightmaps[0]->LockRect(0, &r, gfx::Lock::ReadOnly), gfx::Result::Ok);
    size_t wrong = 0;
    for (uint32_t y = 0; y < LightmapSize; ++y)
        for (uint32_t x = 0; x < LightmapSize; ++x) {
            // The file runs down the columns while the texture is stored by rows, so x is
            // multiplied by the height here and y by the pitch below.
            const uint8_t* t = &plain[(size_t(x) * LightmapSize + y) * 3];
            const uint32_t want = 0xFF000000u | uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
            uint32_t got;
            std::memcpy(&got, static_cast<const uint8_t*>(r.bits) + size_t(y) * r.pitch + x * 4, 4);
            // Reports only the first texel that differs, while the count goes on, so a wrong
            // layout does not produce 65,536 messages.
            if (got != want && wrong++ == 0) ADD_FAILURE() << "texel " << x << "," << y;
        }
    map.lightmaps[0]->UnlockRect(0);
    EXPECT_EQ(wrong, 0u);
}

// Darkening takes 60 off each colour byte and stops at 0: 200 becomes 140 (0x8C), and 59 becomes 0
// instead of wrapping round to 255. The second lightmap is there for that lower bound.
TEST_F(LevelMapTest, LightmapsAreDarkenedWithoutAddSigned2x)
{
    fmt::Bytes b;
    PutFlat(&b, 200);
    PutFlat(&b, 59);
    struct Case { bool multi, add2x; uint32_t first, second; } cases[] = {
        {true, true, 0xFFC8C8C8u, 0xFF3B3B3Bu},
        {true, false, 0xFF8C8C8Cu, 0xFF000000u},
        {false, false, 0xFF8C8C8Cu, 0xFF000000u},
        {false, true, 0xFF8C8C8Cu, 0xFF000000u},     // add-signed 2x needs two stages too
    };
    for (const Case& c : cases) {
        gCard.multitexture = c.multi;
        gCard.addsigned2x = c.add2x;
        LevelMap map(rec.dev);
        ASSERT_TRUE(map.ReadLightmaps(b.data(), b.size(), "x"));
        EXPECT_EQ(Texel(map.lightmaps[0], 10, 20), c.first);
        EXPECT_EQ(Texel(map.lightmaps[1], 10, 20), c.second);
    }
}

// With the lights off no texture is created and nothing is logged, but the file must still be
// decoded to count its lightmaps. The count matters beyond drawing, because a polygon whose
// lightmap number is not below it gets dropped.
TEST_F(LevelMapTest, LightsOffStillCountsTheLightmaps)
{
    fmt::Bytes b;
    PutFlat(&b, 1);
    PutFlat(&b, 2);
    PutFlat(&b, 3);
    gSettings.lights = 0;
    LevelMap map(rec.dev);
    StartLog(2);
    ASSERT_TRUE(map.ReadLightmaps(b.data(), b.size(), "x"));
    EXPECT_EQ(map.lightmapCount, 3u);
    for (gfx::Texture* t : map.lightmaps) EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(LogRows().empty());
}

// Faulty content is not a failure of ReadLightmaps: it returns true with a warning in each case.
// An incomplete lightmap is not counted, one with an overlong run is cut to size and kept, and
// those past the limit of 100 are ignored.
TEST_F(LevelMapTest, BadLightmapFiles)
{
    fmt::Bytes two;
    PutFlat(&two, 1);
    PutFlat(&two, 2);
    fmt::Bytes cut = two;
    cut.resize(cut.size() - 3);                       // the second lightmap stops short
    fmt::Bytes cutEscape = two;
    // Leaves the 0x64 of the last run without its count and value, so the reader must check that
    // the whole run is there before using it.
    cutEscape.resize(cutEscape.size() - 2);           // and inside an escape
    fmt::Bytes past;
    PutFlat(&past, 1);
    // Takes off the last run of 256. The 255 bytes put in its place leave room for one, and the
    // run of 2 then crosses the end.
    past.resize(past.size() - 3);
    past.insert(past.end(), {0x64, 0xFF, 0x05});      // 255 of the last 256 bytes
    past.insert(past.end(), {0x64, 0x02, 0x05});      // 2 copies where 1 byte is left
    fmt::Bytes many;
    for (int i = 0; i < 101; ++i) PutFlat(&many, uint8_t(i));

    struct Case { const char* what; fmt::Bytes bytes; bool ok; uint32_t count; std::string row; } cases[] = {
        {"one lightmap", fmt::Bytes(two.begin(), two.begin() + 2304), true, 1, ""},
        {"empty file", {}, true, 0, ""},
        {"cut", cut, true, 1, Warning("Chyba - lightmapa 1 v souboru x je neuplna, nepouzije se.")},
        {"cut in an escape", cutEscape, true, 1, Warning("Chyba - lightmapa 1 v souboru x je neuplna, nepouzije se.")},
        {"run past the end", past, true, 1,
         Warning("Chyba - lightmapa 0 v souboru x: opakovani prechazi konec lightmapy, zkraceno.")},
        {"101 lightmaps", many, true, 100, Warning("Chyba - soubor x ma vic nez 100 lightmap, zbytek se nepouzije.")},
    };
    // No textures are needed to test the decoding. The counts and warnings must be the same with
    // the lights off.
    gSettings.lights = 0;
    for (const Case& c : cases) {
        StartLog(1);
        LevelMap map(rec.dev);
        EXPECT_EQ(map.ReadLightmaps(c.bytes.data(), c.bytes.size(), "x"), c.ok) << c.what;
        EXPECT_EQ(map.lightmapCount, c.count) << c.what;
        std::vector<std::string> rows = LogRows();
        if (c.row.empty()) {
            EXPECT_TRUE(rows.empty()) << c.what;
        } else {
            std::vector<std::string> expected = {c.row};
            EXPECT_EQ(rows, expected) << c.what;
        }
    }
}

// Unlike faulty content, a failed create or lock makes ReadLightmaps return false, with one error
// row for each kind of failure.
TEST_F(LevelMapTest, LightmapTextureFailures)
{
    fmt::Bytes b;
    PutFlat(&b, 1);
    struct Case { const char* what; bool failCreate; std::string row; } cases[] = {
        {"create", true, "Chyba pri inicializaci lightmap."},
        {"lock", false, "Chyba pri zapisovani lightmap."},
    };
    for (const Case& c : cases) {
        LevelMap map(rec.dev);
        if (c.failCreate) rec.dev->failures.create = gfx::Result::OutOfVideoMemory;
        else rec.dev->failures.lock = gfx::Result::Fail;
        StartLog(1);
        EXPECT_FALSE(map.ReadLightmaps(b.data(), b.size(), "x")) << c.what;
        // Clears the injected result, or the create failure would still be set in the second case
        // and hide the lock failure.
        rec.dev->failures = {};
        std::vector<std::string> expected = {Error(c.row)};
        EXPECT_EQ(LogRows(), expected) << c.what;
    }
}

// ---- bad stage files -----------------------------------------------------------------------

TEST_F(LevelMapTest, MissingStageFilesAbandonTheStage)
{
    struct Case { const char* what; const char* remove; std::string row; } cases[] = {
        {"map", "maps/11map.dat", Error("Chyba - nelze otevrit soubor maps\\11map.dat.")},
        {"bsp", "maps/11bsp.dat", Error("Chyba - nelze otevrit soubor maps\\11bsp.dat.")},
        {"lightmaps", "maps/11lightmap.dat", Error("Chyba pri vytvareni lightmap!")},
    };
    for (const Case& c : cases) {
        // Writes all the files again on each pass, which brings back the one removed in the pass
        // before.
        WriteStage(TwoRooms());
        std::filesystem::remove(c.remove);
        StartLog(1);
        std::unique_ptr<LevelMap> map = Load();
        EXPECT_FALSE(map->ready) << c.what;
        std::vector<std::string> rows = LogRows();
        ASSERT_FALSE(rows.empty()) << c.what;
        // The load stops at the first file it cannot open, so the error is the last row. For the
        // lightmaps that row is the loader's own, and the row naming the file comes just before
        // it.
        EXPECT_EQ(rows.back(), c.row) << c.what;
        const bool lightmaps = c.remove == std::string("maps/11lightmap.dat");
        if (lightmaps) {
            EXPECT_EQ(rows[rows.size() - 2], Error("Chyba - nelze otevrit soubor maps\\11lightmap.dat."));
        }
        // The BSP is read before the lightmaps, so with only the lightmap file gone the tree is
        // complete and finds leaf 0. In the other two cases it is empty but present, and answers
        // -1.
        EXPECT_EQ(map->bsp->LocateLeaf(50, 50, 50), lightmaps ? 0 : -1) << c.what;
        // From leaf -1 a loaded stage draws all its valid polygons. A result of 0 therefore shows
        // that a map that is not ready draws nothing, even in the lightmap case, where polygons
        // and tree were read.
        map->currentLeaf = -1;
        EXPECT_EQ(map->RenderLevelMap(50, 50, 50), 0u) << c.what;
    }
}

// An archive that cannot be opened gives one error row for all three textures. The OK row comes
// directly after it, so nothing is logged per texture, and the stage still becomes ready.
TEST_F(LevelMapTest, MissingTextureArchiveStillLoadsTheStage)
{
    WriteStage(TwoRooms());
    std::filesystem::remove("data/textures.pak");
    StartLog(1);
    std::unique_ptr<LevelMap> map = Load();
    EXPECT_TRUE(map->ready);
    std::vector<std::string> rows = LogRows();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[2], Error("Chyba - nelze otevrit soubor data\\textures.pak."));
    EXPECT_EQ(rows[3], Info("\tNahravani textur OK"));
}

// A map file that breaks a limit is refused as a whole. Polygons read before the fault must be
// dropped too, so the count is 0 and the array null, and no BSP rows follow the error.
TEST_F(LevelMapTest, MapFilesBreakingTheLimitsAreRefused)
{
    const Stage s = TwoRooms();
    const fmt::Bytes good = MapBytes(s);
    // Overwrites a 32-bit little-endian value in a copy of the good file. Offset 0 holds the
    // polygon count and offset 4 the vertex count.
    auto patch32 = [](fmt::Bytes b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
        return b;
    };
    fmt::MapFile manyTextures = s.map;
    manyTextures.textures.resize(101, "x");
    fmt::MapFile bigPolygon = s.map;
    bigPolygon.polygons[5].vertices.resize(16);
    fmt::MapFile manyIndices = s.map;
    // 51 is a multiple of 3, so it is the limit of 48 that refuses this polygon and not the rule
    // about whole triangles.
    manyIndices.polygons[5].indices.resize(51, 0);
    fmt::MapFile manyVertices = s.map;
    // The vertex sum is checked polygon by polygon. The first 20 give 80, and each added one 15:
    // after 4363 more the sum is 65,525, and the 4364th, polygon 4383, brings it to 65,540 and
    // past the limit. Their flags do not exempt them from the sum.
    for (int i = 0; i < 4370; ++i) {
        fmt::MapPolygon p = s.map.polygons[19];
        p.vertices.resize(15);
        p.flags = 2;
        manyVertices.polygons.push_back(p);
    }
    struct Case { const char* what; fmt::Bytes bytes; std::string row; } cases[] = {
        {"header cut", fmt::Bytes(good.begin(), good.begin() + 10), "Chyba - soubor maps\\11map.dat je zkraceny."},
        {"101 textures", RawMapBytes(manyTextures), "Chyba - soubor maps\\11map.dat: prilis mnoho textur (101, nejvic 100)."},
        {"65536 vertices", patch32(good, 4, 65536), "Chyba - soubor maps\\11map.dat: prilis mnoho vertexu (65536, nejvic 65535)."},
        {"65536 polygons", patch32(good, 0, 65536), "Chyba - soubor maps\\11map.dat: prilis mnoho polygonu (65536, nejvic 65535)."},
        {"more polygons than bytes", patch32(good, 0, 200), "Chyba - soubor maps\\11map.dat je zkraceny."},
        {"names cut", fmt::Bytes(good.begin(), good.begin() + 100), "Chyba - soubor maps\\11map.dat je zkraceny."},
        {"polygon cut", fmt::Bytes(good.begin(), good.end() - 30), "Chyba - soubor maps\\11map.dat je zkraceny (polygon 19 z 20)."},
        {"trailer cut", fmt::Bytes(good.begin(), good.end() - 4), "Chyba - soubor maps\\11map.dat je zkraceny (chybi start a cil)."},
        {"16 vertices", RawMapBytes(bigPolygon), "Chyba - soubor maps\\11map.dat: polygon 5 ma 16 vertexu (nejvic 15)."},
        {"51 indices", RawMapBytes(manyIndices), "Chyba - soubor maps\\11map.dat: polygon 5 ma 51 indexu (nejvic 48)."},
        {"vertex sum over 65535", RawMapBytes(manyVertices, 65535),
         "Chyba - soubor maps\\11map.dat: vertexu je vic nez 65535 (polygon 4383)."},
    };
    for (const Case& c : cases) {
        WriteStage(s);
        WriteBytes("maps/11map.dat", c.bytes);
        StartLog(1);
        std::unique_ptr<LevelMap> map = Load();
        EXPECT_FALSE(map->ready) << c.what;
        EXPECT_EQ(map->polygonCount, 0u) << c.what;
        EXPECT_EQ(map->polygons, nullptr) << c.what;
        std::vector<std::string> rows = LogRows();
        ASSERT_FALSE(rows.empty()) << c.what;
        EXPECT_EQ(rows.back(), Error(c.row)) << c.what;
        map->currentLeaf = -1;
        EXPECT_EQ(map->RenderLevelMap(50, 50, 50), 0u) << c.what;
    }
}

// Faults confined to one count or one run: the stage still loads, with a warning row.
TEST_F(LevelMapTest, MendedStageFilesStillLoadWithTheirRow)
{
    const Stage s = TwoRooms();
    fmt::Bytes header = MapBytes(s);
    // The low byte of the header's vertex count. The polygons' own sum is what the load must use
    // from here on.
    header[4] = 81;                                   // the polygons hold 80
    fmt::Bytes lightmaps;
    PutFlat(&lightmaps, 1);
    PutFlat(&lightmaps, 2);
    lightmaps.resize(lightmaps.size() - 3);
    lightmaps.insert(lightmaps.end(), {0x64, 0xFF, 0x05, 0x64, 0x02, 0x06});   // 2 copies where 1 byte is left
    const std::vector<std::string> head = {Info("Nahravani sceny..."), Info("\tNahravani textur..."),
                                           Info("\tNahravani textur OK")};
    const std::vector<std::string> buffers = {Info("80 vertexu do bufferu vyplneno."),
                                              Info(Indent + "Vertex buffer vytvoren."),
                                              Info(Indent + "Inicializace lightmap...")};
    const std::vector<std::string> tail = {Info(Indent + "Scena byla uspesne nahrana do pameti."),
                                           Info(Indent + "Polygonu: 20, Vertexu: 80, Indexu: 120, Textur: 3 Lightmap: 2")};
    const std::string headerRow =
        Warning("Chyba - soubor maps\\11map.dat: hlavicka udava 81 vertexu, polygony maji 80, pouzije se 80.");
    const std::string runRow =
        Warning("Chyba - lightmapa 1 v souboru maps\\11lightmap.dat: opakovani prechazi konec lightmapy, zkraceno.");
    // The place of the warning is part of the test: the vertex count is judged after the textures
    // and before the BSP, the lightmap run after the buffers and before the closing rows.
    struct Case { const char* what; const char* file; fmt::Bytes bytes; std::vector<std::string> rows; } cases[] = {
        {"header vertex count", "maps/11map.dat", header,
         Cat(Cat(Cat(Cat(head, {headerRow}), BspRows()), buffers), tail)},
        {"lightmap run past its end", "maps/11lightmap.dat", lightmaps,
         Cat(Cat(Cat(Cat(head, BspRows()), buffers), {runRow}), tail)},
    };
    // Turns off the darkening, so that the texel read at the end shows the bytes of the file; less
    // 60, the values 5 and 6 would both be 0.
    gCard.multitexture = true;
    gCard.addsigned2x = true;
    for (const Case& c : cases) {
        WriteStage(s);
        WriteBytes(c.file, c.bytes);
        rec.dev->ClearCalls();
        StartLog(1);
        std::unique_ptr<LevelMap> map = Load();
        EXPECT_TRUE(map->ready) << c.what;
        EXPECT_EQ(LogRows(), c.rows) << c.what;
        EXPECT_EQ(map->vertexCount, 80u) << c.what;
        bool lockedWhole = false;                     // the static fill takes the polygons' sum
        for (size_t i = 0; i < rec.dev->CallCount(); ++i) {
            const gfx::RecordedCall& call = rec.dev->Call(i);
            // 80 × 28 = 2240 bytes. Had the header's 81 been used, the lock would ask for 2268 and
            // no call would match.
            if (call.kind == gfx::CallKind::Lock && call.object == map->vertexBuffer && call.args[1] == 2240)
                lockedWhole = true;
        }
        EXPECT_TRUE(lockedWhole) << c.what;
        map->currentLeaf = -1;
        // All 120 indices are drawn, giving 120 / 3 = 40 triangles, so neither fault costs a
        // polygon.
        EXPECT_EQ(map->RenderLevelMap(0, 0, 0), 40u) << c.what;
    }
    // The cut run still gave its one byte: the last texel of the second lightmap.
    std::unique_ptr<LevelMap> map = Load();
    ASSERT_NE(map->lightmaps[1], nullptr);
    // The files of the last case are still on disk. Red and green come from the run of 5, and blue
    // is the single 6 that fitted.
    EXPECT_EQ(Texel(map->lightmaps[1], 255, 255), 0xFF050506u);
}

// A fault in one polygon costs only that polygon: it gets PolygonNeverDrawn and an error row,
// keeps its place in the array, and the stage becomes ready. Each case lists the polygons expected
// to drop and the exact rows.
TEST_F(LevelMapTest, BadPolygonsAreDroppedWithARow)
{
    const Stage s = TwoRooms();
    // Each case changes its own copy of the map, so the faults do not add up from one case to the
    // next.
    auto with = [&](auto change) {
        fmt::MapFile m = s.map;
        change(m);
        return RawMapBytes(m);
    };
    fmt::Bytes leafBytes = MapBytes(s);
    // PolygonAt(2) is 12 + 150 + 268 = 430, so byte 436 is changed. The tree's leaves are 0 to 2,
    // which makes 3 the first invalid number.
    leafBytes[PolygonAt(2) + 6] = 3;                  // leaf 3 of 3
    const char* order = "Chyba - polygon %u: textura %u / lightmapa %u mimo poradi, polygon se nebude kreslit.";
    auto outOfOrder = [&](unsigned k, unsigned t, unsigned l) {
        char row[128];
        std::snprintf(row, sizeof row, order, k, t, l);
        return std::string(row);
    };
    struct Case { const char* what; fmt::Bytes bytes; std::vector<uint32_t> dropped; std::vector<std::string> rows; } cases[] = {
        {"texture past the table", with([](fmt::MapFile& m) { m.polygons[19].texture = 3; }), {19},
         {"Chyba - polygon 19: textura 3 neexistuje (textur je 3), polygon se nebude kreslit."}},
        {"index count not a multiple of 3", with([](fmt::MapFile& m) { m.polygons[4].indices.push_back(1); }), {4},
         {"Chyba - polygon 4: pocet indexu 7 neni nasobek 3 (vertexu 4), polygon se nebude kreslit."}},
        {"index past the vertices", with([](fmt::MapFile& m) { m.polygons[1].indices[2] = 4; }), {1},
         {"Chyba - polygon 1: index 4 mimo 4 vertexu, polygon se nebude kreslit."}},
        {"leaf past the tree", leafBytes, {2}, {"Chyba - polygon 2: leaf 3 neexistuje (leafu je 3), polygon se nebude kreslit."}},
        {"lightmap past the file", with([](fmt::MapFile& m) { m.polygons[19].lightmap = 2; }), {19},
         {"Chyba - polygon 19: lightmapa 2 neexistuje (lightmap je 2), polygon se nebude kreslit."}},
        {"texture out of order", with([](fmt::MapFile& m) { m.polygons[12].texture = 0; }), {12}, {outOfOrder(12, 0, 1)}},
        {"lightmap out of order", with([](fmt::MapFile& m) { m.polygons[9].lightmap = 0; m.polygons[9].texture = 2; }), {9},
         {outOfOrder(9, 2, 0)}},
        // one number too high drops its own polygon, not the ten good ones after it
        {"texture too high", with([](fmt::MapFile& m) { m.polygons[1].texture = 2; }), {1}, {outOfOrder(1, 2, 0)}},
        {"lightmap too high at the start", with([](fmt::MapFile& m) { m.polygons[0].lightmap = 1; }), {0},
         {outOfOrder(0, 0, 1)}},
        {"one too high, one too low, two in a row", with([](fmt::MapFile& m) {
             m.polygons[3].texture = 2;
             m.polygons[13].texture = 0;
             m.polygons[14].texture = 0;
         }),
         {3, 13, 14}, {outOfOrder(3, 2, 0), outOfOrder(13, 0, 1), outOfOrder(14, 0, 1)}},
    };
    for (const Case& c : cases) {
        WriteStage(s);
        WriteBytes("maps/11map.dat", c.bytes);
        StartLog(1);
        std::unique_ptr<LevelMap> map = Load();
        EXPECT_TRUE(map->ready) << c.what;
        std::vector<std::string> errors, expected;
        for (const std::string& r : LogRows())
            if (r.find("Error") != std::string::npos) errors.push_back(r);
        for (const std::string& r : c.rows) expected.push_back(Error(r));
        EXPECT_EQ(errors, expected) << c.what;
        uint32_t droppedIndices = 0;
        for (uint32_t k = 0; k < map->polygonCount; ++k) {
            const bool dropped = std::find(c.dropped.begin(), c.dropped.end(), k) != c.dropped.end();
            EXPECT_EQ((map->polygons[k].flags & PolygonNeverDrawn) != 0, dropped) << c.what << " polygon " << k;
            if (dropped) droppedIndices += map->polygons[k].indexCount;
        }
        // Every other polygon is still drawn from a point in solid space.
        map->currentLeaf = -1;
        // Dropped polygons still count in totalIndexCount, so their indices are taken off. With
        // the 7-index polygon the total is 121, and 121 - 7 = 114 indices make 38 triangles, two
        // for each of the 19 polygons left.
        EXPECT_EQ(map->RenderLevelMap(0, 0, 0), uint32_t(map->totalIndexCount - droppedIndices) / 3) << c.what;
    }
}

// Runs the map readers on a buffer with no device and no files. They share one Reader and must be
// called in file order, header, names, polygons, trailer, as each starts where the one before
// stopped; nothing may remain at the end.
TEST_F(LevelMapTest, HeaderReaderOnMemory)
{
    const fmt::Bytes good = MapBytes(TwoRooms());
    LevelMap map(nullptr);
    Reader in(good.data(), good.size());
    ASSERT_TRUE(map.ReadMapHeader(in, "x"));
    ASSERT_TRUE(map.SkipTextureNames(in));
    ASSERT_TRUE(map.ReadMapPolygons(in, "x"));
    ASSERT_TRUE(map.ReadMapTrailer(in, "x"));
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(map.polygons[8].leaf, 1u);
    EXPECT_EQ(map.polygons[8].texture, 1u);
    EXPECT_EQ(map.polygons[8].vertexCount, 4u);
    EXPECT_EQ(map.polygons[8].indexCount, 6u);
    // A normal's component is stored as (value + 1) × 10000, so reading it back is stored / 10000
    // - 1.
    EXPECT_NEAR(map.polygons[0].normal[1], 1.0f, 1e-6f);    // stored 20000: 2 - 1
    EXPECT_NEAR(map.polygons[0].normal[0], 0.0f, 1e-6f);    // stored 10000
    EXPECT_NEAR(map.polygons[1].normal[1], -1.0f, 1e-6f);   // stored 0
}

// The device work of a load in each buffer mode: the managed pool is emptied before the textures
// and before each buffer, the static vertex buffer is locked once from 0 for V × 28 bytes, and
// each lightmap's level 0 is locked whole with flags 0.
TEST_F(LevelMapTest, DeviceCallsOfTheLoadInEachMode)
{
    WriteStage(TwoRooms());
    // One discard comes before the textures, one before the vertex buffer and one before the index
    // buffer, so ib = 0 has one fewer. A dynamic vertex buffer is not locked during the load, and
    // with the lights off no lightmap is touched.
    struct Case { uint8_t vb, ib, lights; std::vector<std::string> calls; } cases[] = {
        {0, 1, 1, {"discard 0", "discard 0", "lock vb 0 2240 0", "unlock vb", "discard 0", "lock l0 0 0", "unlock l0",
                   "lock l1 0 0", "unlock l1"}},
        {0, 0, 1, {"discard 0", "discard 0", "lock vb 0 2240 0", "unlock vb", "lock l0 0 0", "unlock l0", "lock l1 0 0",
                   "unlock l1"}},
        {1, 0, 1, {"discard 0", "discard 0", "lock l0 0 0", "unlock l0", "lock l1 0 0", "unlock l1"}},
        {1, 1, 0, {"discard 0", "discard 0", "discard 0"}},
    };
    for (const Case& c : cases) {
        gSettings.dynamicvb = c.vb;
        gSettings.dynamicib = c.ib;
        gSettings.lights = c.lights;
        // The map of the previous pass was destroyed at the end of that pass, so clearing here
        // removes its release calls as well.
        rec.dev->ClearCalls();
        std::unique_ptr<LevelMap> map = Load();
        ASSERT_TRUE(map->ready);
        // Turns a recorded object into a short name by comparing it with what the finished map
        // holds, so it can only be used after Load. Other objects, such as the stage's textures,
        // get an empty name and their locks are passed over.
        auto name = [&](const void* o) -> std::string {
            if (o && o == map->vertexBuffer) return "vb";
            if (o && o == map->indexBuffer) return "ib";
            for (uint32_t k = 0; k < MaxMapLightmaps; ++k)
                if (o && o == map->lightmaps[k]) return "l" + std::to_string(k);
            return "";
        };
        std::vector<std::string> calls;
        for (size_t i = 0; i < rec.dev->CallCount(); ++i) {
            const gfx::RecordedCall& r = rec.dev->Call(i);
            const std::string n = name(r.object);
            if (r.kind == gfx::CallKind::ResourceManagerDiscardBytes) calls.push_back("discard " + std::to_string(r.args[0]));
            // Lightmap names like l0 also have two characters, so the first letter is needed to
            // tell them from vb and ib. The two kinds are listed apart because a texture lock
            // records its arguments in other places than a buffer lock.
            if (r.kind == gfx::CallKind::Lock && n.size() == 2 && n[0] != 'l')
                calls.push_back("lock " + n + " " + std::to_string(r.args[0]) + " " + std::to_string(r.args[1]) + " " +
                                std::to_string(r.args[2]));
            if (r.kind == gfx::CallKind::Lock && !n.empty() && n[0] == 'l')
                calls.push_back("lock " + n + " " + std::to_string(r.args[2]) + " " + std::to_string(r.args[3]));
            if (r.kind == gfx::CallKind::Unlock && !n.empty()) calls.push_back("unlock " + n);
        }
        EXPECT_EQ(calls, c.calls) << int(c.vb) << int(c.ib) << int(c.lights);
        if (c.lights) {
            // 256 halves eight times down to 1, which makes 9 levels; the 8 × 8 texture below has
            // 8, 4, 2 and 1.
            EXPECT_EQ(map->lightmaps[1]->LevelCount(), 9u);           // the full chain of 256 × 256
            EXPECT_EQ(map->lightmaps[1]->LevelDesc(0).height, 256u);
        }
        EXPECT_EQ(map->textures[0]->LevelCount(), 4u);                // 8 × 8 with its chain
    }
}

// Pure blue is the colour key: such a texel becomes zero in all four channels, so its blue is gone
// as well as its alpha. The match is exact, and the neighbour with blue 254 stays opaque.
TEST_F(LevelMapTest, OpaquePureBlueInATextureBecomesTransparent)
{
    WriteStage(TwoRooms());
    fmt::Image img(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) img.Set(x, y, 10, 20, 30);
    img.Set(1, 2, 0, 0, 255);
    img.Set(2, 2, 0, 0, 254);
    fmt::Bytes bmp;
    fmt::WriteBmp(img, &bmp);
    std::vector<fmt::PakEntry> pak = FixtureTextures();
    pak[0] = {"stena.bmp", bmp};
    WriteTextures(pak);
    std::unique_ptr<LevelMap> map = Load();
    ASSERT_NE(map->textures[0], nullptr);
    EXPECT_EQ(Texel(map->textures[0], 1, 2), 0x00000000u);
    EXPECT_EQ(Texel(map->textures[0], 2, 2), 0xFF0000FEu);
    EXPECT_EQ(Texel(map->textures[0], 0, 0), 0xFF0A141Eu);
    // One keyed texel in one texture is enough to set this for the whole map. With the fixture's
    // own opaque textures it is false, as the first test checks.
    EXPECT_TRUE(map->clearTexels);                   // the level may blend: the sky goes under it
}
