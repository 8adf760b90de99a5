// Coronas of level 1, stage 1 of the demo campaign on the recording device: which lights are
// kept, how their brightness follows what the eye sees, and which are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/world/LevelMap.h"
#include "tests/core/LogRows.h"
#include "tests/harness/Harness.h"
#include "platform/gfx/Math.h"
#include "tests/harness/DemoCampaign.h"
#include "tools/demo/Demo.h"

namespace {

// Each test gets a fresh campaign in the harness's directory and a game standing in level 1, stage
// 1. Tests place the eye with Look, render with Frame and compare the lights' brightness with the
// recorded draws.
class Flares : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness::Options o;
        o.music = false;
        o.sound = false;
        h = std::make_unique<harness::Harness>(o);
        ASSERT_TRUE(h->Ready());
        std::string error;
        ASSERT_TRUE(demo::WriteCampaign(Campaign(), h->directory, false, false, &error)) << error;
        Settings s = SettingsDefaults();
        s.width = 1024;
        s.height = 768;
        s.windowed = 1;
        s.sound = 255;
        s.music = 255;
        s.flares = 1;
        s.logging = 2;
        // The file is the raw bytes of Settings and four zero bytes, so it follows the struct's
        // layout in this build. It is in place before Init. The 1024 x 768 in it gives the screen
        // centre (512, 384) and the full viewport height tested below.
        h->WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0'));
        gGame = new Game(h->platform);
        ASSERT_TRUE(gGame->Init(h->window.get()));
        Game& g = *gGame;
        g.level = 1;
        g.stage = 1;
        ASSERT_TRUE(g.InitLevel());
        g.mode = g.nextMode = 0;
        g.modeTimer = 2000;
        // The brightness steps expected below are multiples of this 17.
        g.frameClock.frameTime = 17;
    }
    // The game goes before the harness, whose platform and window it was given. Tests change
    // flares, bird and clear in gSettings, hence the reset.
    void TearDown() override
    {
        delete gGame;
        gGame = nullptr;
        gSettings = SettingsDefaults();
        h.reset();
    }
    // Draws of each flare sprite in the last frame, and the texture factor of the first.
    struct Drawn { int count = 0; uint32_t factor = 0; };
    // Renders one frame and returns one entry per flare sprite, indexed by type minus 1: a light
    // of type 3 is counted in entry 2. The calls are cleared first, so earlier frames don't count.
    std::vector<Drawn> Frame()
    {
        gfx::RecordingDevice* d = h->recorder->LastDevice();
        d->ClearCalls();
        gGame->RenderFrame();
        const Game& g = *gGame;
        std::vector<Drawn> out(static_cast<size_t>(g.menu.flareCount));
        for (size_t i = 0; i < d->CallCount(); ++i) {
            const gfx::RecordedCall& c = d->Call(i);
            // A panel has four vertices, so a draw is matched by its first vertex, 4 times the
            // panel's index. The stream must match too, since a draw from another buffer could
            // start at the same number.
            if (c.kind != gfx::CallKind::DrawPrimitive || c.binding.stream != g.menu.panels->PanelBuffer()) continue;
            for (int t = 0; t < g.menu.flareCount; ++t)
                if (c.args[1] == 4u * g.menu.flare[t]) {
                    if (out[t].count++ == 0)
                        out[t].factor = d->StateAt(i).state.renderStates[static_cast<int>(gfx::RenderState::TextureFactor)];
                }
        }
        return out;
    }
    // Sets only the eye's place and angles, in radians; viewDirection and the matrices are looked
    // at after a RenderFrame. A yaw of atan2(1, 0), a quarter turn, looks towards +x.
    void Look(double x, double z, double yaw, double pitch)
    {
        Game& g = *gGame;
        g.position[0] = x;
        g.position[1] = 90;
        g.position[2] = z;
        g.yaw = yaw;
        g.pitch = pitch;
    }
    std::unique_ptr<harness::Harness> h;
};

