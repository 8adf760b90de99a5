// Level 1 of the demo campaign in play, run pass by pass through the real main loop, with keys
// typed into the console as a player types them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/core/Settings.h"
#include "game/core/Timing.h"
#include "game/shell/Game.h"
#include "game/shell/WinMain.h"
#include "tests/core/LogRows.h"
#include "tests/harness/DemoCampaign.h"
#include "tests/harness/Harness.h"
#include "tests/ui/UiFixture.h"
#include "tools/demo/Demo.h"

namespace consoletest {

namespace Key = input::Key;

// The setup tool's record, windowed, quiet, logging high.
inline Settings ConsoleSettings(int32_t width = 640, int32_t height = 480) { return uitest::MenuSettings(width, height); }

// The scan code a character is typed with; 0 for one the console cannot type.
inline uint8_t KeyOf(char c)
{
    static const uint8_t letters[26] = {Key::A, Key::B, Key::C, Key::D, Key::E, Key::F, Key::G, Key::H, Key::I,
                                        Key::J, Key::K, Key::L, Key::M, Key::N, Key::O, Key::P, Key::Q, Key::R,
                                        Key::S, Key::T, Key::U, Key::V, Key::W, Key::X, Key::Y, Key::Z};
    static const uint8_t digits[10] = {Key::D0, Key::D1, Key::D2, Key::D3, Key::D4,
                                       Key::D5, Key::D6, Key::D7, Key::D8, Key::D9};
    if (c == ' ') return Key::Space;
    if (c >= 'a' && c <= 'z') return letters[c - 'a'];
    if (c >= '0' && c <= '9') return digits[c - '0'];
    return 0;
}

struct ConsoleRig {
    std::unique_ptr<harness::Harness> h;
    Game* game = nullptr;

    // torvCfg: the text of torv.cfg beside setup.dat; none when empty.
    explicit ConsoleRig(const Settings& s = ConsoleSettings(), bool openGl = false, bool play = true,
                        const std::string& torvCfg = "")
    {
        harness::Options o;
        o.openGl = openGl;
        o.sdlWindow = openGl;
        h = std::make_unique<harness::Harness>(o);
        if (!h->Ready()) return;
        std::string error;
        if (!demo::WriteCampaign(Campaign(), h->directory, false, false, &error)) {
            ADD_FAILURE() << error;
            return;
        }
        h->WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0'));
        if (!torvCfg.empty()) h->WriteFile("torv.cfg", torvCfg);
        game = new Game(h->platform);
        gGame = game;
        h->window->RegisterClass(WindowClassName, WndProc);
        h->window->Create(WindowClassName, WindowTitle, window::Style::OverlappedWindow, 0, 0, s.width, s.height);
        h->window->Show();
        if (!game->Init(h->window.get())) {
            delete game;
            game = gGame = nullptr;
            return;
        }
        game->difficulty = 1;
        game->LoadWeapons();
        if (play) Play(1);
    }
    ~ConsoleRig()
    {
        delete game;
        gGame = nullptr;
        SetTimeClock(nullptr);
        gSettings = SettingsDefaults();
        gCard = CardFlags();
        h.reset();
    }
    bool Ok() const { return game != nullptr; }
    gfx::RecordingDevice* Recorder() const { return h->recorder ? h->recorder->LastDevice() : nullptr; }

    // Level L, stage 1, steady play past the fade-in, as the shop's play item leaves it.
    void Play(int level)
    {
        Game& g = *game;
        g.level = level;
        g.stage = 1;
        g.mode = 47;
        g.nextMode = 0;
        g.InitLevel();
        g.mode = 0;
        g.nextMode = 0;
        g.modeTimer = 2000;
        g.hudMessageTimer = 2400;
        g.ResetFrameClock(true);
    }

    void Pass(uint32_t ms = 17)
    {
        h->clock.Advance(ms);
        game->RunPass();
    }
    void Passes(int n, uint32_t ms = 17) { for (int i = 0; i < n; ++i) Pass(ms); }
    // Down for one pass, up for the next.
    void Press(std::initializer_list<uint8_t> keys)
    {
        for (uint8_t k : keys) h->input.SetKey(k, true);
        Pass();
        for (uint8_t k : keys) h->input.SetKey(k, false);
        Pass();
    }
    void Press(uint8_t key) { Press({key}); }
    void Type(const std::string& text)
    {
        for (char c : text) Press(KeyOf(c));
    }
    void Enter(const std::string& line)
    {
        Type(line);
        Press(Key::Return);
    }
    void OpenConsole()
    {
        if (!game->consoleOpen) Press(Key::Grave);
        ASSERT_TRUE(game->consoleOpen);
    }

    // The newest n lines of the ring, oldest first: the order the console shows them.
    std::vector<std::string> Newest(int n) const
    {
        std::vector<std::string> out;
        for (int i = Game::ConsoleLines - n; i < Game::ConsoleLines; ++i)
            out.push_back(game->consoleLine[(game->consoleIndex + i) % Game::ConsoleLines]);
        return out;
    }
    void ClearRing()
    {
        std::memset(game->consoleLine, 0, sizeof game->consoleLine);
        game->consoleIndex = 0;
    }
};

} // namespace consoletest
