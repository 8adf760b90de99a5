// torv.cfg's widescreen on OpenGL, read back from screenshots: level 1's start at 1024 x 768 as the
// original draws it (the 16:9 band) and at 1920 x 1080 with widescreen (the whole screen, the
// band's vertical field of view), the main menu at both (4:3, centred, scaled alike both ways).
// The pictures are kept as PNG files beside the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/image/Image.h"
#include "tests/console/ConsoleRig.h"
#include "tools/formats/Media.h"

namespace {

using consoletest::ConsoleRig;
using consoletest::ConsoleSettings;

struct Shot {
    uint32_t  w = 0, h = 0;
    uint32_t* px = nullptr;
    Shot() = default;
    Shot(const Shot&) = delete;
    ~Shot() { image::FreeArgb(px); }
    void Take(const std::string& keep)
    {
        std::filesystem::remove("Screenshots/shot0.bmp");
        ASSERT_TRUE(gGame->SaveScreenshot());
        std::string bmp;
        FILE* f = std::fopen("Screenshots/shot0.bmp", "rb");
        ASSERT_NE(f, nullptr);
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bmp.append(buf, n);
        std::fclose(f);
        ASSERT_TRUE(image::DecodeArgb(bmp.data(), bmp.size(), &w, &h, &px));
        fmt::Image img{int(w), int(h)};
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t c = px[y * w + x];
                img.Set(int(x), int(y), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
            }
        fmt::Bytes png;
        fmt::WritePng(img, &png);
        FILE* out = std::fopen((std::string(TORV_BINARY_DIR) + "/tests/config/" + keep + ".png").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(png.data(), 1, png.size(), out);
        std::fclose(out);
    }
    int Channel(uint32_t x, uint32_t y, int shift) const { return int(px[y * w + x] >> shift & 255); }
    bool Black(uint32_t x, uint32_t y) const { return (px[y * w + x] & 0xFFFFFF) == 0; }
    // Rows of column x that are not black.
    int LitRows(uint32_t x) const
    {
        int n = 0;
        for (uint32_t y = 0; y < h; ++y) n += !Black(x, y);
        return n;
    }
};

// Mean difference per channel between wide(x, y) and narrow at the point the mapping gives, over
// the part of wide that maps inside narrow's picture area [nx0, nx1) x [ny0, ny1).
template <typename Map>
double Difference(const Shot& wide, const Shot& narrow, uint32_t wx0, uint32_t wy0, uint32_t wx1, uint32_t wy1,
                  Map map)
{
    double sum = 0;
    long n = 0;
    for (uint32_t y = wy0; y < wy1; y += 3)
        for (uint32_t x = wx0; x < wx1; x += 3) {
            double nx = 0, ny = 0;
            map(x + 0.5, y + 0.5, &nx, &ny);
            if (nx < 0 || ny < 0 || nx >= narrow.w || ny >= narrow.h) continue;
            for (int s : {0, 8, 16})
                sum += std::abs(wide.Channel(x, y, s) - narrow.Channel(uint32_t(nx), uint32_t(ny), s));
            n += 3;
        }
    return n ? sum / double(n) : 1e9;
}

Settings Screen1024() { return ConsoleSettings(1024, 768); }

// Level 1 at its start, hud off (the crosshair keeps its pixel size on both), a few frames drawn.
void Level1View(ConsoleRig& rig, Shot* shot, const char* keep)
{
    gSettings.hud = 0;
    rig.game->yaw = 1.5707963;                       // a quarter turn: down the corridor
    rig.game->pitch = 0;
    rig.Passes(4);
    shot->Take(keep);
}

TEST(WidescreenGl, TheViewFillsTheWideScreenWithTheBandsVerticalFieldOfView)
{
    Shot band, wide;
    {
        ConsoleRig rig(Screen1024(), true);
        if (!rig.Ok()) GTEST_SKIP() << "no OpenGL";
        Level1View(rig, &band, "widescreen_off_1024x768");
    }
    {
        ConsoleRig rig(Screen1024(), true, true, "resolution 1920x1080\nwidescreen 1\n");
        ASSERT_TRUE(rig.Ok());
        Level1View(rig, &wide, "widescreen_on_1920x1080");
        EXPECT_EQ(rig.game->presentParams.backBufferWidth, 1920u);
        EXPECT_EQ(gSettings.width, 1024);            // the 2D layout
    }
    ASSERT_EQ(band.w, 1024u);
    ASSERT_EQ(band.h, 768u);
    ASSERT_EQ(wide.w, 1920u);
    ASSERT_EQ(wide.h, 1080u);

    // As the original: the 16:9 band, black above and below; widescreen: every row, to both edges.
    int outside = 0;
    for (uint32_t y = 0; y < 768; ++y)
        if (y < 96 || y >= 672) outside += !band.Black(512, y);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(band.LitRows(512), 560);
    for (uint32_t x : {0u, 1u, 960u, 1918u, 1919u}) EXPECT_GT(wide.LitRows(x), 1000) << x;

    // The same view scaled by 1080 / 576 both ways: the centre matches the band point for point,
    // which neither a stretched band nor the band at its own size does.
    const double s = 1080.0 / 576.0;
    auto scaled = [&](double k, double kx) {
        return [=](double x, double y, double* nx, double* ny) {
            *nx = 512 + (x - 960) / kx;
            *ny = 96 + 288 + (y - 540) / k;
        };
    };
    const double same = Difference(wide, band, 560, 240, 1360, 840, scaled(s, s));
    const double stretched = Difference(wide, band, 560, 240, 1360, 840, scaled(s, 1920.0 / 1024.0 * 1.4));
    const double unscaled = Difference(wide, band, 560, 240, 1360, 840, scaled(1.0, 1.0));
    EXPECT_LT(same, 10.0);
    EXPECT_GT(stretched, 2 * same);
    EXPECT_GT(unscaled, 2 * same);
    std::printf("view difference: %.2f, stretched %.2f, unscaled %.2f\n", same, stretched, unscaled);
}

struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    int Width() const { return x1 - x0 + 1; }
    int Height() const { return y1 - y0 + 1; }
};

// White text pixels in [x0, x1) x [y0, y1).
Box WhiteBox(const Shot& s, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    Box b;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            if (s.Channel(x, y, 16) > 200 && s.Channel(x, y, 8) > 200 && s.Channel(x, y, 0) > 200) {
                b.x0 = std::min(b.x0, int(x));
                b.y0 = std::min(b.y0, int(y));
                b.x1 = std::max(b.x1, int(x));
                b.y1 = std::max(b.y1, int(y));
            }
    return b;
}

TEST(WidescreenGl, TheHudKeepsItsCornersAndItsSizeToTheHeight)
{
    Shot narrow, wide;
    auto hud = [](ConsoleRig& rig, Shot* shot, const char* keep) {
        rig.game->yaw = 1.5707963;
        rig.game->score = 1234;
        rig.Passes(30);                              // the displayed score counted up
        shot->Take(keep);
    };
    {
        ConsoleRig rig(Screen1024(), true);
        if (!rig.Ok()) GTEST_SKIP() << "no OpenGL";
        hud(rig, &narrow, "hud_1024x768");
    }
    {
        ConsoleRig rig(Screen1024(), true, true, "resolution 1920x1080\nwidescreen 1\n");
        ASSERT_TRUE(rig.Ok());
        hud(rig, &wide, "hud_widescreen_1920x1080");
    }
    // "score: 01234" from 180 layout pixels left of the right edge, 35 above the bottom; the boxes
    // take the bar's rows only, below the view's lit floor.
    const Box a = WhiteBox(narrow, 1024 - 200, 768 - 60, 1024, 768);
    const Box b = WhiteBox(wide, 1920 - 280, 1080 - 60, 1920, 1080);
    ASSERT_GT(a.x1, 0);
    ASSERT_GT(b.x1, 0);
    const double k = 1080.0 / 768.0;
    EXPECT_NEAR(1024 - a.x0, (1920 - b.x0) / k, 3.0);   // as far from the right edge, to the height
    EXPECT_NEAR(a.Height(), b.Height() / k, 2.0);
    EXPECT_NEAR(768 - a.y1, (1080 - b.y1) / k, 3.0);
    // The bonus clock at the left edge.
    const Box c = WhiteBox(narrow, 0, 768 - 60, 300, 768), d = WhiteBox(wide, 0, 1080 - 60, 420, 1080);
    EXPECT_NEAR(c.x0, d.x0 / k, 3.0);
}

// The corona of the first room's ceiling light: the box of the pixels it brightens, from the same
// frame drawn with and without coronas. The sprite's thin bright streak along its middle row is
// left out of the width: rows within a hundredth of the 3D picture's height of the centre.
Box CoronaBox(ConsoleRig& rig, const char* keep, int pictureHeight)
{
    Game& g = *rig.game;
    gSettings.hud = 0;
    gSettings.flares = 1;
    g.position[0] = 150;
    g.position[1] = 90;
    g.position[2] = 384;
    g.yaw = std::atan2(1.0, 0.0);
    g.pitch = 0.45;
    g.frameClock.frameTime = 17;
    for (int i = 0; i < 10; ++i) g.RenderFrame();   // to full brightness
    EXPECT_EQ(g.lights.lights[0].brightness, 255);
    Shot lit, dark;
    lit.Take(keep);
    gSettings.flares = 0;
    g.RenderFrame();
    dark.Take(std::string(keep) + "_dark");
    Box all, b;
    if (lit.w != dark.w || lit.h != dark.h) return b;
    auto brighter = [&](uint32_t x, uint32_t y) {
        int d = 0;
        for (int s : {0, 8, 16}) d += lit.Channel(x, y, s) - dark.Channel(x, y, s);
        return d > 60;
    };
    for (uint32_t y = 0; y < lit.h; ++y)
        for (uint32_t x = 0; x < lit.w; ++x)
            if (brighter(x, y)) {
                all.y0 = std::min(all.y0, int(y));
                all.y1 = std::max(all.y1, int(y));
            }
    const int cy = (all.y0 + all.y1) / 2, streak = pictureHeight / 100;
    for (uint32_t y = 0; y < lit.h; ++y)
        for (uint32_t x = 0; x < lit.w; ++x)
            if (brighter(x, y)) {
                b.y0 = std::min(b.y0, int(y));
                b.y1 = std::max(b.y1, int(y));
                if (std::abs(int(y) - cy) <= streak) continue;
                b.x0 = std::min(b.x0, int(x));
                b.x1 = std::max(b.x1, int(x));
            }
    return b;
}

TEST(WidescreenGl, ACoronaKeepsItsShapeAndItsSizeToThePictureOnEveryScreen)
{
    Box narrow;
    {
        ConsoleRig rig(Screen1024(), true);
        if (!rig.Ok()) GTEST_SKIP() << "no OpenGL";
        narrow = CoronaBox(rig, "corona_1024x768", 576);
    }
    ASSERT_GT(narrow.x1, 0);
    std::printf("corona 1024x768: %d x %d\n", narrow.Width(), narrow.Height());
    EXPECT_NEAR(double(narrow.Width()) / narrow.Height(), 1.0, 0.1);   // round in the band

    struct Case { int width, height; };
    const Case cases[] = {{1920, 1080}, {2560, 1080}, {1920, 1200}, {1024, 768}};
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        ConsoleRig rig(Screen1024(), true, true, "resolution " + size + "\nwidescreen 1\n");
        ASSERT_TRUE(rig.Ok());
        const Box wide = CoronaBox(rig, ("corona_widescreen_" + size).c_str(), c.height);
        ASSERT_GT(wide.x1, 0);
        std::printf("corona %s widescreen: %d x %d\n", size.c_str(), wide.Width(), wide.Height());
        // The band's 576 rows are the screen's height now: the same round corona, scaled alike.
        const double k = c.height / 576.0;
        EXPECT_NEAR(wide.Width() / k, narrow.Width(), 0.05 * narrow.Width());
        EXPECT_NEAR(wide.Height() / k, narrow.Height(), 0.05 * narrow.Height());
    }
}