TEST_F(Flares, TheStagesCoronasInTypeOrder)
{
    const Game& g = *gGame;
    ASSERT_EQ(g.lights.count, 6);                    // the light of type 0 has no corona
    const int types[] = {1, 1, 1, 2, 3, 3};
    const float xs[] = {384, 384, 1728, 1728, 60, 1340};   // the second and third are lamps over racks
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(g.lights.lights[i].flareType, types[i]) << i;
        EXPECT_EQ(g.lights.lights[i].x, xs[i]) << i;
        EXPECT_NE(g.lights.lights[i].leaf, -1) << i;
        EXPECT_EQ(g.lights.lights[i].brightness, 0) << i;
    }
    std::vector<std::string> rows = LogRows();
    auto at = std::find(rows.begin(), rows.end(), "Inicializace svetel...");
    ASSERT_NE(at, rows.end());
    ASSERT_NE(at + 1, rows.end());
    EXPECT_EQ(*(at + 1), "&nbsp;&nbsp;&nbsp;&nbsp;Pocet svetel s koronou: 6");
    EXPECT_GE(g.menu.flareCount, 3);
}

TEST_F(Flares, ASeenLightBrightensAndIsDrawnAHiddenOneFadesOut)
{
    Game& g = *gGame;
    Look(150, 384, std::atan2(1.0, 0.0), 0.45);      // in the first room, towards its ceiling light
    g.lights.lights[5].brightness = 200;             // the corner light of the far room, behind the walls
    std::vector<Drawn> d = Frame();
    EXPECT_EQ(g.lights.lights[0].brightness, 51);    // 3 x 17 from 0
    EXPECT_EQ(g.lights.lights[5].brightness, 183);   // 17 less
    ASSERT_GE(d.size(), 3u);
    EXPECT_EQ(d[0].count, 1);
    EXPECT_EQ(d[0].factor, 0xFF333333u);             // a grey of its brightness, opaque

    for (int i = 0; i < 12; ++i) d = Frame();
    EXPECT_EQ(g.lights.lights[0].brightness, 255);
    EXPECT_EQ(g.lights.lights[5].brightness, 0);
    EXPECT_EQ(d[0].factor, 0xFFFFFFFFu);
    EXPECT_EQ(d[2].count, 0);                        // type 3: the one in this room is outside the view
}

// Brightness depends on where the eye is, drawing also on where it looks. The values run 119 after
// three frames, 153 while turned away and 187 on turning back, which is a factor of 0xFFBBBBBB.
TEST_F(Flares, OutsideTheViewALightKeepsItsBrightnessButIsNotDrawn)
{
    Game& g = *gGame;
    Look(150, 384, std::atan2(1.0, 0.0), 0.45);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(g.lights.lights[0].brightness, 51 + 2 * 34);
    Look(150, 384, std::atan2(1.0, 0.0) + 3.14159, 0.0);   // turned round
    std::vector<Drawn> d = Frame();
    EXPECT_EQ(g.lights.lights[0].brightness, 51 + 3 * 34);   // still seen from where the eye is
    EXPECT_EQ(d[0].count, 0);
    Look(150, 384, std::atan2(1.0, 0.0), 0.45);               // and back: at the value it reached
    d = Frame();
    EXPECT_EQ(g.lights.lights[0].brightness, 51 + 4 * 34);
    EXPECT_EQ(d[0].count, 1);
    EXPECT_EQ(d[0].factor, 0xFF000000u | (51 + 4 * 34) * 0x010101u);
}

TEST_F(Flares, NothingMovesWithTheEyeInSolidOrTheSettingOff)
{
    Game& g = *gGame;
    g.lights.lights[0].brightness = 100;
    Look(-500, 384, 0, 0);                           // outside the rooms
    std::vector<Drawn> d = Frame();
    // Neither the fade, which would give 83, nor the rise takes place.
    EXPECT_EQ(g.lights.lights[0].brightness, 100);
    EXPECT_EQ(d[0].count, 0);
    // From this place light 0 is seen, so with the setting on it would go from 100 to 134.
    gSettings.flares = 0;
    Look(150, 384, std::atan2(1.0, 0.0), 0.45);
    d = Frame();
    EXPECT_EQ(g.lights.lights[0].brightness, 100);
    EXPECT_EQ(d[0].count, 0);
}

