// The loading screen of the level start-up: the menu background halves and four white texts,
// on the recording device (what is drawn) and on OpenGL (what a player sees).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/shell/WinMain.h"
#include "platform/image/Image.h"
#include "tests/ui/UiFixture.h"

using namespace uitest;

namespace {

// Clear mode 2 makes every loading frame clear the target first; mode 1 draws without a clear,
// which the first test checks by expecting no ClearTarget call.
Settings LoadingSettings(bool clearEveryFrame)
{
    Settings s = MenuSettings(640, 480);
    s.clear = clearEveryFrame ? 2 : 1;
    return s;
}

// Has to run before DrawLoadingScreen: the tests expect the two pictures under the texts, and the
// recording test finds their textures through g.menu.left and g.menu.right.
void ShowBackground(Game& g)
{
    g.MenuPictures("menuback1.jpg", "menuback2.jpg");
    g.MenuLayoutHalves();
}

// One DrawPrimitive call cut down to its stage 0 texture, its vertex stream and its primitive
// count. The defaulted equality lets a whole vector be compared at once, so the order of the draws
// counts as well as their content.
struct Draw {
    const void* texture;
    const void* stream;
    uint32_t    primitives;
    bool operator==(const Draw&) const = default;
};

TEST(LoadingScreen, DrawsTheHalvesThenTheFourTextsInOneScene)
{
    MenuRig rig(LoadingSettings(false));
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    ShowBackground(g);
    g.level = 3;
    gfx::RecordingDevice* d = rig.Recorder();
    d->ClearCalls();
    // The text gets two more dots than the step number: step 2 gives four dots, step 0 would give
    // two.
    g.DrawLoadingScreen(2, "Sounds");
    EXPECT_EQ(std::string(g.loadingText), "Loading Game....");

    const PanelEngine& pe = *g.menu.panels;
    std::vector<Draw> draws;
    // begin starts at the call count, meaning "no scene yet", so only the first BeginScene is kept
    // and a draw before it fails the check on i. end and present keep the last call of their kind.
    size_t begin = d->CallCount(), end = 0, present = 0;
    for (size_t i = 0; i < d->CallCount(); ++i) {
        const gfx::RecordedCall& c = d->Call(i);
        if (c.kind == gfx::CallKind::BeginScene && begin == d->CallCount()) begin = i;
        if (c.kind == gfx::CallKind::EndScene) end = i;
        if (c.kind == gfx::CallKind::Present) present = i;
        if (c.kind == gfx::CallKind::DrawPrimitive) {
            EXPECT_GT(i, begin);
            draws.push_back({c.binding.textures[0], c.binding.stream, c.args[2]});
        }
    }
    const void* font = pe.At(g.menu.font).texture;
    const void* text = pe.TextBuffer();
    const void* panels = pe.PanelBuffer();
    ASSERT_NE(font, nullptr);
    // A picture half is one quad of two triangles. Texts take two triangles for each character,
    // spaces included: "Loading Game...." has 12 + 4 = 16 characters, so 32 primitives.
    EXPECT_EQ(draws, (std::vector<Draw>{{pe.At(g.menu.left).texture, panels, 2},
                                        {pe.At(g.menu.right).texture, panels, 2},
                                        {font, text, 2 * 8},     // "New Game"
                                        {font, text, 2 * 7},     // "Level 3"
                                        {font, text, 2 * 16},    // "Loading Game...."
                                        {font, text, 2 * 6}}));  // "Sounds"
    EXPECT_LT(end, present);
    EXPECT_EQ(d->CountCalls(gfx::CallKind::Present), 1u);
    EXPECT_EQ(d->CountCalls(gfx::CallKind::ClearTarget), 0u);   // only clearing every frame clears
    gfx::Matrix projection{};
    d->GetTransform(gfx::TransformType::Projection, &projection);
    // With 2 / 640 and 2 / 480 the 640 x 480 layout units span the clip range from -1 to 1, so
    // here one unit is one pixel.
    EXPECT_FLOAT_EQ(projection.m[0][0], 2.0f / 640);
    EXPECT_FLOAT_EQ(projection.m[1][1], 2.0f / 480);
}

TEST(LoadingScreen, ARestartAfterDeathDrawsNothing)
{
    MenuRig rig(LoadingSettings(true));
    ASSERT_TRUE(rig.Ok());
    Game& g = *rig.game;
    // Playing now and playing next is how a restart after death looks. The text is still updated,
    // but nothing reaches the device, not even the clear that these settings ask for.
    g.mode = Game::PlayingMode;
    g.nextMode = Game::PlayingMode;
    rig.Recorder()->ClearCalls();
    g.DrawLoadingScreen(1, "Map");
    EXPECT_EQ(std::string(g.loadingText), "Loading Game...");
    EXPECT_EQ(rig.Recorder()->CallCount(), 0u);
}

// What the screen shows, read back from a screenshot.
struct Picture {
    uint32_t  w = 0, h = 0;
    // Owned: filled by image::DecodeArgb and freed in the destructor. A copy would share the
    // pointer and free it twice, so a filled Picture stays where it was declared.
    uint32_t* px = nullptr;
    ~Picture() { image::FreeArgb(px); }
    // Rows follow each other without padding, and the mask drops alpha. The coordinates are not
    // checked against w and h.
    uint32_t At(uint32_t x, uint32_t y) const { return px[y * w + x] & 0x00FFFFFFu; }
    // Each channel may be off by up to 6, so small rounding differences in drawing do not fail the
    // test.
    bool Near(uint32_t x, uint32_t y, int r, int g, int b) const
    {
        uint32_t c = At(x, y);
        return std::abs(int(c >> 16 & 255) - r) <= 6 && std::abs(int(c >> 8 & 255) - g) <= 6 &&
               std::abs(int(c & 255) - b) <= 6;
    }
    // Pixels above the level in all channels.
    int Light(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t level = 200) const
    {
        // The right and bottom bounds are excluded, and a pixel counts only when red, green and
        // blue are each strictly above the level.
        int n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                uint32_t c = At(x, y);
                n += (c >> 16 & 255) > level && (c >> 8 & 255) > level && (c & 255) > level;
            }
        return n;
    }
};

