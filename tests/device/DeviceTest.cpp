/*
 * Starts a Game's 3D device on a recording graphics object and compares the log rows, the device
 * requests and the recorded calls with exact expectations. A test sets up the card and the
 * settings first, then builds the Game with Make, runs Init3D and reads the rows logged since the
 * last look with NewRows. The restore tests begin with a device already created, make it lose
 * itself or fail on demand, and register holders that write to one shared list, which shows the
 * order of release and restore. The last tests save screenshots into the working folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/device/DeviceResources.h"
#include "game/shell/Game.h"
#include "tests/device/CapsRows.h"
#include "tests/shell/TestPlatform.h"

namespace {

using gfx::Format;
using gfx::RenderState;
using gfx::TextureStageState;
using Rows = std::vector<std::string>;
// Prefix of many expected rows, held as a std::string so that N + "text" joins the two.
const std::string N = Nb4;

// Fixture that owns one Game at a time. A test that loops over set-ups deletes the old game itself
// before it calls Make again; TearDown deletes the last one, while tp, which the game works on,
// still exists.
class DeviceTest : public ::testing::Test {
protected:
    // A Game built on settings s; the rows of its constructor are skipped by Rows().
    Game* Make(const Settings& s)
    {
        // Written before the Game is built: the constructor is handed only the platform bundle, so
        // the settings have to reach it through this file.
        WriteSetupDat(s);
        game = new Game(tp.Bundle());
        mark = LogRows().size();
        return game;
    }
    bool Init3D() { return game->InitDirect3D(&tp.window); }
    Rows NewRows()
    {
        // LogRows gives the whole log, of which only the rows from mark on are returned. Moving
        // mark to the end means a second call returns only what came between, and a bare NewRows()
        // serves to drop rows a test does not care about.
        Rows all = LogRows();
        Rows out(all.begin() + static_cast<long>(mark), all.end());
        mark = all.size();
        return out;
    }
    gfx::RecordingDevice* Device() { return tp.graphics.LastDevice(); }
    void TearDown() override
    {
        // Deleting null does nothing, so this also holds when no game was made. Clearing gGame
        // keeps the next test from finding a pointer to the deleted game.
        delete game;
        gGame = nullptr;
    }
    TestPlatform tp;
    Game*        game = nullptr;
    size_t       mark = 0;
};

// Appends the lists in the order given; an empty part adds nothing. It lets the expectations share
// blocks of rows such as Report16x1024.
Rows Join(std::initializer_list<Rows> parts)
{
    Rows out;
    for (const Rows& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A card whose report shows both values: every other flag set, numbers all different.
gfx::Caps MixedCaps()
{
    gfx::Caps c = gfx::RecordingDefaultCaps();
    bool* flags = &c.canManageResource;
    // Offsets count from canManageResource: 0, 2, 4 are set and 1, 3, 5 cleared. The walk relies
    // on the members from there to vertexTweening all being bools declared one after the other; a
    // new member of another type between them breaks it.
    for (bool* f = flags; f <= &c.vertexTweening; ++f) *f = ((f - flags) % 2) == 0;
    // Set again after the loop, whatever the loop left there: without it the start-up would log
    // the add-signed warning and the expected rows would not match.
    c.opAddSigned2x = true;
    c.maxTextureWidth = 4096;
    c.maxTextureHeight = 2048;
    c.maxTextureRepeat = 8192;
    c.maxTextureAspectRatio = 1024;
    c.maxTextureBlendStages = 8;
    c.maxSimultaneousTextures = 4;
    c.maxUserClipPlanes = 6;
    c.maxPrimitiveCount = 1048575;
    c.maxVertexIndex = 16777215;
    return c;
}

// The rows after the capability report for 1024 x 768 at 16 bits. The title row appears here a
// second time, and the mode search row stands twice because the 32-bit search runs before the
// 16-bit one.
const Rows Report16x1024 = {
    "Inicializace Direct3D",
    N + "Urceni spravneho grafickeho modu...",
    N + "Urceni spravneho grafickeho modu...",
    N + "Graficky format back bufferu: 1024 x 768 x 16bit (format = 23).",
    N + "Urceni spravneho formatu Z-bufferu...",
    N + "pouzijeme 16bitovy Z-buffer.",
};
const Rows DefaultStatesLow = {"Fillmode byl nastaven.", "Alpha blending zapnut."};

TEST_F(DeviceTest, TheCapabilityReportAtLow)
{
    tp.graphics.config.caps = MixedCaps();
    Make(QuietSettings());
    ASSERT_TRUE(Init3D());
    // The report stands between the two title rows, and the success row comes only after the
    // render states.
    EXPECT_EQ(NewRows(), Join({{"Inicializace Direct3D"},
                               CapsReportRows(tp.graphics.config.adapter, tp.graphics.config.caps, false),
                               Report16x1024, DefaultStatesLow, {"Inicializace Direct3D probehla uspesne."}}));
}

TEST_F(DeviceTest, TheCapabilityReportAtHigh)
{
    tp.graphics.config.caps = MixedCaps();
    // Level 0 must give the row that the driver is not authorised, which is checked at index 2
    // below.
    tp.graphics.config.adapter.whqlLevel = 0;
    Settings s = QuietSettings();
    s.logging = 2;
    Make(s);
    ASSERT_TRUE(Init3D());
    Rows report = CapsReportRows(tp.graphics.config.adapter, tp.graphics.config.caps, true);
    EXPECT_EQ(report[2], N + "Driver nema autorizaci Windows Hardware Quality Lab (WHQL).");
    // The expected report comes from a helper, so its size and some rows are also pinned by hand.
    // The last 9 of the 50 rows are the numbers set in MixedCaps: blend stages is the fifth of
    // them, with four after it, hence size() - 5.
    EXPECT_EQ(report.size(), 3u + 38u + 9u);
    EXPECT_EQ(report.back(), N + "Max. indexu: 16777215");
    EXPECT_EQ(report[report.size() - 5], N + "Max. blend stages:        8");
    EXPECT_EQ(NewRows(), Join({{"Inicializace Direct3D"}, report, Report16x1024,
                               {N + "Zapnuty backface culling (kvuli objektum)"}, DefaultStatesLow,
                               {"Inicializace Direct3D probehla uspesne."}}));
}

TEST_F(DeviceTest, CapabilityFlagsFollowTheCard)
{
    // The two abilities are judged apart: two blend stages are enough for multitexturing and one
    // is not, whatever the card says of add-signed 2x. When both are missing, the add-signed
    // warning comes first.
    const struct { uint32_t stages; bool addSigned2x; bool multitexture; bool flag2x; Rows warnings; } cases[] = {
        {2, true, true, true, {}},
        {2, false, true, false, {"Warning: Karta nema addsigned2x! Nizsi kvalita zobrazovani."}},
        {1, true, false, false, {"Warning: Karta nema multitexturing! Nizsi kvalita a rychlost zobrazovani."}},
        {1, false, false, false,
         {"Warning: Karta nema addsigned2x! Nizsi kvalita zobrazovani.",
          "Warning: Karta nema multitexturing! Nizsi kvalita a rychlost zobrazovani."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stages << " stages, add-signed 2x " << c.addSigned2x);
        delete game;
        tp.graphics.config.caps = gfx::RecordingDefaultCaps();
        tp.graphics.config.caps.maxTextureBlendStages = c.stages;
        tp.graphics.config.caps.opAddSigned2x = c.addSigned2x;
        Make(QuietSettings());
        ASSERT_TRUE(Init3D());
        EXPECT_EQ(gCard.multitexture, c.multitexture);
        EXPECT_EQ(gCard.addsigned2x, c.flag2x);
        Rows warnings;
        // rfind with position 0 can match only at the start of the row, so this is a prefix test
        // and a row that merely contains the word is not counted.
        for (const auto& r : NewRows())
            if (r.rfind("Warning: ", 0) == 0) warnings.push_back(r);
        EXPECT_EQ(warnings, c.warnings);
    }
}

TEST_F(DeviceTest, NoDirect3D)
{
    // The title row is logged before the graphics object is asked for, so it is there even when
    // the start fails at once.
    tp.noGraphics = true;
    Make(QuietSettings());
    EXPECT_FALSE(Init3D());
    EXPECT_EQ(NewRows(), (Rows{"Inicializace Direct3D", "Error: \tNepovedlo se inicializovat Direct3D."}));
}

TEST_F(DeviceTest, RefusedHardwareVertexProcessingClearsTheSetting)
{
    // Refuses hardware only together with hardware vertex processing. Request 0 is then turned
    // down and request 1, hardware with software vertex processing, is accepted.
    tp.graphics.config.AddRefusal(gfx::DeviceType::Hardware, gfx::CreateFlags::HardwareVertexProcessing);
    Make(QuietSettings());
    // Checked first, since the 0 expected after the start would prove nothing if the setting had
    // been off from the beginning.
    ASSERT_EQ(gSettings.hwvertex, 1);
    ASSERT_TRUE(Init3D());
    EXPECT_EQ(gSettings.hwvertex, 0);
    ASSERT_EQ(tp.graphics.RequestCount(), 2u);
    EXPECT_EQ(tp.graphics.Request(1).type, gfx::DeviceType::Hardware);
    EXPECT_EQ(tp.graphics.Request(1).behaviorFlags, gfx::CreateFlags::SoftwareVertexProcessing);
    EXPECT_EQ(NewRows().back(), "Inicializace Direct3D probehla uspesne.");
}

TEST_F(DeviceTest, WithoutHardwareTheReferenceDeviceIsTaken)
{
    // Flags of 0 refuse the hardware device whatever it is asked with, so requests 0 and 1 both
    // fail and request 2 falls back to the reference device.
    tp.graphics.config.AddRefusal(gfx::DeviceType::Hardware, 0);
    Make(QuietSettings());
    ASSERT_TRUE(Init3D());
    ASSERT_EQ(tp.graphics.RequestCount(), 3u);
    EXPECT_EQ(tp.graphics.Request(2).type, gfx::DeviceType::Reference);
    EXPECT_EQ(tp.graphics.Request(2).behaviorFlags, gfx::CreateFlags::SoftwareVertexProcessing);
    Rows rows = NewRows();
    // The last four rows are the warning, the two state rows and the success row; the report and
    // the format rows before them are tested elsewhere.
    Rows tail(rows.end() - 4, rows.end());
    EXPECT_EQ(tail, Join({{"Warning: Tato graficka karta vubec nema hardwarovou akceleraci!! Pouzijeme softwarovou emulaci."},
                          DefaultStatesLow, {"Inicializace Direct3D probehla uspesne."}}));
}

TEST_F(DeviceTest, NoDeviceAtAll)
{
    tp.graphics.config.AddRefusal(gfx::DeviceType::Hardware, 0);
    tp.graphics.config.AddRefusal(gfx::DeviceType::Reference, 0);
    Make(QuietSettings());
    EXPECT_FALSE(Init3D());
    // A failed start must leave the pointer null. The warning about software emulation is still
    // logged, as it comes before the reference device is tried and refused too.
    EXPECT_EQ(game->device, nullptr);
    Rows rows = NewRows();
    Rows tail(rows.end() - 2, rows.end());
    EXPECT_EQ(tail, (Rows{"Warning: Tato graficka karta vubec nema hardwarovou akceleraci!! Pouzijeme softwarovou emulaci.",
                          "Error: \tNepodarilo se inicializovat vasi 3D kartu."}));
}

// Rows of the format and depth searches for one set-up.
struct FormatCase {
    const char* name;
    int         width, height, colors, windowed;
    bool        only16Modes;                         // the card has no 32-bit modes
    // The depth formats the card offers, in the order it lists them, which need not be the order
    // the game prefers them in.
    std::vector<Format> depths;
    Format      backBuffer;
    Format      depth;                               // Unknown: no depth buffer
    Rows        rows;                                // between "Inicializace Direct3D" and the states
};

TEST_F(DeviceTest, FormatAndDepthSearches)
{
    // At 32 bits full screen the depth search takes D32, then D24X8, although the card lists D16
    // first; at 16 bits and in a window it takes D16. The wish follows the colour setting and not
    // the format found: without 32-bit modes the back buffer drops to R5G6B5 while the depth
    // buffer stays D32.
    const FormatCase cases[] = {
        {"16 bits full screen: the 32-bit search runs but is not used", 1024, 768, 16, 0, false,
         {Format::D16, Format::D24X8, Format::D32}, Format::R5G6B5, Format::D16,
         {N + "Urceni spravneho grafickeho modu...", N + "Urceni spravneho grafickeho modu...",
          N + "Graficky format back bufferu: 1024 x 768 x 16bit (format = 23).",
          N + "Urceni spravneho formatu Z-bufferu...", N + "pouzijeme 16bitovy Z-buffer."}},
        {"32 bits full screen", 800, 600, 32, 0, false, {Format::D16, Format::D24X8, Format::D32},
         Format::X8R8G8B8, Format::D32,
         {N + "Urceni spravneho grafickeho modu...",
          N + "Graficky format back bufferu: 800 x 600 x 32bit. (format = 22).",
          N + "Urceni spravneho formatu Z-bufferu...", N + "pouzijeme 32bitovy Z-buffer."}},
        {"32 bits, no D32", 640, 480, 32, 0, false, {Format::D16, Format::D24X8}, Format::X8R8G8B8, Format::D24X8,
         {N + "Urceni spravneho grafickeho modu...",
          N + "Graficky format back bufferu: 640 x 480 x 32bit. (format = 22).",
          N + "Urceni spravneho formatu Z-bufferu...", N + "pouzijeme 24bitovy Z-buffer."}},
        {"32 bits without a 32-bit mode: 16-bit format, depth still from D32", 1024, 768, 32, 0, true,
         {Format::D16, Format::D32}, Format::R5G6B5, Format::D32,
         {N + "Urceni spravneho grafickeho modu...", N + "Urceni spravneho grafickeho modu...",
          N + "Graficky format back bufferu: 1024 x 768 x 16bit (format = 23).",
          N + "Urceni spravneho formatu Z-bufferu...", N + "pouzijeme 32bitovy Z-buffer."}},
        {"a window takes the desktop's format and D16", 800, 600, 32, 1, false,
         {Format::D16, Format::D24X8, Format::D32}, Format::X8R8G8B8, Format::D16,
         {N + "Urceni spravneho formatu Z-bufferu...", N + "pouzijeme 16bitovy Z-buffer."}},
        {"no depth format", 1024, 768, 16, 0, false, {}, Format::R5G6B5, Format::Unknown,
         {N + "Urceni spravneho grafickeho modu...", N + "Urceni spravneho grafickeho modu...",
          N + "Graficky format back bufferu: 1024 x 768 x 16bit (format = 23).",
          N + "Urceni spravneho formatu Z-bufferu...", "Error: \tNepovedlo se najit spravny Z-buffer."}},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        delete game;
        gfx::RecordingConfig cfg;
        // The default card lists its 16-bit modes first, so cutting the count to four leaves only
        // those.
        if (c.only16Modes) cfg.modeCount = 4;
        // The count starts at 0 and grows with each format, so an empty list means a card without
        // any depth format.
        cfg.depthFormatCount = 0;
        for (Format f : c.depths) cfg.depthFormats[cfg.depthFormatCount++] = f;
        tp.graphics.config = cfg;
        Settings s = QuietSettings();
        s.width = c.width;
        s.height = c.height;
        s.colors = static_cast<uint8_t>(c.colors);
        s.windowed = static_cast<uint8_t>(c.windowed);
        Make(s);
        // Holds for the case without a depth format too: the error row is logged, but the device
        // is still created, with the automatic depth buffer off.
        ASSERT_TRUE(Init3D());
        Rows rows = NewRows();
        // Finds the last title row, the one after the report. base() of a reverse iterator points
        // one past the element it found, so 1 is taken off: a title at index 50 gives base() at
        // 51. The success row does not match, because whole rows are compared.
        auto second = std::find(rows.rbegin(), rows.rend(), "Inicializace Direct3D").base() - 1;
        // Ends the range before the first state row; at this logging level no culling row comes
        // ahead of it.
        auto states = std::find(second, rows.end(), "Fillmode byl nastaven.");
        EXPECT_EQ(Rows(second, states), Join({{"Inicializace Direct3D"}, c.rows}));
        const gfx::PresentParams& pp = Device()->Params();
        EXPECT_EQ(pp.backBufferFormat, c.backBuffer);
        EXPECT_EQ(pp.enableAutoDepthStencil, c.depth != Format::Unknown);
        EXPECT_EQ(pp.autoDepthStencilFormat, c.depth);
        EXPECT_EQ(pp.backBufferWidth, static_cast<uint32_t>(c.width));
        EXPECT_EQ(pp.windowed, c.windowed != 0);
        EXPECT_EQ(pp.backBufferCount, 1u);
        EXPECT_EQ(pp.swapEffect, gfx::SwapEffect::Discard);
    }
}

TEST_F(DeviceTest, ModeSearchTakesTheFirstAcceptedFormatOfTheSetSize)
{
    using M = gfx::DisplayMode;
    // The card's order decides, not a ranking: X4R4G4B4 wins over R5G6B5 because it is listed
    // first. The refresh rate plays no part, another size is passed over, and A8R8G8B8 is not
    // accepted at 32 bits while R8G8B8 is. Unknown means nothing fitted, also for an empty list.
    const struct { std::vector<M> modes; int bits; Format found; } cases[] = {
        {{{800, 600, 85, Format::X4R4G4B4}, {800, 600, 60, Format::R5G6B5}}, 16, Format::X4R4G4B4},
        {{{800, 600, 60, Format::X1R5G5B5}}, 16, Format::X1R5G5B5},
        {{{800, 600, 60, Format::A8R8G8B8}, {800, 600, 60, Format::R8G8B8}}, 32, Format::R8G8B8},
        {{{640, 480, 60, Format::X8R8G8B8}, {800, 600, 75, Format::X8R8G8B8}}, 32, Format::X8R8G8B8},
        {{{800, 600, 60, Format::X8R8G8B8}}, 16, Format::Unknown},
        {{{800, 600, 60, Format::R5G6B5}}, 32, Format::Unknown},
        {{}, 16, Format::Unknown},
    };
    Settings s = QuietSettings();
    s.width = 800;
    s.height = 600;
    Make(s);
    // FindModeFormat is called without InitDirect3D here, so the test has to supply the graphics
    // object itself.
    game->d3d = &tp.graphics;
    for (const auto& c : cases) {
        tp.graphics.config.modeCount = 0;
        for (const M& m : c.modes) tp.graphics.config.modes[tp.graphics.config.modeCount++] = m;
        EXPECT_EQ(game->FindModeFormat(c.bits), c.found);
        // One row for a search, whether it finds a format or not.
        EXPECT_EQ(NewRows(), (Rows{N + "Urceni spravneho grafickeho modu..."}));
    }
    // Taken back before TearDown deletes the game: the object belongs to tp.
    game->d3d = nullptr;
}

TEST_F(DeviceTest, NoModeOfTheSetSize)
{
    Settings s = QuietSettings();
    s.width = 1280;
    s.height = 1024;
    Make(s);
    EXPECT_FALSE(Init3D());
    EXPECT_EQ(NewRows().back(), "Error: \tNepovedlo se vybrat spravny format back bufferu.");
    // The start gives up at the format search, before any device is asked for.
    EXPECT_EQ(tp.graphics.RequestCount(), 0u);
}

TEST_F(DeviceTest, PresentationFollowsTheSettings)
{
    // The fsaa setting runs backwards: 0 asks for 4 samples, 1 for 2 and 2 for none. Full screen,
    // vsync chooses between One and Immediate; a window gets Default even with vsync on. Safe mode
    // alone makes the back buffer lockable.
    const struct { uint8_t fsaa, windowed, vsync, safemode; gfx::MultisampleType ms; uint32_t interval; bool aa; } cases[] = {
        {0, 0, 0, 0, gfx::MultisampleType::Samples4, gfx::PresentInterval::Immediate, true},
        {1, 0, 1, 0, gfx::MultisampleType::Samples2, gfx::PresentInterval::One, true},
        {2, 0, 0, 1, gfx::MultisampleType::None, gfx::PresentInterval::Immediate, false},
        {2, 1, 1, 0, gfx::MultisampleType::None, gfx::PresentInterval::Default, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fsaa " << int(c.fsaa) << " windowed " << int(c.windowed));
        delete game;
        Settings s = QuietSettings();
        s.fsaa = c.fsaa;
        s.windowed = c.windowed;
        s.vsync = c.vsync;
        s.safemode = c.safemode;
        Make(s);
        ASSERT_TRUE(Init3D());
        const gfx::PresentParams& pp = Device()->Params();
        EXPECT_EQ(pp.multiSampleType, c.ms);
        EXPECT_EQ(pp.presentationInterval, c.interval);
        EXPECT_EQ(pp.flags, c.safemode ? gfx::PresentFlag::LockableBackBuffer : 0u);
        EXPECT_EQ(pp.refreshRate, 0u);
        EXPECT_EQ(pp.deviceWindow, &tp.window);
        Rows rows = NewRows();
        bool aaRow = false;
        for (const auto& r : rows) aaRow |= r == N + "Antialiasing zapnuty";
        EXPECT_EQ(aaRow, c.aa);
        // Counts the writes of the antialias state: exactly one with samples and none without, so
        // the state is not even switched off explicitly.
        size_t aaSets = 0;
        for (size_t i = 0; i < Device()->CallCount(); ++i) {
            const gfx::RecordedCall& call = Device()->Call(i);
            aaSets += call.kind == gfx::CallKind::SetRenderState &&
                      call.args[0] == static_cast<uint32_t>(RenderState::MultisampleAntialias);
        }
        EXPECT_EQ(aaSets, c.aa ? 1u : 0u);
    }
}

TEST_F(DeviceTest, DefaultRenderStates)
{
    Make(QuietSettings());
    ASSERT_TRUE(Init3D());
    gfx::RecordingDevice* d = Device();
    // Both helpers read the state back from the device, so the tests see the final value and not
    // just that some call was made.
    auto rs = [&](RenderState s) { uint32_t v = 0; d->GetRenderState(s, &v); return v; };
    auto ts = [&](uint32_t stage, TextureStageState s) { uint32_t v = 0; d->GetTextureStageState(stage, s, &v); return v; };
    EXPECT_EQ(rs(RenderState::CullMode), static_cast<uint32_t>(gfx::Cull::Ccw));
    EXPECT_EQ(rs(RenderState::FillMode), static_cast<uint32_t>(gfx::FillMode::Solid));
    EXPECT_EQ(rs(RenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(rs(RenderState::SrcBlend), static_cast<uint32_t>(gfx::Blend::SrcAlpha));
    EXPECT_EQ(rs(RenderState::DestBlend), static_cast<uint32_t>(gfx::Blend::InvSrcAlpha));
    EXPECT_EQ(rs(RenderState::Lighting), 0u);
    const uint32_t linear = static_cast<uint32_t>(gfx::TextureFilter::Linear);
    for (uint32_t stage = 0; stage < 2; ++stage) {
        EXPECT_EQ(ts(stage, TextureStageState::MagFilter), linear);
        EXPECT_EQ(ts(stage, TextureStageState::MinFilter), linear);
        // Each stage takes the texture coordinates of its own number: stage 0 set 0, stage 1 set
        // 1.
        EXPECT_EQ(ts(stage, TextureStageState::TexCoordIndex), stage);
    }
    EXPECT_EQ(ts(0, TextureStageState::MipFilter), linear);
    // Clear, present, clear: both buffers start black; then the letterbox.
    std::vector<gfx::CallKind> tail;
    // Keeps just these three kinds of call, in order; the state calls between them may change
    // without breaking the test.
    for (size_t i = 0; i < d->CallCount(); ++i)
        if (d->Call(i).kind == gfx::CallKind::ClearTarget || d->Call(i).kind == gfx::CallKind::Present ||
            d->Call(i).kind == gfx::CallKind::SetViewport)
            tail.push_back(d->Call(i).kind);
    EXPECT_EQ(tail, (std::vector<gfx::CallKind>{gfx::CallKind::ClearTarget, gfx::CallKind::Present,
                                                gfx::CallKind::ClearTarget, gfx::CallKind::SetViewport}));
    for (size_t i = 0; i < d->CallCount(); ++i)
        if (d->Call(i).kind == gfx::CallKind::ClearTarget) {
            // Both clears must cover colour and depth together: opaque black, and depth 1.0, the
            // far end of the viewport's range.
            EXPECT_EQ(d->Call(i).args[0], gfx::Clear::Target | gfx::Clear::ZBuffer);
            EXPECT_EQ(d->Call(i).args[1], 0xFF000000u);
            EXPECT_EQ(d->Call(i).value, 1.0f);
        }
}

// Only the mip filter of stage 0 is looked at. Which value it has instead is left open; it just
// must not be linear.
TEST_F(DeviceTest, MipFilteringOnlyWithMip)
{
    Settings s = QuietSettings();
    s.mip = 0;
    Make(s);
    ASSERT_TRUE(Init3D());
    uint32_t v = 99;
    Device()->GetTextureStageState(0, TextureStageState::MipFilter, &v);
    EXPECT_NE(v, static_cast<uint32_t>(gfx::TextureFilter::Linear));
}

TEST_F(DeviceTest, AFailingRenderStateWarnsButCreationSucceeds)
{
    Make(QuietSettings());
    // The device exists only inside InitDirect3D; fail its states afterwards and run them again.
    ASSERT_TRUE(Init3D());
    // Drops the rows of the successful start, so the rows read below come from the repeated state
    // calls.
    NewRows();
    const struct { RenderState state; std::string warning; } cases[] = {
        {RenderState::CullMode, "Warning: Nepodarilo se vypnout backface culling."},
        {RenderState::FillMode, "Warning: Nepodarilo se nastavit fillmode."},
        {RenderState::AlphaBlendEnable, "Warning: Nepodarilo se zapnout alphablending."},
    };
    for (const auto& c : cases) {
        // One state fails at a time; assigning the next one also ends the failure of the one
        // before.
        Device()->failures.failingState = c.state;
        // True is the point of the test: a refused state costs a warning, and the remaining states
        // are still tried.
        EXPECT_TRUE(game->SetDefaultRenderStates());
        Rows rows = NewRows();
        EXPECT_NE(std::find(rows.begin(), rows.end(), c.warning), rows.end()) << c.warning;
    }
}

TEST_F(DeviceTest, TheLetterboxViewport)
{
    // The picture is 16:9 across the full width and the bars share the rest. For 800 x 600: 800 *
    // 9 / 16 = 450 lines, and (600 - 450) / 2 = 75 above. For 1024 x 768: 576 and 96.
    const struct { int w, h; uint32_t vh, vy; } cases[] = {
        {800, 600, 450, 75}, {1024, 768, 576, 96}, {640, 480, 360, 60}, {320, 240, 180, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        delete game;
        Settings s = QuietSettings();
        s.width = c.w;
        s.height = c.h;
        Make(s);
        ASSERT_TRUE(Init3D());
        gfx::Viewport vp{};
        Device()->GetViewport(&vp);
        EXPECT_EQ(vp.x, 0u);
        EXPECT_EQ(vp.y, c.vy);
        EXPECT_EQ(vp.width, static_cast<uint32_t>(c.w));
        EXPECT_EQ(vp.height, c.vh);
        EXPECT_EQ(vp.minZ, 0.0f);
        EXPECT_EQ(vp.maxZ, 1.0f);
    }
}

// ---- restore -----------------------------------------------------------------------------------

struct Holder : DeviceResources {
    Holder(const char* n, std::vector<std::string>* log) : name(n), log(log) {}
    // The hooks do nothing but note their name, so a list of names shows both who was called and
    // in which order.
    void ReleaseBuffers() override { log->push_back(std::string("release ") + name); }
    void RestoreBuffers() override { log->push_back(std::string("restore ") + name); }
    const char*               name;
    // Not owned, and shared by all holders of a test; it has to outlive them.
    std::vector<std::string>* log;
};

class RestoreTest : public DeviceTest {
protected:
    void SetUp() override
    {
        Make(QuietSettings());
        ASSERT_TRUE(Init3D());
        // Drops the start-up rows, so a restore test sees only what it causes itself.
        NewRows();
    }
    void HoldAll()
    {
        // The game gets plain pointers to members of the fixture. They stay valid as long as it
        // needs them, because TearDown deletes the game before the fixture's members are
        // destroyed.
        game->resourceHolders[static_cast<int>(ResourceSlot::LevelMap)] = &level;
        game->resourceHolders[static_cast<int>(ResourceSlot::Panels)] = &panels;
        game->resourceHolders[static_cast<int>(ResourceSlot::Objects)] = &objects;
        game->resourceHolders[static_cast<int>(ResourceSlot::Effects)] = &effects;
    }
    // Stands before the holders, which are given its address when they are constructed.
    std::vector<std::string> order;
    Holder level{"level", &order}, panels{"panels", &order}, objects{"objects", &order}, effects{"effects", &order};
};

TEST_F(RestoreTest, ALostAndResetDeviceReleasesAndRestoresEveryHolderInOrder)
{
    HoldAll();
    Device()->LoseDevice();
    // The first check after the loss notices it: it switches active off and logs the row.
    EXPECT_FALSE(game->CheckDevice());
    EXPECT_FALSE(game->active);
    EXPECT_FALSE(game->CheckDevice());               // the row comes once
    Device()->RegainDevice();
    EXPECT_FALSE(game->CheckDevice());               // the restoring frame draws nothing
    EXPECT_TRUE(game->active);
    EXPECT_TRUE(game->CheckDevice());
    // Release goes through the slots in order and restore goes back in reverse, so what was
    // released last returns first.
    EXPECT_EQ(order, (std::vector<std::string>{"release level", "release panels", "release objects", "release effects",
                                               "restore effects", "restore objects", "restore panels", "restore level"}));
    EXPECT_EQ(NewRows(), Join({{"Ztratili jsme focus", "Dostali jsme focus, obnovujeme Direct3D"}, DefaultStatesLow}));
    EXPECT_EQ(Device()->Counters().resets, 1u);
    // After a reset no texture may stay bound, and the letterbox has to be set again: 96 is the
    // top bar of 1024 x 768.
    EXPECT_EQ(Device()->BoundTexture(0), nullptr);
    gfx::Viewport vp{};
    Device()->GetViewport(&vp);
    EXPECT_EQ(vp.y, 96u);
}

TEST_F(RestoreTest, OnlyExistingHoldersTakePart)
{
    // The slots for the level map and the objects stay empty and must be skipped on both ways,
    // with the order of the others unchanged.
    game->resourceHolders[static_cast<int>(ResourceSlot::Panels)] = &panels;
    game->resourceHolders[static_cast<int>(ResourceSlot::Effects)] = &effects;
    ASSERT_TRUE(game->RestoreDevice());
    EXPECT_EQ(order, (std::vector<std::string>{"release panels", "release effects", "restore effects", "restore panels"}));
}

TEST_F(RestoreTest, AResetThatFindsTheDeviceLostIsTriedOnceMore)
{
    HoldAll();
    Device()->failures.reset = gfx::Result::DeviceLost;
    // Lets one reset fail, after which the second try goes through.
    Device()->failures.resetCount = 1;
    // The clock's total may already hold sleeps from the start, so only the difference counts: one
    // wait of 1000 ms between the tries.
    uint64_t slept = tp.clock.SleptMs();
    EXPECT_TRUE(game->RestoreDevice());
    EXPECT_EQ(tp.clock.SleptMs() - slept, 1000u);
    EXPECT_EQ(NewRows(), Join({{"Warning: Nepodarilo se obnovit - ztraceny device. Zkousim znovu."}, DefaultStatesLow}));
    // Four releases and four restores: the second try does not release the holders again.
    EXPECT_EQ(order.size(), 8u);

    // Still lost after the second try: restored anyway, reported as success.
    order.clear();
    Device()->failures.resetCount = 2;
    EXPECT_TRUE(game->RestoreDevice());
    EXPECT_EQ(order.size(), 8u);
}

// A reset that fails for another caller (the console, the options) leaves the device resettable;
// the next frame's check tries again and brings every holder back.
TEST_F(RestoreTest, AResetFailedOutsideTheFrameIsRetriedByTheNextFrame)
{
    HoldAll();
    Device()->failures.reset = gfx::Result::OutOfVideoMemory;
    Device()->failures.resetCount = 1;
    EXPECT_FALSE(game->RestoreDevice());
    // The failed reset leaves the device in the state that CheckDevice answers with a restore,
    // although no loss was ever seen. That is also why the log below has no row for a lost focus.
    EXPECT_EQ(Device()->TestCooperativeLevel(), gfx::Result::DeviceNotReset);
    EXPECT_FALSE(game->CheckDevice());
    EXPECT_FALSE(game->quit);
    EXPECT_TRUE(game->active);
    EXPECT_TRUE(game->CheckDevice());
    // The failed call released all four holders and restored none, and the retry releases them
    // once more. A holder must therefore stand two ReleaseBuffers calls in a row with no restore
    // between them.
    EXPECT_EQ(order, (std::vector<std::string>{"release level", "release panels", "release objects", "release effects",
                                               "release level", "release panels", "release objects", "release effects",
                                               "restore effects", "restore objects", "restore panels", "restore level"}));
    EXPECT_EQ(NewRows(), Join({{"Error: Nepovedlo se obnovit aplikaci.",
                                std::string("Error: ") + gfx::ResultName(gfx::Result::OutOfVideoMemory),
                                "Dostali jsme focus, obnovujeme Direct3D"},
                               DefaultStatesLow}));
}

TEST_F(RestoreTest, AFailedResetIsReportedAndEndsTheProgramFromTheFrame)
{
    HoldAll();
    Device()->failures.reset = gfx::Result::InvalidCall;
    // The largest count, so that every reset in this test fails, the direct one as well as the one
    // from the frame.
    Device()->failures.resetCount = 0xFFFFFFFF;
    EXPECT_FALSE(game->RestoreDevice());
    EXPECT_EQ(NewRows(), (Rows{"Error: Nepovedlo se obnovit aplikaci.",
                               std::string("Error: ") + gfx::ResultName(gfx::Result::InvalidCall)}));
    // Nothing is restored after a failed reset; the holders stay released.
    EXPECT_EQ(order, (std::vector<std::string>{"release level", "release panels", "release objects", "release effects"}));
    Device()->LoseDevice();
    EXPECT_FALSE(game->CheckDevice());
    Device()->RegainDevice();
    // Neither the failed direct call nor the loss ends the program. Only the restore that
    // CheckDevice itself tries and fails sets quit.
    EXPECT_FALSE(game->quit);
    // A mark of 5 with the clock moved on by 300 ms: had the failed check restarted the frame
    // clock, the value could not still be 5.
    game->frameClock.frameStart = 5;
    tp.clock.Advance(300);
    EXPECT_FALSE(game->CheckDevice());
    EXPECT_TRUE(game->quit);
    EXPECT_FALSE(game->active);                      // a failed restore leaves the device inactive
    EXPECT_EQ(game->frameClock.frameStart, 5u);      // and the frame clock where it was
    EXPECT_EQ(NewRows().back(), "Error: Chyba pri reinicializaci!!");
}

TEST_F(RestoreTest, AnyOtherAnswerOfTheCheckSkipsTheFrameAndRestartsTheClock)
{
    HoldAll();
    // An answer that is neither lost nor waiting for a reset, so CheckDevice must not start a
    // restore.
    Device()->failures.cooperative = gfx::Result::Fail;
    game->frameClock.frameStart = 5;
    tp.clock.Advance(300);
    EXPECT_FALSE(game->CheckDevice());
    // The same mark of 5 as above, but here it must be gone: the skipped frame sets the start to
    // the present time.
    EXPECT_EQ(game->frameClock.frameStart, GetTimeMs());
    EXPECT_TRUE(game->active);                       // not lost: nothing restored, no row
    EXPECT_FALSE(game->quit);
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(NewRows().empty());
    Device()->failures.cooperative = gfx::Result::Ok;
    EXPECT_TRUE(game->CheckDevice());
}

TEST_F(RestoreTest, BuildPresentParamsFollowsTheNewSettings)
{
    // Changed in gSettings directly, as the running game would have it. BuildPresentParams only
    // works out the new parameters; the device takes them over in RestoreDevice.
    gSettings.width = 800;
    gSettings.height = 600;
    gSettings.colors = 32;
    gSettings.fsaa = 1;
    EXPECT_TRUE(game->BuildPresentParams());
    EXPECT_EQ(NewRows(), (Rows{"Reinicializace fullscreenu...", N + "Urceni spravneho grafickeho modu...",
                               N + "Graficky format back bufferu: 800 x 600 x 32bit. (format = 22).",
                               N + "Urceni spravneho formatu Z-bufferu...", N + "pouzijeme 32bitovy Z-buffer."}));
    ASSERT_TRUE(game->RestoreDevice());
    const gfx::PresentParams& pp = Device()->Params();
    EXPECT_EQ(pp.backBufferWidth, 800u);
    EXPECT_EQ(pp.backBufferFormat, Format::X8R8G8B8);
    EXPECT_EQ(pp.multiSampleType, gfx::MultisampleType::Samples2);
    gfx::Viewport vp{};
    Device()->GetViewport(&vp);
    EXPECT_EQ(vp.height, 450u);
    EXPECT_EQ(vp.y, 75u);
}

TEST_F(RestoreTest, AWindowUsesTheDesktopFormatReadAtStart)
{
    tp.graphics.config.desktop.format = Format::R5G6B5;   // the desktop changed since
    gSettings.windowed = 1;
    EXPECT_TRUE(game->BuildPresentParams());
    EXPECT_EQ(NewRows(), (Rows{"Reinicializace okna...", N + "Urceni spravneho formatu Z-bufferu...",
                               N + "pouzijeme 16bitovy Z-buffer."}));
    // The format remembered from the start is used, not the R5G6B5 the desktop reports by now.
    EXPECT_EQ(game->presentParams.backBufferFormat, Format::X8R8G8B8);
    EXPECT_TRUE(game->presentParams.windowed);
    EXPECT_EQ(game->presentParams.presentationInterval, gfx::PresentInterval::Default);
}

TEST_F(RestoreTest, NoFormatForTheNewSizeKeepsTheOldParameters)
{
    // A copy to compare with: a search that finds nothing must return before it writes the new
    // size or format.
    gfx::PresentParams before = game->presentParams;
    gSettings.width = 1600;
    gSettings.height = 1200;
    EXPECT_FALSE(game->BuildPresentParams());
    EXPECT_EQ(NewRows().back(), "Error: \tNepovedlo se vybrat spravny format back bufferu.");
    EXPECT_EQ(game->presentParams.backBufferWidth, before.backBufferWidth);
    EXPECT_EQ(game->presentParams.backBufferFormat, before.backBufferFormat);
}

TEST_F(DeviceTest, TheSmallScreenKeepsItsBackBufferInsideALayoutScope)
{
    Settings s = QuietSettings();
    s.width = 320;
    s.height = 240;
    Make(s);
    ASSERT_TRUE(Init3D());
    NewRows();
    // While this object lives, gSettings.width reads 640 although the screen is 320 x 240. The
    // parameters must still be built from the real size, or the reset would change the resolution.
    LayoutScreen640 layout;                          // as the frame or the menu would hold it
    ASSERT_EQ(gSettings.width, 640);
    EXPECT_TRUE(game->BuildPresentParams());
    // Index 3, after the title row and the rows of the 32-bit and 16-bit searches.
    EXPECT_EQ(NewRows()[3], N + "Graficky format back bufferu: 320 x 240 x 16bit (format = 23).");
    ASSERT_TRUE(game->RestoreDevice());
    EXPECT_EQ(Device()->Params().backBufferWidth, 320u);
    EXPECT_EQ(Device()->Params().backBufferHeight, 240u);
    gfx::Viewport vp{};
    Device()->GetViewport(&vp);
    EXPECT_EQ(vp.width, 320u);
    EXPECT_EQ(vp.height, 180u);
    EXPECT_EQ(vp.y, 30u);
}

TEST_F(RestoreTest, AResetWithUnchangedSettingsIsAFullCycle)
{
    HoldAll();
    EXPECT_TRUE(game->BuildPresentParams());
    EXPECT_TRUE(game->RestoreDevice());
    // No short cut for equal settings: four releases, four restores and one real reset.
    EXPECT_EQ(order.size(), 8u);
    EXPECT_EQ(Device()->Counters().resets, 1u);
}

// ---- screenshots ---------------------------------------------------------------------------------

TEST_F(RestoreTest, ScreenshotsTakeTheFirstFreeNumber)
{
    // The folder has to be there first; SaveScreenshot does not create it.
    std::filesystem::create_directory("Screenshots");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(game->SaveScreenshot());
    for (const char* f : {"Screenshots/shot0.bmp", "Screenshots/shot1.bmp", "Screenshots/shot2.bmp"})
        EXPECT_TRUE(FileThere(f)) << f;
    EXPECT_FALSE(FileThere("Screenshots/shot3.bmp"));
    // Opens a gap between 0 and 2. The next picture must fill number 1 and not go on with 3, and
    // shot0 and shot2 keep their names.
    std::filesystem::remove("Screenshots/shot1.bmp");
    ASSERT_TRUE(game->SaveScreenshot());
    EXPECT_TRUE(FileThere("Screenshots/shot1.bmp"));
    EXPECT_FALSE(FileThere("Screenshots/shot3.bmp"));
    std::string bmp = ReadWholeFile("Screenshots/shot0.bmp");
    // A bitmap file starts with a header of 14 bytes and an info header of 40, so anything under
    // 54 bytes has no room for a picture.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_TRUE(NewRows().empty());
}

TEST_F(RestoreTest, ScreenshotsFindTheFolderInAnyCase)
{
    // Created in lower case; the picture has to land in this folder.
    std::filesystem::create_directory("screenshots");
    ASSERT_TRUE(game->SaveScreenshot());
    EXPECT_TRUE(FileThere("screenshots/shot0.bmp"));
}

TEST_F(RestoreTest, NoFolderNoFile)
{
    // A missing folder is a plain refusal: the result is false and neither the folder nor a file
    // appears.
    EXPECT_FALSE(game->SaveScreenshot());
    EXPECT_FALSE(FileThere("Screenshots"));
    EXPECT_FALSE(FileThere("Screenshots/shot0.bmp"));
}

TEST_F(RestoreTest, AFailedFrontBufferCopyWritesNoFile)
{
    std::filesystem::create_directory("Screenshots");
    Device()->failures.frontBuffer = gfx::Result::InvalidCall;
    // Counted before the call, because the device already holds resources; the failed path has to
    // come back to the same number.
    uint32_t live = Device()->LiveResources();
    EXPECT_FALSE(game->SaveScreenshot());
    EXPECT_EQ(Device()->LiveResources(), live);       // the surface was released
    EXPECT_FALSE(FileThere("Screenshots/shot0.bmp"));
    EXPECT_EQ(NewRows(), (Rows{"Error: Nepodarilo se sejmout obrazovku"}));
}

} // namespace
