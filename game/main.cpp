// torv: the real machine wired into the platform bundle, then the game.
#include <cstdio>
#include <cstring>

#include "game/shell/WinMain.h"
#include "platform/gfx/gl/GlApi.h"
#include "platform/input/Gamepad.h"
#include "platform/input/SdlInput.h"
#include "platform/music/FfmpegMusic.h"
#include "platform/sound/MixerSound.h"
#include "platform/system/System.h"
#include "platform/window/SdlWindow.h"

int main(int argc, char** argv)
{
    // The one option: a demo to play at once.
    const char* playDemo = nullptr;
    if (argc == 3 && std::strcmp(argv[1], "--playdemo") == 0) {
        playDemo = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--playdemo FILE]\n", argv[0]);
        return 2;
    }

    Platform platform;
    platform.clock = sys::RealClock();
    platform.system = sys::RealSystem();
    window::Window* window = window::CreateSdlWindow();
    platform.window = window;
    // The game reads its picture back only for F12, which asks the device for it beforehand.
    platform.graphics = gfx::CreateGlApi({.keepEveryPicture = false});   // null without a display: the game logs it and ends
    platform.input = input::CreateSdlInput(window);
    platform.gamepad = input::CreateSdlGamepad();      // null without SDL's controllers: no pad
    platform.sound = sound::CreateMixerApi();
    platform.music = music::CreateFfmpegApi();

    int code = WinMain(platform, playDemo);

    delete platform.music;
    delete platform.sound;
    delete platform.gamepad;
    delete platform.input;
    delete platform.graphics;
    delete window;
    return code;
}
