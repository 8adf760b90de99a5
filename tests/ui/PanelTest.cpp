// The panel engine and the text drawing on the recording device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/core/Log.h"
#include "tests/ui/UiFixture.h"

using namespace uitest;

// Gtest's EXPECT_EQ uses this for single vertices and for vectors of them. Floats are compared
// exactly, with no tolerance, so an expected value must come from the same arithmetic as the
// engine's, for instance 14 * 1.3333f rather than 18.6662f.
bool operator==(const PanelVertex& a, const PanelVertex& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.colour == b.colour && a.u == b.u && a.v == b.v;
}
// Gtest prints a failed comparison through this. The colour goes out in hex and the stream is set
// back to decimal, or whatever follows on the same stream would turn hex too.
std::ostream& operator<<(std::ostream& o, const PanelVertex& v)
{
    return o << "(" << v.x << "," << v.y << "," << v.z << ",#" << std::hex << v.colour << std::dec << "," << v.u << ","
             << v.v << ")";
}


namespace {

// A bare engine over the recording device, with the archives of the test in the current folder.
struct EngineRig {
    // Declared first and so destroyed last: the clock, window and recorder inside it outlive the
    // destructor body, which still deletes the engine and the device.
    harness::Harness      h;
    gfx::Device*          device = nullptr;
    // Owned by the rig, though a test may delete it early if it also sets the pointer to null; the
    // destructor's delete then does nothing.
    PanelEngine*          engine = nullptr;

