// The in-game frame on OpenGL, read back from screenshots: level 1 of the demo campaign at
// 1024 x 768 with its HUD, the message line through its phases, the health colour, the hud
// switch and safe mode's missing flashes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/shell/WinMain.h"
#include "platform/image/Image.h"
#include "tests/harness/Harness.h"
#include "tests/harness/DemoCampaign.h"
#include "tests/harness/Picture.h"
#include "tools/demo/Demo.h"

namespace {

struct Picture : harness::Picture {
    // Pixels in [x0, x1) x [y0, y1) whose every channel is above level.
    int Light(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t level = 200) const
    {
        int n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                uint32_t c = At(x, y);
                n += (c >> 16 & 255) > level && (c >> 8 & 255) > level && (c & 255) > level;
            }
        return n;
    }
    int NotBlack(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const
    {
        int n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) n += At(x, y) != 0;
        return n;
    }
    // Columns of [x0, x1) holding a pixel brighter than level in rows [y0, y1): the text's width.
    int Width(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t level) const
    {
        int first = -1, last = -1;
        for (uint32_t x = x0; x < x1; ++x)
            for (uint32_t y = y0; y < y1; ++y)
                if ((At(x, y) >> 8 & 255) > level) {
                    if (first < 0) first = static_cast<int>(x);
                    last = static_cast<int>(x);
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    }
    uint32_t MaxGreen(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const
    {
        uint32_t m = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) m = std::max(m, At(x, y) >> 8 & 255);
        return m;
    }
    bool SameRows(const Picture& o, uint32_t y0, uint32_t y1) const
    {
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = 0; x < w; ++x)
                if (At(x, y) != o.At(x, y)) return false;
        return true;
    }
};

class FrameGl : public DemoGl {
protected:
    void SetUp() override
    {
        Settings s = GlPictureSettings(1024, 768);
        s.safemode = 0;
        ASSERT_NO_FATAL_FAILURE(StartGl(s));
        Game& g = *gGame;
        ASSERT_NO_FATAL_FAILURE(EnterLevel(g, 1));
        g.hudMessageTimer = 2400;                    // no message
        g.bonusTime = 150;
        g.levelClock = 61000;                        // "bonus: 01:29"
        std::filesystem::create_directory("Screenshots");
    }
    void Shoot(Picture* p)
    {
        std::filesystem::remove("Screenshots/shot0.bmp");
        gGame->RenderFrame();
        ASSERT_TRUE(gGame->SaveScreenshot());
        std::string bmp = h->ReadFile("Screenshots/shot0.bmp");
        ASSERT_TRUE(image::DecodeArgb(bmp.data(), bmp.size(), &p->w, &p->h, &p->px));
        ASSERT_EQ(p->w, 1024u);
        ASSERT_EQ(p->h, 768u);
    }
};

TEST_F(FrameGl, ThePictureFillsTheBandAndTheHudSitsInTheLowerBar)
{
    Picture p;
    ASSERT_NO_FATAL_FAILURE(Shoot(&p));
    std::filesystem::copy_file("Screenshots/shot0.bmp", std::string(TORV_BINARY_DIR) + "/tests/loop/frame_1024x768.bmp",
                               std::filesystem::copy_options::overwrite_existing);   // for a person to look at
    EXPECT_EQ(p.NotBlack(0, 0, 1024, 96), 0);                 // nothing above the picture
    EXPECT_GT(p.NotBlack(0, 96, 1024, 100), 900);             // the level from line 96
    EXPECT_GT(p.NotBlack(0, 668, 1024, 672), 900);            // down to line 671
    EXPECT_EQ(p.NotBlack(0, 672, 400, 700), 0);               // then the bar, empty left of the health
    // The HUD bar: 46 pixels of alpha 160 over black, (20, 20, 50) scaled by 160/255.
    const uint32_t bar = p.At(5, 760);
    EXPECT_NEAR(int(bar >> 16 & 255), 12, 2);
    EXPECT_NEAR(int(bar >> 8 & 255), 12, 2);
    EXPECT_NEAR(int(bar & 255), 31, 2);
    EXPECT_EQ(p.At(5, 721), 0u);                              // the bar begins at 768 - 46
    EXPECT_GT(p.Light(30, 733, 230, 760), 40);                // "bonus: 01:29" at (30, h - 35)
    EXPECT_GT(p.Light(844, 733, 1024, 760), 40);              // "score: 00000" at (w - 180, h - 35)
    EXPECT_GT(p.Light(470, 705, 560, 732), 30);               // health 100 in white at (w/2, h - 63)
    EXPECT_EQ(p.Light(250, 733, 440, 760), 0);                // nothing between them but the health
    EXPECT_EQ(p.Light(590, 733, 800, 760), 0);

    // hud off: no bar, no texts, no crosshair; the picture stays.
    gSettings.hud = 0;
    Picture off;
    ASSERT_NO_FATAL_FAILURE(Shoot(&off));
    EXPECT_EQ(off.NotBlack(0, 672, 1024, 768), 0);
    EXPECT_TRUE(off.SameRows(p, 96, 360));                    // the picture is the same
    EXPECT_TRUE(off.SameRows(p, 400, 672));
    EXPECT_FALSE(off.SameRows(p, 360, 400));                  // but for the crosshair at the centre
}