// A window at native size resized by its frame: the back buffer and the band follow the window.
TEST(WidescreenGl, AWindowAtNativeSizeDrawsAtTheSizeItIsGiven)
{
    ConsoleRig rig(Screen1024(), true, true, "resolution native\n");
    if (!rig.Ok()) GTEST_SKIP() << "no OpenGL";
    rig.Passes(2);
    const uint32_t startWidth = rig.game->presentParams.backBufferWidth;
    EXPECT_GT(startWidth, 1000u);                    // the display's size
    rig.h->window->SetClientSize(1000, 600);         // as the window manager does it
    for (int i = 0; i < 50 && rig.game->presentParams.backBufferWidth != 1000u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        rig.Pass();
    }
    ASSERT_EQ(rig.game->presentParams.backBufferWidth, 1000u);
    EXPECT_EQ(rig.game->presentParams.backBufferHeight, 600u);
    gSettings.hud = 0;
    gSettings.clear = 2;                             // the letterbox black every frame
    rig.game->yaw = 1.5707963;
    rig.Passes(3);
    Shot shot;
    shot.Take("native_window_1000x600");
    ASSERT_EQ(shot.w, 1000u);
    ASSERT_EQ(shot.h, 600u);
    // The band: 1000 x 562 in the middle, black above and below.
    int outside = 0;
    for (uint32_t y = 0; y < 600; ++y)
        if (y < 19 || y >= 581) outside += !shot.Black(500, y);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(shot.LitRows(500), 540);
    EXPECT_GT(shot.LitRows(0), 540);
    EXPECT_GT(shot.LitRows(999), 540);
}

