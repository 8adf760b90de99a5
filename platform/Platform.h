// Everything the game asks of the machine, handed to Game when it is built.
// torv's main wires the real backends; tests wire the harness.
#pragma once
#include "platform/gfx/Device.h"
#include "platform/input/Gamepad.h"
#include "platform/input/Input.h"
#include "platform/music/Music.h"
#include "platform/sound/Sound.h"
#include "platform/system/System.h"
#include "platform/window/Window.h"

struct Platform {
    sys::Clock*     clock    = nullptr;
    sys::System*    system   = nullptr;
    window::Window* window   = nullptr;
    gfx::Api*       graphics = nullptr;              // null when no display could be opened
    input::Api*     input    = nullptr;
    input::Gamepad* gamepad  = nullptr;              // null: no game controller layer
    sound::Api*     sound    = nullptr;              // null when no audio device exists
    music::Api*     music    = nullptr;
};
