// Every menu and presentation screen drawn by OpenGL under Xvfb, read back from the front
// buffer, checked where pictures and texts must be, and kept as BMP files in the test's build
// folder (screens/).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/world/LevelMap.h"
#include "platform/image/Image.h"
#include "tests/ui/UiFixture.h"
#include "tools/demo/Demo.h"

using namespace uitest;

namespace {

struct Rgb {
    int r, g, b;
};

struct Shot {
    std::vector<uint32_t> px;
    uint32_t              w = 0, h = 0;
    Rgb At(int x, int y) const
    {
        uint32_t p = px[static_cast<size_t>(y) * w + x];
        return {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
    }
    // The brightest channel sum in a rectangle (x0..x1, y0..y1 inclusive).
    int Brightest(int x0, int y0, int x1, int y1) const
    {
        int best = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                Rgb c = At(x, y);
                best = std::max(best, c.r + c.g + c.b);
            }
        return best;
    }
    int Darkest(int x0, int y0, int x1, int y1) const
    {
        int best = 765;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                Rgb c = At(x, y);
                best = std::min(best, c.r + c.g + c.b);
            }
        return best;
    }
};

// A text pixel: the glyph strokes are white, anti-aliased at their edges; no background here is this bright.
constexpr int Lit = 540;

bool Near(Rgb c, int r, int g, int b, int tol = 12)
{
    return std::abs(c.r - r) <= tol && std::abs(c.g - g) <= tol && std::abs(c.b - b) <= tol;
}
std::string Str(Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

// The two fonts rendered from DejaVu by the demo's font writer, over the fixture's box glyphs;
// the box glyphs stay when the font files are not there.
void RealFonts(FixtureOptions* f)
{
    demo::Typeface sans, bold;
    if (!sans.Open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") ||
        !bold.Open("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"))
        return;
    fmt::Image img;
    fmt::GlyphTable table;
    int missing = 0;
    fmt::Bytes fnt;
    sans.BuildFont(15, 18, &img, &table, &missing);
    f->extraObjects["font.bmp"] = Bmp(img);
    fmt::WriteGlyphs(table, &fnt);
    f->extraData["font.fnt"] = fnt;
    bold.BuildFont(21, 25, &img, &table, &missing);
    f->extraObjects["bigfont.bmp"] = Bmp(img);
    fmt::WriteGlyphs(table, &fnt);
    f->extraData["bigfont.fnt"] = fnt;
}

class MenuRender : public ::testing::Test {
protected:
    void Start(FixtureOptions f = FixtureOptions())
    {
        RealFonts(&f);
        rig = std::make_unique<MenuRig>(MenuSettings(), f, true);
        if (!rig->h.Ready() || !rig->Ok()) GTEST_SKIP() << "no OpenGL display";
        std::filesystem::create_directories(TORV_BINARY_DIR "/tests/ui/screens");
    }
    void TearDown() override { rig.reset(); }

    // Draws the current state once more and reads it back; kept as screens/<name>.bmp.
    Shot Take(const char* name)
    {
        rig->game->DrawMenuScreen();
        Shot s;
        gfx::Device* dev = rig->game->device;
        s.w = rig->game->presentParams.backBufferWidth;
        s.h = rig->game->presentParams.backBufferHeight;
        gfx::Surface* surface = nullptr;
        EXPECT_EQ(dev->CreateImageSurface(s.w, s.h, gfx::Format::A8R8G8B8, &surface), gfx::Result::Ok);
        if (!surface) return s;
        EXPECT_EQ(dev->GetFrontBuffer(surface), gfx::Result::Ok);
        gfx::LockedRect r;
        surface->LockRect(&r, gfx::Lock::ReadOnly);
        s.px.resize(size_t(s.w) * s.h);
        for (uint32_t y = 0; y < s.h; ++y)
            std::memcpy(s.px.data() + y * s.w, static_cast<uint8_t*>(r.bits) + y * r.pitch, s.w * 4);
        surface->UnlockRect();
        std::string path = std::string(TORV_BINARY_DIR "/tests/ui/screens/") + name + ".bmp";
        image::SaveSurfaceToBmp(path.c_str(), surface);
        surface->Release();
        return s;
    }
    std::unique_ptr<MenuRig> rig;
};

TEST_F(MenuRender, IntroPictures)
{
    Start();
    Game& g = *rig->game;
    rig->Enter(12, 3000);                            // logo fully in, white band behind it
    Shot s = Take("intro12_logo");
    ASSERT_EQ(s.w, 640u);
    EXPECT_TRUE(Near(s.At(320, 240), 200, 40, 40)) << Str(s.At(320, 240));
    EXPECT_TRUE(Near(s.At(20, 240), 255, 255, 255, 3)) << Str(s.At(20, 240));   // the white band
    EXPECT_TRUE(Near(s.At(20, 10), 0, 0, 0, 3)) << Str(s.At(20, 10));          // above the band

    rig->Enter(14, 1500);                            // caption darkens the white band
    s = Take("intro14_caption");
    EXPECT_LT(s.Darkest(200, 231, 440, 248), 60);
    EXPECT_TRUE(Near(s.At(320, 350), 255, 255, 255, 3)) << Str(s.At(320, 350));

    g.menu.panels->SetPanelTexture(g.menu.left, "partnerlogo.jpg", 0, nullptr, true);
    rig->Enter(15, 3000);
    s = Take("intro15_partner");
    EXPECT_TRUE(Near(s.At(320, 300), 40, 40, 200)) << Str(s.At(320, 300));

    rig->Enter(16, 1500);
    s = Take("intro16_presents");
    EXPECT_LT(s.Darkest(300, 231, 340, 248), 60);
    EXPECT_TRUE(Near(s.At(100, 240), 255, 255, 255, 3)) << Str(s.At(100, 240));

    g.MenuLayoutHalves();
    g.MenuPictures("logo1.jpg", "logo2.jpg");
    rig->Enter(13, 3000);
    s = Take("intro13_title");
    EXPECT_TRUE(Near(s.At(160, 240), 40, 160, 40)) << Str(s.At(160, 240));
    EXPECT_TRUE(Near(s.At(480, 240), 160, 160, 40)) << Str(s.At(480, 240));
}

void ToMenus(Game& g)
{
    g.MenuLayoutHalves();
    g.MenuPictures("menuback1.jpg", "menuback2.jpg");
}

TEST_F(MenuRender, MainMenuAndDifficulties)
{
    Start();
    Game& g = *rig->game;
    ToMenus(g);
    g.levelMap = new LevelMap(g.device);
    g.SetMainMenuItems();
    rig->Enter(3, 2000);
    g.pointerX = 400;
    g.pointerY = 150;
    rig->Frame();
    Shot s = Take("main_menu");
    EXPECT_TRUE(Near(s.At(20, 20), 30, 60, 120)) << Str(s.At(20, 20));
    EXPECT_TRUE(Near(s.At(600, 20), 120, 60, 30)) << Str(s.At(600, 20));
    EXPECT_GT(s.Brightest(50, 241, 60, 256), Lit);   // "Back to game"
    EXPECT_GT(s.Brightest(50, 281, 60, 296), Lit);   // "New Game"
    EXPECT_GT(s.Brightest(50, 401, 60, 416), Lit);   // "Quit"
    EXPECT_GT(s.Brightest(50, 51, 60, 66), Lit);     // partner caption
    EXPECT_GT(s.Brightest(398, 146, 402, 154), Lit);  // the pointer's cross
    EXPECT_LT(s.Brightest(300, 281, 340, 296), 400); // nothing right of the items

    rig->ClickAt(100, 300);
    rig->Frames(20);
    s = Take("difficulty");
    EXPECT_GT(s.Brightest(250, 241, 262, 256), Lit); // "- Easy"
    EXPECT_GT(s.Brightest(250, 281, 262, 296), Lit); // "- Normal"
    EXPECT_GT(s.Brightest(250, 321, 262, 336), Lit); // "- Hardcore"
}

TEST_F(MenuRender, LevelSelectAndShop)
{
    Start();
    Game& g = *rig->game;
    g.difficulty = 1;
    g.scores.bestLevel[1] = 2;
    g.scores.best[10] = 1234;
    rig->Enter(5, 2000);
    Shot s = Take("level_select");
    // picture 2 is open (alpha 170, white), picture 3 beyond the best level (grey 150)
    Rgb open = s.At(64 + 128 + 58, 170), closed = s.At(64 + 256 + 58, 170);
    EXPECT_TRUE(Near(open, 100 * 170 / 255, 100 * 170 / 255, 160 * 170 / 255)) << Str(open);
    EXPECT_TRUE(Near(closed, 120 * 150 / 255 * 170 / 255, 100 * 150 / 255 * 170 / 255, 160 * 150 / 255 * 170 / 255))
        << Str(closed);
    EXPECT_GT(s.Brightest(50, 51, 60, 66), Lit);     // "New Game"
    EXPECT_GT(s.Brightest(250, 51, 262, 66), Lit);   // "- Normal"
    EXPECT_GT(s.Brightest(64, 131, 74, 146), Lit);   // best score of level 1
    EXPECT_GT(s.Brightest(150, 321, 280, 336), Lit); // "Total Score:"
    EXPECT_GT(s.Brightest(180, 341, 250, 356), Lit); // the budget

    for (int k = 0; k < 12; ++k) {
        std::snprintf(g.menu.shop[k].name, sizeof g.menu.shop[k].name, "Item%d", k);
        g.menu.shop[k].price = static_cast<uint16_t>(100 + 50 * k);
    }
    g.menu.shop[0].bought = 1;
    rig->Enter(7, 2000);
    g.pointerX = 45 + 91 + 42;                       // over item 2
    g.pointerY = 170;
    rig->Frame();
    s = Take("shop");
    Rgb bought = s.At(45 + 42, 150), plain = s.At(45 + 2 * 91 + 42, 150);
    EXPECT_LT(bought.r, 20) << Str(bought);          // 0xFF0078FF: no red
    EXPECT_GT(plain.r, 80) << Str(plain);
    EXPECT_GT(s.Brightest(45 + 91 + 30, 115, 45 + 91 + 60, 120), 600);   // a price over its picture
    EXPECT_GT(s.Brightest(150, 156, 200, 163), 600);                     // the hovered item's name
}

TEST_F(MenuRender, OptionsAndNameEntry)
{
    Start();
    rig->Enter(11, 2000);
    Shot s = Take("options");
    for (int i = 0; i <= 8; ++i) EXPECT_GT(s.Brightest(50, 61 + 40 * i, 62, 76 + 40 * i), Lit) << "item " << i;
    EXPECT_LT(s.Brightest(50, 61 + 40 * 9, 62, 76 + 40 * 9), 100);   // item 9 is empty
    EXPECT_GT(s.Brightest(50, 441, 62, 456), Lit);                   // OK
    rig->game->mode = 1;
    s = Take("name_entry");
    EXPECT_GT(s.Brightest(50, 341, 62, 356), Lit);
}

TEST_F(MenuRender, LevelCompleteCreditsAndEnding)
{
    FixtureOptions f;
    f.credits = "* 255 255 255 Made by us\n* 255 0 0 Red line\n";
    Start(f);
    Game& g = *rig->game;
    g.level = 2;
    g.stage = 2;
    g.score = 3000;
    g.levelClock = 60000;
    g.bonusTime = 120;
    g.cheatUsed = true;
    rig->Enter(6, 2000);
    Shot s = Take("level_complete");
    EXPECT_GT(s.Brightest(50, 51, 62, 66), Lit);     // "Level complete"
    for (int y : {150, 180, 210, 240, 270, 300, 360}) EXPECT_GT(s.Brightest(100, y + 1, 112, y + 16), Lit) << y;
    EXPECT_GT(s.Brightest(440, 151, 452, 166), Lit); // the score's value
    EXPECT_GT(s.Brightest(240, 341, 252, 356), Lit); // final score, big font
    EXPECT_GT(s.Brightest(120, 421, 520, 436), Lit); // the cheat notice

    g.LoadCredits();
    rig->Enter(8, 2000);
    g.menu.scroll = 200;
    s = Take("credits");
    EXPECT_GT(s.Brightest(280, 281, 360, 296), Lit); // line 0 at y 280, white
    Rgb red = {0, 0, 0};
    for (int x = 280; x < 360; ++x)
        if (s.At(x, 319).r > red.r) red = s.At(x, 319);
    EXPECT_GT(red.r, 170);                           // line 1 at y 315, red
    EXPECT_LT(red.g, 40);
    EXPECT_GT(s.Brightest(50, 51, 62, 66), Lit);     // "Credits"

    g.MenuLayoutHalves();
    g.MenuPictures("outro11.jpg", "outro12.jpg");
    g.CreateEndPanel();
    rig->Enter(17, 5000);
    s = Take("ending_pictures");
    EXPECT_TRUE(Near(s.At(160, 240), 200, 0, 0)) << Str(s.At(160, 240));
    EXPECT_TRUE(Near(s.At(480, 240), 0, 200, 0)) << Str(s.At(480, 240));
    rig->Enter(17, 11500);
    s = Take("ending_the_end");
    EXPECT_TRUE(Near(s.At(50, 400), 255, 255, 255, 3)) << Str(s.At(50, 400));
    EXPECT_LT(s.Darkest(300, 230, 340, 250), 30);    // the end panel darkens the white

    rig->Enter(18, 2000);
    g.menu.scroll = 200;
    s = Take("credits_after_ending");
    EXPECT_LT(s.Darkest(280, 281, 360, 296), 60);    // dark text on white
    EXPECT_TRUE(Near(s.At(50, 400), 255, 255, 255, 3)) << Str(s.At(50, 400));
}

} // namespace