TEST_F(Flares, TheViewCentreProjectsToTheScreenCentre)
{
    Game& g = *gGame;
    Look(150, 384, 0.7, 0.2);
    g.RenderFrame();
    // Read after the frame, since Look sets only the angles. The direction has length 1, so the
    // point projected below lies 300 units from the eye.
    const float d[3] = {g.viewDirection[0], g.viewDirection[1], g.viewDirection[2]};
    EXPECT_NEAR(d[0], std::sin(0.7) * std::cos(0.2), 1e-4);   // yaw turns from +z towards +x
    EXPECT_NEAR(d[1], std::sin(0.2), 1e-4);                   // a positive pitch looks up
    EXPECT_NEAR(d[2], std::cos(0.7) * std::cos(0.2), 1e-4);
    float sx = 0, sy = 0;
    g.ProjectToScreen(float(g.position[0] + 300 * d[0]), float(g.position[1] + 300 * d[1]),
                      float(g.position[2] + 300 * d[2]), &sx, &sy);
    EXPECT_NEAR(sx, 512.0f, 0.05f);
    EXPECT_NEAR(sy, 384.0f, 0.05f);
    // A point above the view centre lands above the screen centre (y grows downwards).
    g.ProjectToScreen(float(g.position[0] + 300 * d[0]), float(g.position[1] + 300 * d[1] + 40),
                      float(g.position[2] + 300 * d[2]), &sx, &sy);
    EXPECT_LT(sy, 384.0f);
}

TEST_F(Flares, FromAboveTheColourIsClearedAndTheMarkerShowsThePlayer)
{
    Game& g = *gGame;
    gSettings.bird = 1;
    Look(150, 384, 1.5708, 0);
    gfx::RecordingDevice* d = h->recorder->LastDevice();
    d->ClearCalls();
    g.RenderFrame();
    bool targetCleared = false;
    int markers = 0;
    for (size_t i = 0; i < d->CallCount(); ++i) {
        const gfx::RecordedCall& c = d->Call(i);
        if (c.kind == gfx::CallKind::ClearTarget && (c.args[0] & gfx::Clear::Target) && (c.args[0] & gfx::Clear::ZBuffer))
            targetCleared = true;
        // The marker is recognised as a panel draw of the sprite flare[0].
        if (c.kind == gfx::CallKind::DrawPrimitive && c.binding.stream == g.menu.panels->PanelBuffer() &&
            c.args[1] == 4u * g.menu.flare[0])
            ++markers;
    }
    EXPECT_TRUE(targetCleared);
    EXPECT_GE(markers, 1);
    // The eye is 2290 up, looking down at the player's place.
    gfx::Matrix view = g.viewMatrix;
    // The view matrix takes the camera's own place to the origin, so three zeros prove where the
    // eye is.
    gfx::Vec3 eye = gfx::Vec3TransformCoord({150.0f, 2290.0f, 384.0f}, view);
    EXPECT_NEAR(eye.x, 0.0f, 1e-2);
    EXPECT_NEAR(eye.y, 0.0f, 1e-2);
    EXPECT_NEAR(eye.z, 0.0f, 1e-2);
    // This point is 90 below the eye. Looking straight down gives a depth of 90, and 80 leaves
    // room for a slight tilt.
    gfx::Vec3 below = gfx::Vec3TransformCoord({150.0f, 2200.0f, 384.0f}, view);
    EXPECT_GT(below.z, 80.0f);                       // straight ahead of the camera
}

TEST_F(Flares, TheBarsAreClearedOnceASecondWithClearOne)
{
    Game& g = *gGame;
    gSettings.clear = 1;
    Look(150, 384, 1.5708, 0);
    gfx::RecordingDevice* d = h->recorder->LastDevice();
    // Counts the colour clears made while the viewport spans the full height, the ones that reach
    // the bars above and below the picture. The viewport is taken as it was at each call, because
    // a clear is limited to it.
    auto fullClears = [&] {
        int n = 0;
        for (size_t i = 0; i < d->CallCount(); ++i) {
            const gfx::RecordedCall& c = d->Call(i);
            if (c.kind != gfx::CallKind::ClearTarget) continue;
            const gfx::Viewport vp = d->StateAt(i).state.viewport;
            n += vp.y == 0 && vp.height == 768 && (c.args[0] & gfx::Clear::Target);
        }
        return n;
    };
    for (int frameInSecond : {1, 2, 30}) {
        g.stats.frameCounter = frameInSecond;
        d->ClearCalls();
        g.RenderFrame();
        EXPECT_EQ(fullClears(), frameInSecond == 1 ? 2 : 0) << frameInSecond;   // before the scene and after
    }
    // The counter was last set to 30, where a setting of 1 clears nothing; 2 clears the bars there
    // as well.
    gSettings.clear = 2;
    d->ClearCalls();
    g.RenderFrame();
    EXPECT_EQ(fullClears(), 2);
}

} // namespace