TEST(WidescreenGl, TheMenuIsFourToThreeInTheMiddleScaledAlikeBothWays)
{
    Shot menu43, menuWide;
    auto mainMenu = [](ConsoleRig& rig, Shot* shot, const char* keep) {
        Game& g = *rig.game;
        g.MenuPictures("menuback1.jpg", "menuback2.jpg");
        g.MenuLayoutHalves();
        g.SetMainMenuItems();
        g.mode = 3;
        g.nextMode = 3;
        g.modeTimer = 3000;
        rig.Passes(3);
        shot->Take(keep);
    };
    {
        ConsoleRig rig(Screen1024(), true, false);
        if (!rig.Ok()) GTEST_SKIP() << "no OpenGL";
        mainMenu(rig, &menu43, "menu_1024x768");
    }
    {
        ConsoleRig rig(Screen1024(), true, false, "resolution 1920x1080\nwidescreen 1\n");
        ASSERT_TRUE(rig.Ok());
        mainMenu(rig, &menuWide, "menu_widescreen_1920x1080");
    }
    ASSERT_EQ(menuWide.w, 1920u);
    // Black pillars beside the 1440 x 1080 middle.
    int lit = 0;
    for (uint32_t y = 0; y < 1080; y += 2)
        for (uint32_t x = 0; x < 1920; x += 2)
            if (x < 238 || x >= 1682) lit += !menuWide.Black(x, y);
    EXPECT_EQ(lit, 0);
    EXPECT_GT(menuWide.LitRows(960), 100);

    // Scaled by 1080 / 768 both ways, a round shape stays round: the middle matches the 4:3 menu.
    const double k = 1080.0 / 768.0;
    auto map = [&](double kx) {
        return [=](double x, double y, double* nx, double* ny) {
            *nx = 512 + (x - 960) / kx;
            *ny = y / k;
        };
    };
    const double same = Difference(menuWide, menu43, 240, 0, 1680, 1080, map(k));
    const double stretched = Difference(menuWide, menu43, 240, 0, 1680, 1080, map(1920.0 / 1024.0));
    EXPECT_LT(same, 8.0);
    EXPECT_GT(stretched, 2 * same);
    std::printf("menu difference: %.2f, stretched %.2f\n", same, stretched);
}

} // namespace
