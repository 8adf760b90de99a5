// The boss bar of level 7, stage 2 on OpenGL, read back from screenshots: the red row of sixty
// bars with as many white ones over it as the boss has sixtieths of its life, nothing far from
// the boss, and the blinking call to the exit once it is dead.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "game/core/Settings.h"
#include "game/objects/Damage.h"
#include "game/shell/Game.h"
#include "platform/image/Image.h"
#include "tests/harness/DemoCampaign.h"
#include "tests/harness/Harness.h"
#include "tests/harness/Picture.h"
#include "tools/demo/Demo.h"

namespace {

struct Picture : harness::Picture {
    // Columns of rows [y0, y1) holding a pixel that passes the test: first and last.
    template <class Test>
    std::pair<int, int> Span(uint32_t y0, uint32_t y1, Test test) const
    {
        int first = -1, last = -1;
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t y = y0; y < y1; ++y)
                if (test(At(x, y))) {
                    if (first < 0) first = int(x);
                    last = int(x);
                    break;
                }
        return {first, last};
    }
};

bool White(uint32_t c) { return (c >> 16 & 255) > 200 && (c >> 8 & 255) > 200 && (c & 255) > 200; }
bool Red(uint32_t c) { return (c >> 16 & 255) > 120 && (c >> 8 & 255) < 40 && (c & 255) < 40; }

class BossBarGl : public DemoGl {
protected:
    void SetUp() override
    {
        Settings s = GlPictureSettings(1024, 768);
        ASSERT_NO_FATAL_FAILURE(StartGl(s));
        Game& g = *gGame;
        g.level = 7;
        g.stage = 1;
        g.mode = 47;
        g.nextMode = 0;
        ASSERT_TRUE(g.InitLevel());
        g.ChangeStage();
        g.mode = 0;
        g.nextMode = 0;
        g.modeTimer = 2000;
        g.hudMessageTimer = 2400;
        boss = g.BossObject();
        ASSERT_GE(boss, 0);
        std::filesystem::create_directory("Screenshots");
    }
    // The player at distance d from the boss, in the top bar's rows the picture.
    void Shoot(double d, Picture* p)
    {
        Game& g = *gGame;
        const ObjectInstance& o = g.objects.objects[boss];
        g.position[0] = g.previousPosition[0] = o.x - d;
        g.position[1] = g.previousPosition[1] = o.y + 90;
        g.position[2] = g.previousPosition[2] = o.z;
        std::filesystem::remove("Screenshots/shot0.bmp");
        g.RenderFrame();
        ASSERT_TRUE(g.SaveScreenshot());
        std::string bmp = h->ReadFile("Screenshots/shot0.bmp");
        std::filesystem::copy_file("Screenshots/shot0.bmp", std::string(TORV_BINARY_DIR) + "/tests/enemies/boss_bar_" +
                                   std::to_string(int(d)) + "_" + std::to_string(g.objects.objects[boss].life) + ".bmp",
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(image::DecodeArgb(bmp.data(), bmp.size(), &p->w, &p->h, &p->px));
        ASSERT_EQ(p->w, 1024u);
    }
    int boss = -1;
};

TEST_F(BossBarGl, NearTheBossItsLifeShowsInSixtiethsOverARedRow)
{
    Game& g = *gGame;
    ObjectInstance& o = g.objects.objects[boss];
    const int32_t full = g.objects.models[BossModel].life;
    ASSERT_GT(full, 0);

    // Rows 45 down to about 70 hold the bar; the 3D picture starts at row 96.
    Picture whole, half, one, far;
    o.life = uint32_t(full);
    ASSERT_NO_FATAL_FAILURE(Shoot(1000, &whole));
    o.life = uint32_t(full / 2);
    ASSERT_NO_FATAL_FAILURE(Shoot(1000, &half));
    o.life = 1;
    ASSERT_NO_FATAL_FAILURE(Shoot(1000, &one));
    ASSERT_NO_FATAL_FAILURE(Shoot(2200, &far));              // beyond 2121 units

    const auto red = whole.Span(40, 80, Red);
    EXPECT_GE(red.first, 1024 / 2 - 250 - 2);                 // "boss:" starts at w/2 - 250
    EXPECT_LE(red.first, 1024 / 2 - 250 + 6);
    const auto w60 = whole.Span(40, 80, White), w30 = half.Span(40, 80, White), w1 = one.Span(40, 80, White);
    EXPECT_GE(w60.first, 1024 / 2 - 189 - 2);                 // the white bars start at w/2 - 189
    EXPECT_LE(w60.first, 1024 / 2 - 189 + 6);
    const int span60 = w60.second - w60.first, span30 = w30.second - w30.first, span1 = w1.second - w1.first;
    EXPECT_NEAR(span30, span60 / 2, span60 / 40 + 2) << span60 << " " << span30;
    EXPECT_LT(span1, span60 / 30);
    // Half the life: the red bars show after the white ones, out to where the white ones end at full.
    const auto redHalf = half.Span(40, 80, Red);
    EXPECT_GT(redHalf.second, w30.second + span60 / 3);
    EXPECT_GE(redHalf.second, w60.second - 4);
    EXPECT_EQ(far.Span(40, 80, Red).first, -1);
    EXPECT_EQ(far.Span(40, 80, White).first, -1);
}

TEST_F(BossBarGl, ADeadBossCallsForTheExitBlinking)
{
    Game& g = *gGame;
    g.objects.objects[boss].life = 0;
    Picture on, off;
    g.modeTimer = 2050;                                      // mod 200 below 100: drawn
    ASSERT_NO_FATAL_FAILURE(Shoot(5000, &on));
    g.modeTimer = 2150;
    ASSERT_NO_FATAL_FAILURE(Shoot(5000, &off));
    const auto text = on.Span(40, 80, White);
    ASSERT_GE(text.first, 0);
    EXPECT_NEAR((text.first + text.second) / 2, 512, 6);    // centred
    EXPECT_EQ(on.Span(40, 80, Red).first, -1);               // no bar
    EXPECT_EQ(off.Span(40, 80, White).first, -1);
}

}  // namespace
