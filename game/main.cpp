// torv: the real machine wired into the platform bundle, then the game.
#include "game/shell/WinMain.h"
#include "platform/gfx/gl/GlApi.h"
#include "platform/input/Gamepad.h"
#include "platform/input/SdlInput.h"
#include "platform/music/FfmpegMusic.h"
#include "platform/sound/MixerSound.h"
#include "platform/system/System.h"
#include "platform/window/SdlWindow.h"

int main()
{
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

    int code = WinMain(platform);

    delete platform.music;
    delete platform.sound;
    delete platform.gamepad;
    delete platform.input;
    delete platform.graphics;
    delete window;
    return code;
}
