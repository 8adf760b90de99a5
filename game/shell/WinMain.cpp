#include "game/shell/WinMain.h"

#include <filesystem>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/shell/Game.h"

intptr_t WndProc(window::Window* window, window::Message message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case window::Message::Close:
        if (gGame) gGame->quit = true;               // the main loop ends at its next check
        return 0;
    case window::Message::Destroy:
        window->PostQuitMessage(0);
        return 0;
    default:
        return window->DefWindowProc(message, wParam, lParam);
    }
}

int WinMain(const Platform& platform, const char* playDemo)
{
    window::Window* window = platform.window;
    window->RegisterClass(WindowClassName, WndProc);

    gGame = new Game(platform);

    // Without a window nothing can start: a failure of the program, with its reason in the log.
    const bool windowMade = window->Create(WindowClassName, WindowTitle, window::Style::OverlappedWindow, 0, 0,
                                           gSettings.width, gSettings.height);
    if (windowMade) {
        window->Show();
        window->Update();
    } else {
        LogError("Nepodarilo se vytvorit okno (%d x %d).", gSettings.width, gSettings.height);
    }

    // A failed start skips the main loop; the shut-down below runs either way.
    if (windowMade && gGame->Init(window)) {
        if (playDemo) {                              // refused: a row, and the game starts as always
            const std::string name = std::filesystem::path(playDemo).stem().string();   // for the rows
            gGame->PlayDemo(playDemo, name.empty() ? playDemo : name.c_str());
        }
        gGame->Run();
    }

    delete gGame;
    gGame = nullptr;
    window->UnregisterClass(WindowClassName);
    return windowMade ? 0 : 1;
}
