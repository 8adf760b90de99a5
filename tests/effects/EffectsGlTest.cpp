// The effects as a person sees them, on OpenGL: level 1 of the demo campaign at 640 x 480, a
// pistol shot's burst, a torch's flame, the flame-thrower's stream and a wisp of steam, each
// photographed with the effects drawn and, from the same state, with them off. The additive
// particles only ever brighten the level under them; the blended steam pulls it towards its
// grey; nothing outside the particles changes. The pictures are kept beside the test.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "game/core/Settings.h"
#include "game/input/Input.h"
#include "game/shell/Game.h"
#include "game/shell/WinMain.h"
#include "platform/image/Image.h"
#include "tests/harness/DemoCampaign.h"
#include "tests/harness/Harness.h"
#include "tests/harness/Picture.h"
#include "tools/demo/Demo.h"

namespace {

constexpr uint32_t W = 640, H = 480;

using harness::Picture;

// How the picture with effects differs from the one without.
struct Difference {
    int changed = 0;                                 // pixels that differ
    int darkened = 0;                                // pixels where a channel fell by more than 2
    int brightened = 0;                              // pixels whose channel sum rose by more than 30
    int towardsGrey = 0;                             // changed pixels that moved nearer to (200, 200, 210)
    uint32_t x0 = W, y0 = H, x1 = 0, y1 = 0;         // bounding box of the changes
};

Difference Compare(const Picture& on, const Picture& off)
{
    Difference d;
    for (uint32_t y = 0; y < on.h; ++y)
        for (uint32_t x = 0; x < on.w; ++x) {
            int sum = 0, fell = 0, nearOn = 0, nearOff = 0;
            bool same = true;
            for (int c = 0; c < 3; ++c) {
                const int a = on.Channel(x, y, c), b = off.Channel(x, y, c), grey = c == 2 ? 210 : 200;
                same &= a == b;
                sum += a - b;
                fell = std::max(fell, b - a);
                nearOn += std::abs(a - grey);
                nearOff += std::abs(b - grey);
            }
            if (same) continue;
            ++d.changed;
            d.darkened += fell > 2;
            d.brightened += sum > 30;
            d.towardsGrey += nearOn < nearOff;
            d.x0 = std::min(d.x0, x);
            d.y0 = std::min(d.y0, y);
            d.x1 = std::max(d.x1, x);
            d.y1 = std::max(d.y1, y);
        }
    return d;
}

class EffectsGl : public DemoGl {
protected:
    void SetUp() override
    {
        Settings s = GlPictureSettings(int32_t(W), int32_t(H));
        s.effects = 2;
        ASSERT_NO_FATAL_FAILURE(StartGl(s));
        Game& g = *gGame;
        g.LoadWeapons();                             // as choosing the difficulty does
        g.level = 1;
        g.stage = 1;
        g.mode = 47;
        g.nextMode = 0;
        ASSERT_TRUE(g.InitLevel());
        ASSERT_NE(g.effects.atlas, nullptr);
        g.mode = g.nextMode = 0;
        g.modeTimer = 2000;
        g.hudMessageTimer = 2400;
        g.ResetEffects();                            // only what each test starts
        std::filesystem::create_directory("Screenshots");
        Frame(0);                                    // the camera's view direction
    }