TEST_F(FrameGl, TheMessageLineFadesInBlinksAndZoomsOut)
{
    Game& g = *gGame;
    std::snprintf(g.hudMessage, sizeof g.hudMessage, "You have no shotgun.");
    gSettings.hud = 0;                               // messages show anyway
    Picture in, on, off, zoom;
    g.hudMessageTimer = 100;
    ASSERT_NO_FATAL_FAILURE(Shoot(&in));
    g.hudMessageTimer = 650;
    ASSERT_NO_FATAL_FAILURE(Shoot(&on));
    g.hudMessageTimer = 750;
    ASSERT_NO_FATAL_FAILURE(Shoot(&off));
    g.hudMessageTimer = 1400;
    ASSERT_NO_FATAL_FAILURE(Shoot(&zoom));
    // At (w/2, 10), in the upper bar.
    EXPECT_GT(on.Light(300, 10, 724, 40), 100);                // white while blinking on
    EXPECT_EQ(off.NotBlack(0, 0, 1024, 96), 0);                // and gone in the off half
    EXPECT_EQ(in.Light(0, 0, 1024, 96, 110), 0);               // fading in: grey 100 at most
    EXPECT_GT(in.NotBlack(0, 0, 1024, 96), 20);
    EXPECT_LE(in.MaxGreen(0, 0, 1024, 96), 101u);
    EXPECT_LE(zoom.MaxGreen(0, 0, 1024, 96), 101u);            // grey (220 - t) mod 256 = 100
    const int wOn = on.Width(0, 10, 1024, 40, 50), wIn = in.Width(0, 10, 1024, 40, 20),
              wZoom = zoom.Width(0, 10, 1024, 40, 20);
    EXPECT_LT(wIn, wOn / 2);                                   // 100/255 of the width
    EXPECT_GT(wZoom, wOn * 5 / 4);                             // 1 + 155 x 0.0333 of it
    EXPECT_GT(wOn, 150);
}

TEST_F(FrameGl, HealthIsRedThenYellowThenWhite)
{
    Game& g = *gGame;
    // Text blends source colour by itself, so over black a glyph shows c x c / 255 of its colour c:
    // (255, 130, 0) at 25, (255, 255, 0) at 50, (255, 255, 130) at 75.
    struct Case { int32_t health; uint32_t r, g, b; };
    const Case cases[] = {{25, 255, 66, 0}, {50, 255, 255, 0}, {75, 255, 255, 66}};
    for (const Case& c : cases) {
        g.health = g.displayedHealth = c.health;
        Picture p;
        ASSERT_NO_FATAL_FAILURE(Shoot(&p));
        int n = 0;
        for (uint32_t y = 705; y < 732; ++y)
            for (uint32_t x = 470; x < 560; ++x) {
                uint32_t px = p.At(x, y);
                n += std::abs(int(px >> 16 & 255) - int(c.r)) <= 3 && std::abs(int(px >> 8 & 255) - int(c.g)) <= 3 &&
                     std::abs(int(px & 255) - int(c.b)) <= 3;
            }
        EXPECT_GT(n, 20) << c.health;
    }
}

TEST_F(FrameGl, SafeModeDrawsNoFlash)
{
    Game& g = *gGame;
    Picture plain, white, red, safe;
    ASSERT_NO_FATAL_FAILURE(Shoot(&plain));
    g.whiteFlash = 10;                               // alpha 40 of white
    ASSERT_NO_FATAL_FAILURE(Shoot(&white));
    g.whiteFlash = 0;
    g.redFlash = 10;                                 // alpha 50 of red
    ASSERT_NO_FATAL_FAILURE(Shoot(&red));
    gSettings.safemode = 1;
    ASSERT_NO_FATAL_FAILURE(Shoot(&safe));

    EXPECT_FALSE(white.SameRows(plain, 100, 660));
    EXPECT_FALSE(red.SameRows(plain, 100, 660));
    const uint32_t a = plain.At(512, 300), b = white.At(512, 300), c = red.At(512, 300);
    EXPECT_GT(b & 255, a & 255);                      // whiter
    EXPECT_GT(c >> 16 & 255, a >> 16 & 255);          // redder
    EXPECT_LE(c & 255, a & 255);
    EXPECT_TRUE(safe.SameRows(plain, 0, 768));        // safe mode: the frame without the flash
}

} // namespace
