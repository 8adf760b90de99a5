// The demo campaign in memory, read once per test binary from the folder the build wrote.
// For binaries that link torv_demo.
#pragma once
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/shell/WinMain.h"
#include "tests/harness/CampaignFolder.h"
#include "tests/harness/Harness.h"
#include "tools/demo/Demo.h"

inline const demo::Output& Campaign() { return harness::BuiltCampaign(); }

// A harness for pictures from the OpenGL backend: a real SDL window, no sound or music devices.
inline harness::Options GlWindowOptions()
{
    harness::Options o;
    o.openGl = true;
    o.sdlWindow = true;
    o.music = false;
    o.sound = false;
    return o;
}

// Settings for a picture test: a w x h window cleared whole every frame, the HUD on, sound and
// music forbidden.
inline Settings GlPictureSettings(int32_t w, int32_t h)
{
    Settings s = SettingsDefaults();
    s.width = w;
    s.height = h;
    s.windowed = 1;
    s.clear = 2;
    s.sound = 255;
    s.music = 255;
    s.fps = 0;
    s.hud = 1;
    return s;
}

// The demo campaign (or the one given) in the harness's folder, s as its setup.dat, and gGame
// started on a shown window of the settings' size (for binaries that also link torv_game).
inline void StartDemoGame(harness::Harness& h, const Settings& s, const demo::Output& campaign = Campaign())
{
    std::string error;
    ASSERT_TRUE(demo::WriteCampaign(campaign, h.directory, false, false, &error)) << error;
    h.WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0'));
    gGame = new Game(h.platform);
    h.window->RegisterClass(WindowClassName, WndProc);
    ASSERT_TRUE(h.window->Create(WindowClassName, WindowTitle, window::Style::OverlappedWindow, 0, 0, s.width, s.height));
    h.window->Show();
    ASSERT_TRUE(gGame->Init(h.window.get()));
}

// Level L of a started game entered from the shop, past its fade-in, on its first stage.
inline void EnterLevel(Game& g, int level)
{
    g.level = level;
    g.stage = 1;
    g.mode = 47;                                     // leaving the shop for the level
    g.nextMode = 0;
    ASSERT_TRUE(g.InitLevel());
    g.mode = 0;
    g.nextMode = 0;
    g.modeTimer = 2000;                              // past the fade-in
}

// A fixture for pictures of the demo campaign (or the one given) on OpenGL: StartGl makes the
// harness and starts gGame with the settings; TearDown ends both.
class DemoGl : public ::testing::Test {
protected:
    void StartGl(const Settings& s, const demo::Output& campaign = Campaign())
    {
        h = std::make_unique<harness::Harness>(GlWindowOptions());
        ASSERT_TRUE(h->Ready()) << "no OpenGL display";
        ASSERT_NO_FATAL_FAILURE(StartDemoGame(*h, s, campaign));
    }
    void TearDown() override
    {
        delete gGame;
        gGame = nullptr;
        gSettings = SettingsDefaults();
        h.reset();
    }
    std::unique_ptr<harness::Harness> h;
};