    // The order matters: settings, clock and log level are in place before LogStart, the archives
    // and the device capability before the device is made, and the engine comes last because it
    // needs the device.
    explicit EngineRig(const FixtureOptions& f = FixtureOptions(), int w = 640, int hgt = 480)
    {
        gSettings = MenuSettings(w, hgt);
        // Must follow the assignment above, which replaces the whole settings object and would
        // overwrite the level.
        gSettings.logging = 2;
        SetTimeClock(&h.clock);
        LogStart();
        WriteArchives(h, f);
        h.recorder->config.caps.texturePow2 = false;   // sizes as asked
        gfx::PresentParams pp;
        pp.backBufferWidth = w;
        pp.backBufferHeight = hgt;
        pp.windowed = true;
        h.recorder->CreateDevice(0, gfx::DeviceType::Hardware, h.window.get(), gfx::CreateFlags::HardwareVertexProcessing,
                                 &pp, &device);
        // The engine gets the same size as the back buffer. With the default 640 x 480 the origin
        // is the screen centre, which is why expected positions below are x - 320 and 240 - y.
        engine = new PanelEngine(device, w, hgt);
    }
    // Takes the set-up down in reverse. The engine goes before the device that its buffers and
    // textures were created on, and the global clock pointer is cleared before the harness holding
    // that clock dies. The settings return to their defaults so that the next test starts from a
    // known state.
    ~EngineRig()
    {
        delete engine;
        delete device;
        gSettings.logging = 0;
        LogStart();
        SetTimeClock(nullptr);
        gSettings = SettingsDefaults();
    }
    // The unchecked downcast holds because the constructor gets the device from the harness's
    // recorder.
    gfx::RecordingDevice* Rec() const { return static_cast<gfx::RecordingDevice*>(device); }
    // Returns a copy of one panel's four corners. Panels lie in the buffer by id, four vertices
    // each, so id 39 covers vertices 156 to 159. The buffer must exist: after ReleasePanelBuffers
    // the pointer is null.
    std::vector<PanelVertex> Vertices(uint8_t id) const
    {
        void* data = nullptr;
        engine->PanelBuffer()->Lock(0, 0, &data, 0);
        // Copied before Unlock, because the locked pointer may not be used after it.
        std::vector<PanelVertex> v(static_cast<PanelVertex*>(data) + 4 * id, static_cast<PanelVertex*>(data) + 4 * id + 4);
        engine->PanelBuffer()->Unlock();
        return v;
    }
};

TEST(PanelEngine, StartAndEndRowsAndBuffers)
{
    std::vector<std::string> rows;
    {
        EngineRig rig(FixtureOptions{false, false, 0, "", {}, {}});
        ASSERT_NE(rig.engine->PanelBuffer(), nullptr);
        // 40 panels x 4 vertices x 24 bytes, a vertex being five floats and a 32-bit colour.
        EXPECT_EQ(rig.engine->PanelBuffer()->Desc().size, 3840u);
        // 200 characters x 6 vertices x 24 bytes; this is the limit at which DrawText cuts a long
        // string.
        EXPECT_EQ(rig.engine->TextBuffer()->Desc().size, 28800u);
        EXPECT_EQ(rig.engine->TextBuffer()->Desc().usage, gfx::Usage::Dynamic | gfx::Usage::WriteOnly);
        EXPECT_EQ(rig.engine->PanelBuffer()->Desc().pool, gfx::Pool::Default);
        rig.engine->CreatePanel(0, 0, 10, 10, 0xFFFFFFFF);
        // Deleted by hand so that the closing rows are in the log when it is read; the null keeps
        // the rig from deleting it a second time.
        delete rig.engine;
        rig.engine = nullptr;
        // Read while the rig is alive, since its destructor switches logging off and calls
        // LogStart again.
        rows = LogRows();
    }
    // The whole log is compared, so an additional row anywhere between start and end fails the
    // test as well.
    EXPECT_EQ(rows, (std::vector<std::string>{"Inicializace 2D panel enginu...", std::string(Nb4) + "Panel engine byl spusten.",
                                              "Novy panel (10 x 10), id=0", "Textury panelu odstraneny.",
                                              "Panel byl znicen."}));
}

TEST(PanelEngine, TheFortyFirstPanelIsRefusedAndTheOthersStay)
{
    EngineRig rig(FixtureOptions{false, false, 0, "", {}, {}});
    // Position and colour differ for each panel, so a refused panel that overwrote a neighbour
    // would show up in the vertices. Ids must come out as 0, 1, 2 and so on.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(rig.engine->CreatePanel(i, -i, 8, 8, 0xFF000000u + i), i);
    EXPECT_EQ(rig.engine->CreatePanel(1, 1, 1, 1, 1), NoPanel);
    EXPECT_EQ(rig.engine->Count(), 40);
    std::vector<std::string> rows = LogRows();
    // The creation row is written before the limit is checked, so the log names id=40 although no
    // such panel exists afterwards.
    EXPECT_EQ(std::vector<std::string>(rows.end() - 2, rows.end()),
              (std::vector<std::string>{"Novy panel (1 x 1), id=40", "Error: Pocet panelu prekrocil 40."}));
    // Corner 1 is the top left. Panel 39 was placed at (39, -39), giving x = 39 - 320 = -281 and y
    // = 240 - 39 = 201; its colour is 0xFF000000 + 39, or 0xFF000027.
    EXPECT_EQ(rig.Vertices(39)[1], (PanelVertex{39 - 320.0f, 240.0f - 39, 1.0f, 0xFF000027u, 0.001f, 0.001f}));
    // The id that a refused CreatePanel returns can be passed on: the update fails with a logged
    // error and does not index the panel array with it.
    EXPECT_FALSE(rig.engine->UpdatePanel(NoPanel, 0, 0, 1, 1, 0));
    EXPECT_EQ(LogRows().back(), "Error: Chyba update panelu - spatne id.");
}

TEST(PanelEngine, CornersOfTheCrosshairAndAnUpdateThatOnlyMoves)
{
    EngineRig rig(FixtureOptions{false, false, 0, "", {}, {}});
    // x = 312 and y = -230 for a 16 x 21 panel. The left edge is 312 - 320 = -8 and the right 8;
    // the top is 240 - 230 = 10 and the bottom 10 - 21 = -11.
    uint8_t id = rig.engine->CreatePanel(640 / 2 - 8, 10 - 480 / 2, 16, 21, 0xFFFFFFFF);
    // Corner order is bottom left, top left, bottom right, top right, as a triangle strip needs.
    // The v coordinate runs downwards, so the bottom corners have 0.999.
    const std::vector<PanelVertex> expected = {{-8, -11, 1, 0xFFFFFFFF, 0.001f, 0.999f},
                                               {-8, 10, 1, 0xFFFFFFFF, 0.001f, 0.001f},
                                               {8, -11, 1, 0xFFFFFFFF, 0.999f, 0.999f},
                                               {8, 10, 1, 0xFFFFFFFF, 0.999f, 0.001f}};
    EXPECT_EQ(rig.Vertices(id), expected);
    // The two marker values leave size and colour alone, so only the position changes to (0, 0).
    EXPECT_TRUE(rig.engine->UpdatePanel(id, 0, 0, KeepSize, KeepSize, NoColourChange));
    const Panel& p = rig.engine->At(id);
    // 64-bit elements hold signed positions and the unsigned colour 0xFFFFFFFF in one list without
    // changing either.
    EXPECT_EQ((std::vector<int64_t>{p.x, p.y, p.width, p.height, p.colour}),
              (std::vector<int64_t>{0, 0, 16, 21, 0xFFFFFFFF}));
    // The bottom left corner after the move: x = 0 - 320, y = 240 - 21 = 219. It shows that the
    // vertex buffer was rewritten along with the stored panel.
    EXPECT_EQ(rig.Vertices(id)[0], (PanelVertex{-320, 219, 1, 0xFFFFFFFF, 0.001f, 0.999f}));
    EXPECT_EQ(LogRows().back(), "Update panelu 0");
}

TEST(PanelEngine, TextureDetailReducesPicturesAsked)
{
    FixtureOptions f{false, false, 0, "", {}, {}};
    f.extraObjects["a256x128.bmp"] = Bmp(Flat(256, 128, 10, 20, 30));
    f.extraObjects["a64x64.bmp"] = Bmp(Flat(64, 64, 10, 20, 30));
    f.extraObjects["a256x256.bmp"] = Bmp(Flat(256, 256, 10, 20, 30));
    f.extraObjects["a40x4.bmp"] = Bmp(Flat(40, 4, 10, 20, 30));
    struct Case { int detail; const char* name; bool reduce; uint32_t w, h; };
    // Detail 1 halves 256 x 128 but leaves 64 x 64 alone. Detail 2 quarters: 256 becomes 64 and 40
    // becomes 10, while a side of 4 stays 4. Detail 3 gives the same as 2, and detail 0 or a false
    // reduce flag keeps the full size.
    const Case cases[] = {{1, "a256x128.bmp", true, 128, 64}, {1, "a64x64.bmp", true, 64, 64},
                          {2, "a256x256.bmp", true, 64, 64},  {2, "a40x4.bmp", true, 10, 4},
                          {3, "a256x256.bmp", true, 64, 64},  {2, "a256x256.bmp", false, 256, 256},
                          {0, "a256x128.bmp", true, 256, 128}};
    EngineRig rig(f);
    uint8_t id = rig.engine->CreatePanel(0, 0, 10, 10, 0xFFFFFFFF);
    for (const Case& c : cases) {
        // The detail is read when a texture is set, so one engine can run through the whole table,
        // replacing the texture of the same panel each time.
        gSettings.textures = static_cast<uint8_t>(c.detail);
        ASSERT_TRUE(rig.engine->SetPanelTexture(id, c.name, 0, nullptr, c.reduce));
        gfx::SurfaceDesc d = rig.engine->At(id).texture->LevelDesc(0);
        EXPECT_EQ(d.width, c.w) << c.name << " detail " << c.detail;
        EXPECT_EQ(d.height, c.h) << c.name << " detail " << c.detail;
        // A single level: panel textures carry no mipmaps.
        EXPECT_EQ(rig.engine->At(id).texture->LevelCount(), 1u);
        EXPECT_EQ(LogRows().back(), "Nastavena textura '" + std::string(c.name) + "' pro panel 0");
    }
}

TEST(PanelEngine, BadPicturesAndGlyphFilesAreLoggedAndBounded)
{
    FixtureOptions f{false, false, 0, "", {}, {}};
    // One byte over the limit, to hit the boundary of the size check; the content is not a
    // picture, but the size is reported first.
    f.extraObjects["huge.bmp"] = fmt::Bytes(PanelImageBytes + 1, 0x42);
    f.extraObjects["junk.jpg"] = fmt::Bytes(100, 0x13);
    f.extraObjects["glyphs.bmp"] = Bmp(FontImage());
    fmt::Bytes fnt;
    fmt::WriteGlyphs(FontTable(), &fnt);
    // One byte short of the 3076 expected, so the length check is tested at its edge.
    f.extraData["short.fnt"] = fmt::Bytes(fnt.begin(), fnt.begin() + 3075);
    // Three values outside the 256 x 256 picture, one below zero and two above 256. The warning
    // further down must count exactly these three.
    fmt::GlyphTable wild = FontTable();
    wild.left[size_t('A')] = -50;
    wild.right[size_t('A')] = 9000;
    wild.top[size_t('B')] = 300;
    fmt::Bytes wildBytes;
    fmt::WriteGlyphs(wild, &wildBytes);
    f.extraData["wild.fnt"] = wildBytes;
    EngineRig rig(f);
    uint8_t id = rig.engine->CreatePanel(0, 0, 10, 10, 0xFFFFFFFF);

    EXPECT_FALSE(rig.engine->SetPanelTexture(id, "huge.bmp", 0, nullptr, false));
    EXPECT_EQ(LogRows().back(), "Error: Textura huge.bmp je prilis velka (1048577 bajtu, nejvic 1048576).");
    EXPECT_FALSE(rig.engine->SetPanelTexture(id, "junk.jpg", 0, nullptr, false));
    EXPECT_EQ(LogRows().back(), "Error: Chyba pri zjistovani informaci o texture junk.jpg");
    EXPECT_FALSE(rig.engine->SetPanelTexture(id, "missing.jpg", 0, nullptr, false));
    EXPECT_EQ(LogRows().back(), "Error: Nenalezena textura missing.jpg");
    // None of the three failures, too large, undecodable or not found, leaves a texture on the
    // panel.
    EXPECT_EQ(rig.engine->At(id).texture, nullptr);

    // A bad glyph file does not undo the picture: the call succeeds with the texture set, and the
    // glyph height stays 0.
    EXPECT_TRUE(rig.engine->SetPanelTexture(id, "glyphs.bmp", 0xFF000000, "short.fnt", false));
    EXPECT_EQ(LogRows().back(), "Error: Soubor short.fnt je prilis kratky (3075 bajtu, ocekavano 3076).");
    EXPECT_EQ(rig.engine->At(id).glyphHeight, 0);
    EXPECT_TRUE(rig.engine->SetPanelTexture(id, "glyphs.bmp", 0xFF000000, "nofile.fnt", false));
    EXPECT_EQ(LogRows().back(), "Nastavena textura 'glyphs.bmp' pro panel 0");   // a missing glyph file is no row

    EXPECT_TRUE(rig.engine->SetPanelTexture(id, "glyphs.bmp", 0xFF000000, "wild.fnt", false));
    std::vector<std::string> rows = LogRows();
    // The log shows the stored height, 15, while the panel keeps the cell height, 14.
    EXPECT_EQ(std::vector<std::string>(rows.end() - 2, rows.end()),
              (std::vector<std::string>{"height 15", "Warning: Soubor wild.fnt: 3 hodnot mimo obrazek 256 x 256 bylo oriznuto."}));
    const Panel& p = rig.engine->At(id);
    // Clamped to the picture: -50 becomes 0, and 9000 and 300 become 256.
    EXPECT_EQ((std::vector<int>{p.glyphHeight, p.left[size_t('A')], p.right[size_t('A')], p.top[size_t('B')]}), (std::vector<int>{14, 0, 256, 256}));
}

// The stored height is one more than the cell height; the extremes of a 32-bit field clamp too.
TEST(PanelEngine, GlyphHeightExtremesClamp)
{
    // Stored 1 and 257 are the ends of the valid range, giving 0 and 256 with nothing clamped.
    // Stored 0 would give -1 and is clamped to 0. INT32_MIN is the risky one, as subtracting 1
    // from it in 32 bits would overflow.
    const struct { int32_t stored; int height; int clamped; } cases[] = {
        {INT32_MIN, 0, 1}, {-5, 0, 1}, {0, 0, 1}, {1, 0, 0}, {15, 14, 0}, {257, 256, 0}, {INT32_MAX, 256, 1},
    };
    for (const auto& c : cases) {
        // The zero-filled tables are all in range, so the clamp count can only come from the
        // height.
        std::vector<uint8_t> file(GlyphFileBytes, 0);
        // The height is the first four bytes of the file.
        std::memcpy(file.data(), &c.stored, sizeof c.stored);
        Panel font;
        // Starts at -1, which no case expects, so a count that is never written fails the test.
        int clamped = -1;
        ASSERT_TRUE(ReadGlyphTables(file.data(), uint32_t(file.size()), &font, &clamped));
        EXPECT_EQ(font.glyphHeight, c.height) << c.stored;
        EXPECT_EQ(clamped, c.clamped) << c.stored;
    }
}

// Text quads as the buffer holds them after one DrawText.
std::vector<PanelVertex> TextVertices(EngineRig& rig, size_t n)
{
    // DrawText writes from the start of the buffer, so this sees the latest call only. Each
    // character takes six vertices, two separate triangles, and n must not exceed the number of
    // characters drawn.
    void* data = nullptr;
    rig.engine->TextBuffer()->Lock(0, 0, &data, 0);
    std::vector<PanelVertex> v(static_cast<PanelVertex*>(data), static_cast<PanelVertex*>(data) + 6 * n);
    rig.engine->TextBuffer()->Unlock();
    return v;
}

TEST(Text, AdvanceHeightCentringAndColour)
{
    EngineRig rig;
    uint8_t font = rig.engine->CreatePanel(0, 0, 256, 256, 0xFF9B9B9B);
    ASSERT_TRUE(rig.engine->SetPanelTexture(font, "font.bmp", 0xFF000000, "font.fnt", false));
    rig.engine->BeginPanels();
    rig.engine->BeginText(font, 0, true);

    // "ab" at (100, 50), scale 1 x 4/3: cells 10 wide, kept height 14 -> 18.6662 high
    rig.engine->DrawText("ab", font, 100, 50, 1, 2, 3, 1.0f, 1.3333f, false);
    std::vector<PanelVertex> v = TextVertices(rig, 2);
    // The top edge is 190 and the bottom 190 - 18.6662 = 171.3338, since y points up in panel
    // space.
    const float top = 240 - 50, bottom = top - 14 * 1.3333f;
    const fmt::GlyphTable g = FontTable();
    auto u = [](int x) { return x / 256.0f; };
    // Vertex 0 is the bottom left of the first quad. The colour bytes 1, 2, 3 are packed under a
    // full alpha of FF, and the lower texture edge is the glyph's top plus the kept height of 14.
    EXPECT_EQ(v[0], (PanelVertex{100 - 320.0f, bottom, 1, 0xFF010203u, u(g.left[size_t('a')]), (g.top[size_t('a')] + 14) / 256.0f}));
    EXPECT_EQ(v[5], (PanelVertex{110 - 320.0f, top, 1, 0xFF010203u, u(g.right[size_t('a')]), g.top[size_t('a')] / 256.0f}));
    // Vertex 6 opens the second character: the pen has moved by the 10 pixel cell, from 100 to
    // 110.
    EXPECT_EQ(v[6].x, 110 - 320.0f);
    EXPECT_EQ(v[11].x, 120 - 320.0f);

    // centred: "a b" is 10 + (6 + 10) + 10 wide; half of it, 18, lies left of x
    rig.engine->DrawText("a b", font, 300, 10, 255, 255, 255, 1.0f, 1.3333f, true);
    v = TextVertices(rig, 3);
    EXPECT_EQ(v[0].x, 300 - 18 - 320.0f);
    EXPECT_EQ(v[6].x, 300 - 18 + 10 - 320.0f);       // the space's cell
    EXPECT_EQ(v[12].x, 300 - 18 + 10 + 6 + 10 - 320.0f);

    // half scale truncates the pen after each character
    rig.engine->DrawText("aaa", font, 0, 0, 0, 0, 0, 0.55f, 0.7333f, false);
    v = TextVertices(rig, 3);
    // A cell is 10 x 0.55 = 5.5 wide. The pen goes 0, 5, 10 because 5.5 and then 10.5 lose their
    // fraction; without truncation the third character would start at 11, or -309.
    EXPECT_EQ((std::vector<float>{v[0].x, v[6].x, v[12].x}), (std::vector<float>{-320, -315, -310}));

    gfx::RecordingDevice* rec = rig.Rec();
    // Walks back over calls that may follow the draw, so the check does not depend on what
    // DrawText does after it.
    size_t last = rec->CallCount() - 1;
    while (last > 0 && rec->Call(last).kind != gfx::CallKind::DrawPrimitive) --last;
    const gfx::RecordedCall& draw = rec->Call(last);
    // Triangle list, start vertex 0, and 3 characters x 2 triangles = 6.
    EXPECT_EQ((std::vector<uint32_t>{draw.args[0], draw.args[1], draw.args[2]}),
              (std::vector<uint32_t>{uint32_t(gfx::PrimitiveType::TriangleList), 0, 6}));
    EXPECT_EQ(draw.binding.stream, rig.engine->TextBuffer());
    rig.engine->EndText(true);
    EXPECT_EQ(rec->BoundStream(), rig.engine->PanelBuffer());
}

TEST(Text, LongTextIsCutAndAFontWithoutTextureDrawsNothing)
{
    EngineRig rig;
    uint8_t font = rig.engine->CreatePanel(0, 0, 256, 256, 0xFF9B9B9B);
    uint8_t bare = rig.engine->CreatePanel(0, 0, 256, 256, 0xFF9B9B9B);
    ASSERT_TRUE(rig.engine->SetPanelTexture(font, "font.bmp", 0xFF000000, "font.fnt", false));
    gfx::RecordingDevice* rec = rig.Rec();
    rig.engine->BeginText(font, 0, true);
    rig.engine->DrawText(std::string(300, 'x').c_str(), font, 0, 0, 9, 9, 9, 1.0f, 1.0f, false);
    // Of 300 characters 200 are drawn, two triangles each, which is what the text buffer holds.
    EXPECT_EQ(rec->Call(rec->CallCount() - 1).args[2], 400u);
    rig.engine->EndText(true);

    rig.engine->BeginText(bare, 0, true);
    // Counted after BeginText, so only the calls made by DrawText can change the number.
    size_t before = rec->CountCalls(gfx::CallKind::DrawPrimitive);
    rig.engine->DrawText("hello", bare, 0, 0, 9, 9, 9, 1.0f, 1.0f, false);
    EXPECT_EQ(rec->CountCalls(gfx::CallKind::DrawPrimitive), before);
    rig.engine->EndText(true);
}

TEST(PanelEngine, TextureFactorReplacesTheDiffuseColourOnlyWhenGiven)
{
    EngineRig rig;
    uint8_t pic = rig.engine->CreatePanel(0, 0, 64, 32, 0x80FFFFFF);
    ASSERT_TRUE(rig.engine->SetPanelTexture(pic, "logo1.jpg", 0, nullptr, true));
    uint8_t flat = rig.engine->CreatePanel(0, 0, 64, 32, 0x80FFFFFF);
    gfx::RecordingDevice* rec = rig.Rec();
    rig.engine->BeginPanels();
    using gfx::TextureStageState;
    auto stage = [&](TextureStageState s) { return rec->State().stageStates[0][uint32_t(s)]; };
    auto rs = [&](gfx::RenderState s) { return rec->State().renderStates[uint32_t(s)]; };

    // A colour argument of 0 means no tint: both second arguments read the diffuse colour of the
    // vertices.
    rig.engine->DrawPanel(pic, 0, 0, true);
    EXPECT_EQ((std::vector<uint32_t>{stage(TextureStageState::ColorArg2), stage(TextureStageState::AlphaArg2),
                                     stage(TextureStageState::ColorOp), rs(gfx::RenderState::DestBlend)}),
              (std::vector<uint32_t>{gfx::TextureArg::Diffuse, gfx::TextureArg::Diffuse,
                                     uint32_t(gfx::TextureOp::Modulate), uint32_t(gfx::Blend::InvSrcAlpha)}));
    // A non-zero colour goes into the texture factor, which takes the place of the diffuse colour.
    // Mode 2 also switches to Zero and InvSrcColor blending.
    rig.engine->DrawPanel(pic, 2, 0x40FF0000, false);
    EXPECT_EQ((std::vector<uint32_t>{stage(TextureStageState::ColorArg2), rs(gfx::RenderState::TextureFactor),
                                     rs(gfx::RenderState::SrcBlend), rs(gfx::RenderState::DestBlend),
                                     stage(TextureStageState::MagFilter)}),
              (std::vector<uint32_t>{gfx::TextureArg::TFactor, 0x40FF0000, uint32_t(gfx::Blend::Zero),
                                     uint32_t(gfx::Blend::InvSrcColor), uint32_t(gfx::TextureFilter::Linear)}));
    // Drawing a panel without a picture must unbind the one left by the previous draw and stop
    // modulating with it.
    rig.engine->DrawPanel(flat, 0, 0, true);
    EXPECT_EQ(rec->BoundTexture(0), nullptr);
    EXPECT_EQ(stage(TextureStageState::ColorOp), uint32_t(gfx::TextureOp::SelectArg1));
    // With a tint the untextured panel needs Modulate again to bring the texture factor in.
    rig.engine->DrawPanel(flat, 1, 0xFF00FF00, true);
    EXPECT_EQ((std::vector<uint32_t>{stage(TextureStageState::ColorOp), stage(TextureStageState::ColorArg2),
                                     rs(gfx::RenderState::DestBlend)}),
              (std::vector<uint32_t>{uint32_t(gfx::TextureOp::Modulate), gfx::TextureArg::TFactor,
                                     uint32_t(gfx::Blend::One)}));
    // The strip starts at four times the panel's id and has two triangles, the same layout that
    // EngineRig::Vertices reads.
    const gfx::RecordedCall& draw = rec->Call(rec->CallCount() - 1);
    EXPECT_EQ((std::vector<uint32_t>{draw.args[0], draw.args[1], draw.args[2]}),
              (std::vector<uint32_t>{uint32_t(gfx::PrimitiveType::TriangleStrip), 4u * flat, 2}));

    rig.engine->BeginTransformedPanel(pic, 1);
    rig.engine->DrawTransformedPanel(pic, 30, -40, 0);
    // Row 3 of the world matrix holds the translation. The offset passes through unchanged, so -40
    // stays -40, and the reset below must clear it or later panels would be drawn shifted.
    EXPECT_EQ(rec->State().world.m[3][0], 30.0f);
    EXPECT_EQ(rec->State().world.m[3][1], -40.0f);
    rig.engine->ResetPanelTransform();
    EXPECT_EQ(rec->State().world.m[3][0], 0.0f);
}

TEST(PanelEngine, BlendModesAndStagesOfEveryDrawingPath)
{
    EngineRig rig;
    uint8_t pic = rig.engine->CreatePanel(0, 0, 64, 32, 0xFFFFFFFF);
    ASSERT_TRUE(rig.engine->SetPanelTexture(pic, "logo1.jpg", 0, nullptr, true));
    uint8_t flat = rig.engine->CreatePanel(0, 0, 64, 32, 0xFFFFFFFF);
    uint8_t font = rig.engine->CreatePanel(0, 0, 256, 256, 0xFF9B9B9B);
    ASSERT_TRUE(rig.engine->SetPanelTexture(font, "font.bmp", 0xFF000000, "font.fnt", false));
    gfx::RecordingDevice* rec = rig.Rec();
    rig.engine->BeginPanels();
    using gfx::Blend;
    using gfx::TextureStageState;
    // Inside this test the enumerator Panel hides the type of the same name.
    enum Path { Panel, FlatPanel, Moved, FlatMoved, Text };
    struct Case { Path path; uint8_t mode; Blend src, dst; };
    // Unknown modes, 7 for a panel and 5 for text, act as mode 0. Mode 2 depends on the path: a
    // flat panel blends as in mode 1, and a moved flat one pairs SrcAlpha with InvSrcColor.
    const Case cases[] = {
        {Panel, 0, Blend::SrcAlpha, Blend::InvSrcAlpha},     {Panel, 1, Blend::SrcAlpha, Blend::One},
        {Panel, 2, Blend::Zero, Blend::InvSrcColor},         {Panel, 7, Blend::SrcAlpha, Blend::InvSrcAlpha},
        {FlatPanel, 0, Blend::SrcAlpha, Blend::InvSrcAlpha}, {FlatPanel, 1, Blend::SrcAlpha, Blend::One},
        {FlatPanel, 2, Blend::SrcAlpha, Blend::One},         {Moved, 0, Blend::SrcAlpha, Blend::InvSrcAlpha},
        {Moved, 1, Blend::SrcAlpha, Blend::One},             {Moved, 2, Blend::Zero, Blend::InvSrcColor},
        {FlatMoved, 0, Blend::SrcAlpha, Blend::InvSrcAlpha}, {FlatMoved, 1, Blend::SrcAlpha, Blend::One},
        {FlatMoved, 2, Blend::SrcAlpha, Blend::InvSrcColor}, {Text, 0, Blend::SrcColor, Blend::InvSrcColor},
        {Text, 1, Blend::SrcAlpha, Blend::One},              {Text, 2, Blend::Zero, Blend::InvSrcColor},
        {Text, 5, Blend::SrcColor, Blend::InvSrcColor},
    };
    auto blend = [&] {
        return std::vector<uint32_t>{rec->State().renderStates[uint32_t(gfx::RenderState::SrcBlend)],
                                     rec->State().renderStates[uint32_t(gfx::RenderState::DestBlend)]};
    };
    for (const Case& c : cases) {
        // Cleared before each case, so that blend states left by the previous one cannot pass for
        // a result.
        rec->SetRenderState(gfx::RenderState::SrcBlend, 0);
        rec->SetRenderState(gfx::RenderState::DestBlend, 0);
        switch (c.path) {
        case Panel: rig.engine->DrawPanel(pic, c.mode, 0, true); break;
        case FlatPanel: rig.engine->DrawPanel(flat, c.mode, 0, true); break;
        // The blend mode is set by the Begin call alone; no draw is needed to see it.
        case Moved: rig.engine->BeginTransformedPanel(pic, c.mode); break;
        case FlatMoved: rig.engine->BeginTransformedPanel(flat, c.mode); break;
        case Text: rig.engine->BeginText(font, c.mode, true); rig.engine->EndText(true); break;
        }
        EXPECT_EQ(blend(), (std::vector<uint32_t>{uint32_t(c.src), uint32_t(c.dst)}))
            << "path " << int(c.path) << " mode " << int(c.mode);
    }

    // the stage set-ups: stage 0 colour op, arg 1, arg 2, alpha op, arg 1, arg 2, and the texture factor
    auto stage = [&] {
        std::vector<uint32_t> v;
        for (TextureStageState s : {TextureStageState::ColorOp, TextureStageState::ColorArg1, TextureStageState::ColorArg2,
                                    TextureStageState::AlphaOp, TextureStageState::AlphaArg1, TextureStageState::AlphaArg2})
            v.push_back(rec->State().stageStates[0][uint32_t(s)]);
        v.push_back(rec->State().renderStates[uint32_t(gfx::RenderState::TextureFactor)]);
        return v;
    };
    const uint32_t Mod = uint32_t(gfx::TextureOp::Modulate), Sel = uint32_t(gfx::TextureOp::SelectArg1);
    const uint32_t Tex = gfx::TextureArg::Texture, Dif = gfx::TextureArg::Diffuse, Tf = gfx::TextureArg::TFactor;
    // A marker value: reading 0xFFFFFFFF afterwards proves that BeginTransformedPanel wrote the
    // factor itself.
    rec->SetRenderState(gfx::RenderState::TextureFactor, 0x12345678);
    rig.engine->BeginTransformedPanel(pic, 1);
    // Colour is multiplied by the texture factor but alpha by the vertex diffuse, so the panel's
    // own alpha still counts while the factor is white.
    EXPECT_EQ(stage(), (std::vector<uint32_t>{Mod, Tex, Tf, Mod, Tex, Dif, 0xFFFFFFFF}));
    EXPECT_EQ(rec->BoundTexture(0), rig.engine->At(pic).texture);
    rig.engine->DrawTransformedPanel(pic, 0, 0, 0x80FF0000);
    EXPECT_EQ(stage().back(), 0x80FF0000u);
    rig.engine->ResetPanelTransform();
    rec->SetRenderState(gfx::RenderState::TextureFactor, 0x12345678);
    rig.engine->BeginTransformedPanel(flat, 1);      // the arguments 1 stay as they were
    EXPECT_EQ(stage(), (std::vector<uint32_t>{Sel, Tex, Tf, Sel, Tex, Dif, 0xFFFFFFFF}));
    EXPECT_EQ(rec->BoundTexture(0), nullptr);
    rig.engine->ResetPanelTransform();

    // text: the glyph image modulates the diffuse colour; the alpha stage stays as the panel left it
    rig.engine->DrawPanel(flat, 0, 0x80FFFFFF, true);
    rig.engine->BeginText(font, 0, false);
    EXPECT_EQ(stage(), (std::vector<uint32_t>{Mod, Dif, Tex, Mod, Dif, Tf, 0x80FFFFFF}));
    EXPECT_EQ(rec->BoundTexture(0), rig.engine->At(font).texture);
    EXPECT_EQ(rec->BoundStream(), rig.engine->TextBuffer());
    // Glyphs are magnified with point sampling when the last argument of BeginText is false.
    EXPECT_EQ(rec->State().stageStates[0][uint32_t(TextureStageState::MagFilter)],
              uint32_t(gfx::TextureFilter::Point));
    rig.engine->EndText(false);
    EXPECT_EQ(rec->State().stageStates[0][uint32_t(TextureStageState::MinFilter)],
              uint32_t(gfx::TextureFilter::Linear));
    EXPECT_EQ(rec->BoundStream(), rig.engine->PanelBuffer());
}

TEST(PanelEngine, BuffersGoWithALostDeviceAndComeBackWithTheVertices)
{
    EngineRig rig;
    uint8_t id = rig.engine->CreatePanel(5, -7, 20, 30, 0xFF123456);
    rig.engine->ReleasePanelBuffers();
    EXPECT_EQ(rig.engine->PanelBuffer(), nullptr);
    // The count covers the text buffer too, not only the panel buffer. In the Direct3D 9 model a
    // lost device cannot be reset while default-pool resources are alive.
    EXPECT_EQ(rig.Rec()->LiveDefaultPoolResources(), 0u);
    EXPECT_EQ(LogRows().back(), "Uvolnuju buffery panelu...");
    rig.engine->RestorePanelBuffers();
    ASSERT_NE(rig.engine->PanelBuffer(), nullptr);
    // The vertices are rebuilt from the stored panel, since the old buffer is gone: top left at x
    // = 5 - 320 and y = 240 - 7 = 233, with its colour kept.
    EXPECT_EQ(rig.Vertices(id)[1], (PanelVertex{5 - 320.0f, 240 - 7.0f, 1, 0xFF123456, 0.001f, 0.001f}));

    rig.engine->ReleasePanelBuffers();
    // Resource creation fails only for the duration of this restore; the setting is put back right
    // after it.
    rig.Rec()->failures.create = gfx::Result::OutOfVideoMemory;
    rig.engine->RestorePanelBuffers();
    rig.Rec()->failures.create = gfx::Result::Ok;
    EXPECT_EQ(LogRows().back(), "Error: Nepodarilo se obnovit vertex buffer panelu.");
    rig.engine->BeginPanels();
    rig.engine->DrawPanel(id, 0, 0, true);           // no buffer: nothing drawn, nothing crashes
}

} // namespace
