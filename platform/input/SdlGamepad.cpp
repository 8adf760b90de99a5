/*
 * Polls one SDL game controller and copies its axes and buttons into a PadState. Each Read updates
 * SDL, drops a detached pad, tries to open another and then samples it, so plugging and unplugging
 * need no events from the caller.
 */
#include <SDL.h>

#include "platform/input/Gamepad.h"

namespace input {
namespace {

class SdlGamepad final : public Gamepad {
public:
    ~SdlGamepad() override
    {
        if (pad_) SDL_GameControllerClose(pad_);
        // The pad is closed first, while the subsystem is still up.
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    void Read(PadState* out) override
    {
        *out = PadState();
        SDL_GameControllerUpdate();
        if (pad_ && !SDL_GameControllerGetAttached(pad_)) {   // pulled out
            SDL_GameControllerClose(pad_);
            pad_ = nullptr;
        }
        if (!pad_) Open();
        if (!pad_) return;
        out->connected = true;
        // The index doubles as SDL's enum value, so the Pad constants must keep SDL's order.
        for (int i = 0; i < Pad::Axes; ++i)
            out->axes[i] = SDL_GameControllerGetAxis(pad_, static_cast<SDL_GameControllerAxis>(i));
        for (int i = 0; i < Pad::Buttons; ++i)
            out->buttons[i] = SDL_GameControllerGetButton(pad_, static_cast<SDL_GameControllerButton>(i)) ? 1 : 0;
    }

private:
    void Open()
    {
        const int count = SDL_NumJoysticks();
        for (int i = 0; i < count && !pad_; ++i)
            if (SDL_IsGameController(i)) pad_ = SDL_GameControllerOpen(i);
    }

    SDL_GameController* pad_ = nullptr;
};

} // namespace

Gamepad* CreateSdlGamepad()
{
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
    return new SdlGamepad;
}

} // namespace input
