// The demo campaign in memory, made once per test binary (it takes about a second to build).
// For binaries that link torv_demo.
#pragma once
#include <gtest/gtest.h>
#include <string>

#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/shell/WinMain.h"
#include "tests/harness/Harness.h"
#include "tools/demo/Demo.h"

inline const demo::Output& Campaign()
{
    static demo::Output o;
    static bool made = false;
    if (!made) {
        made = true;
        std::string error;
        EXPECT_TRUE(demo::MakeCampaign(&o, &error)) << error;
    }
    return o;
}

// The demo campaign in the harness's folder, s as its setup.dat, and gGame started on a shown
// window of the settings' size (for binaries that also link torv_game).
inline void StartDemoGame(harness::Harness& h, const Settings& s)
{
    std::string error;
    ASSERT_TRUE(demo::WriteCampaign(Campaign(), h.directory, false, false, &error)) << error;
    h.WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0'));
    gGame = new Game(h.platform);
    h.window->RegisterClass(WindowClassName, WndProc);
    ASSERT_TRUE(h.window->Create(WindowClassName, WindowTitle, window::Style::OverlappedWindow, 0, 0, s.width, s.height));
    h.window->Show();
    ASSERT_TRUE(gGame->Init(h.window.get()));
}