    // One pass of play: the button, the weapon's step (the player stands still), the frame.
    void Frame(int ms, bool button = false)
    {
        Game& g = *gGame;
        h->input.SetButton(0, button);
        g.input->Poll();
        if (ms > 0) {
            g.AdvanceFireTimer(ms);
            g.UpdateWeapon();
        }
        g.frameClock.frameTime = ms;
        g.RenderFrame();
    }
    void Shoot(Picture* p, const char* keep)
    {
        std::filesystem::remove("Screenshots/shot0.bmp");
        gGame->frameClock.frameTime = 0;             // the same state in both pictures
        gGame->RenderFrame();
        ASSERT_TRUE(gGame->SaveScreenshot());
        std::string bmp = h->ReadFile("Screenshots/shot0.bmp");
        ASSERT_TRUE(image::DecodeArgb(bmp.data(), bmp.size(), &p->w, &p->h, &p->px));
        ASSERT_EQ(p->w, W);
        std::filesystem::copy_file("Screenshots/shot0.bmp",
                                   std::string(TORV_BINARY_DIR) + "/tests/effects/effects_" + keep + ".bmp",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Pictures with the effects and without; the band above the HUD bar is compared.
    Difference OnAndOff(const char* name)
    {
        Picture on, off;
        Shoot(&on, name);
        gSettings.effects = 0;
        Shoot(&off, (std::string(name) + "_off").c_str());
        gSettings.effects = 2;
        if (!on.px || !off.px) return {};
        return Compare(on, off);
    }
    // A point ahead of the eye along the view, at eye height plus up.
    void Ahead(float distance, float up, float* x, float* y, float* z)
    {
        const Game& g = *gGame;
        *x = float(g.position[0]) + g.viewDirection[0] * distance;
        *y = float(g.position[1]) + up;
        *z = float(g.position[2]) + g.viewDirection[2] * distance;
    }
};

} // namespace

TEST_F(EffectsGl, APistolShotsBurstFliesAheadOfTheMuzzleAndOnlyBrightens)
{
    Game& g = *gGame;
    g.currentWeapon = 0;
    g.weapons[0].efektstopa = -1;                    // the muzzle burst alone, without the mark on the wall ahead
    Frame(17, true);                                 // the click
    ASSERT_EQ(g.fireTimer, 1);
    for (int i = 0; i < 5; ++i) Frame(17, false);
    const Difference d = OnAndOff("pistol");
    EXPECT_GT(d.changed, 100);
    EXPECT_GT(d.brightened, 50);
    EXPECT_EQ(d.darkened, 0);                        // additive: nothing under it gets darker
    EXPECT_GT(d.y0, H / 2);                          // below the eye, where the gun is
    EXPECT_GT(d.x0, W / 4);
    EXPECT_LT(d.x1, 3 * W / 4);
}

TEST_F(EffectsGl, ATorchBurnsWhereItIsPlaced)
{
    Game& g = *gGame;
    float x, y, z;
    Ahead(300, 0, &x, &y, &z);
    g.SpawnEffect(x, y, z, 13, 0, 0, 0);
    for (int i = 0; i < 60; ++i) Frame(17);          // a second of flame
    const Difference d = OnAndOff("torch");
    EXPECT_GT(d.changed, 200);
    EXPECT_GT(d.brightened, 100);
    EXPECT_EQ(d.darkened, 0);
    float sx = 0, sy = 0;
    g.ProjectToScreen(x, y, z, &sx, &sy);
    EXPECT_LE(float(d.x0), sx);                      // around the torch, rising from it
    EXPECT_GE(float(d.x1), sx);
    EXPECT_LE(float(d.y0), sy);
    EXPECT_LT(d.x1 - d.x0, W / 3);
}

TEST_F(EffectsGl, TheFlameThrowersStreamFollowsTheViewWhileTheButtonIsHeld)
{
    Game& g = *gGame;
    g.currentWeapon = 1;
    ASSERT_TRUE(g.weapons[1].plynula);
    for (int i = 0; i < 40; ++i) Frame(17, true);
    EXPECT_GE(g.effects.usedEmitters, 3);
    const Difference d = OnAndOff("flamethrower");
    EXPECT_GT(d.changed, 1000);
    EXPECT_GT(d.brightened, 500);
    EXPECT_EQ(d.darkened, 0);
    EXPECT_GT(d.y1, H / 2);
    EXPECT_GT(d.x0, W / 8);
    EXPECT_LT(d.x1, 7 * W / 8);
}

TEST_F(EffectsGl, SteamIsBlendedTowardsItsGrey)
{
    Game& g = *gGame;
    float x, y, z;
    Ahead(250, -60, &x, &y, &z);
    g.SpawnEffect(x, y, z, 14, 0, 0, 0);
    for (int i = 0; i < 120; ++i) Frame(17);
    const Difference d = OnAndOff("steam");
    EXPECT_GT(d.changed, 200);
    EXPECT_GT(d.towardsGrey, d.changed * 9 / 10);
}