namespace {

TEST_F(MenuRender, LoadingScreen)
{
    Start();
    Game& g = *rig->game;
    ToMenus(g);
    g.level = 3;
    g.mode = 47;                                     // leaving the shop
    g.nextMode = 0;
    g.DrawLoadingScreen(3, "Particle effects");
    Shot s;
    {
        // read what DrawLoadingScreen presented, without drawing the menu over it
        gfx::Surface* surface = nullptr;
        ASSERT_EQ(g.device->CreateImageSurface(640, 480, gfx::Format::A8R8G8B8, &surface), gfx::Result::Ok);
        ASSERT_EQ(g.device->GetFrontBuffer(surface), gfx::Result::Ok);
        gfx::LockedRect r;
        surface->LockRect(&r, gfx::Lock::ReadOnly);
        s.w = 640;
        s.h = 480;
        s.px.resize(640 * 480);
        for (uint32_t y = 0; y < 480; ++y)
            std::memcpy(s.px.data() + y * 640, static_cast<uint8_t*>(r.bits) + y * r.pitch, 640 * 4);
        surface->UnlockRect();
        image::SaveSurfaceToBmp(TORV_BINARY_DIR "/tests/ui/screens/loading.bmp", surface);
        surface->Release();
    }
    EXPECT_TRUE(Near(s.At(20, 200), 30, 60, 120)) << Str(s.At(20, 200));
    EXPECT_TRUE(Near(s.At(600, 200), 120, 60, 30)) << Str(s.At(600, 200));
    // Over the whole screen like the shop it follows: a layout row y is screen row y.
    EXPECT_GT(s.Brightest(50, 52, 62, 70), Lit);     // "New Game" at 50
    EXPECT_GT(s.Brightest(50, 82, 62, 100), Lit);    // "Level 3" at 80
    EXPECT_GT(s.Brightest(50, 242, 62, 260), Lit);   // "Loading Game....." at 240
    EXPECT_GT(s.Brightest(50, 281, 58, 290), 380);   // the caption at 280, half size (filtered)
    EXPECT_LT(s.Brightest(50, 300, 62, 320), 400);
    EXPECT_TRUE(Near(s.At(20, 30), 30, 60, 120)) << Str(s.At(20, 30));   // the background to the top
    EXPECT_TRUE(Near(s.At(600, 470), 120, 60, 30)) << Str(s.At(600, 470));
}

} // namespace