TEST(LoadingScreenGl, TheBackgroundAndTheTextsOverTheWholeScreen)
{
    harness::Harness h(RigOptions(true));
    ASSERT_TRUE(h.Ready()) << "no OpenGL display";
    Settings s = LoadingSettings(true);
    // The Game constructor reads setup.dat, so the file has to be in place before new Game below.
    h.WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0'));
    WriteArchives(h);
    // Cleans up even when an ASSERT leaves the test early. Declared after h, it is destroyed
    // before it, so the game goes while the platform it was built on still exists. The settings
    // are reset because gSettings is global and outlives the test.
    struct Owner {
        ~Owner() { delete gGame; gGame = nullptr; gSettings = SettingsDefaults(); }
    } owner;
    gGame = new Game(h.platform);
    Game& g = *gGame;
    h.window->RegisterClass("Torv", WndProc);
    ASSERT_TRUE(h.window->Create("Torv", ":: torv ::", window::Style::OverlappedWindow, 0, 0, 640, 480));
    h.window->Show();
    ASSERT_TRUE(g.Init(h.window.get()));
    ShowBackground(g);
    g.DrawLoadingScreen(3, "Particle effects");

    std::filesystem::create_directory("Screenshots");
    ASSERT_TRUE(g.SaveScreenshot());
    std::string bmp = h.ReadFile("Screenshots/shot0.bmp");
    Picture p;
    ASSERT_TRUE(image::DecodeArgb(bmp.data(), bmp.size(), &p.w, &p.h, &p.px));
    ASSERT_EQ(p.w, 640u);
    ASSERT_EQ(p.h, 480u);

    // Written before the pixel checks, so the picture is there to look at when one of them fails.
    std::ofstream(TORV_BINARY_DIR "/tests/shell/loading_gl.bmp", std::ios::binary) << bmp;

    // Over the whole screen, as the shop before it and the menus: layout y is screen y.
    for (uint32_t y : {10u, 470u}) {
        // Rows 10 and 470 lie outside the play letterbox, which at 480 lines would cover 60 to
        // 420. A background drawn only inside the letterbox would fail here.
        EXPECT_TRUE(p.Near(200, y, 30, 60, 120)) << std::hex << p.At(200, y);   // menuback1 on the left
        EXPECT_TRUE(p.Near(500, y, 120, 60, 30)) << std::hex << p.At(500, y);   // menuback2 on the right
    }
    EXPECT_GT(p.Light(50, 50, 140, 72), 40);           // "New Game" at layout (50, 50)
    EXPECT_GT(p.Light(50, 80, 130, 102), 30);          // "Level 1" at (50, 80)
    EXPECT_GT(p.Light(50, 240, 230, 262), 60);         // "Loading Game....." at (50, h - 240)
    // Counted at level 120 instead of 200. The left background is about (30, 60, 120), so its red
    // and green keep it from being counted even at the lower level.
    EXPECT_GT(p.Light(50, 280, 130, 292, 120), 20);    // the caption, half size, at (50, h - 200)
    EXPECT_EQ(p.Light(330, 50, 630, 300), 0);          // nothing on the right half
    EXPECT_EQ(p.Light(150, 150, 300, 230), 0);         // nor between the texts
}

} // namespace
