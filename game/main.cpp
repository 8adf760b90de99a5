// torv: the real machine wired into the platform bundle, then the game.
#include "game/shell/WinMain.h"
#include "platform/input/SdlInput.h"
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
    platform.input = input::CreateSdlInput(window);
    platform.sound = sound::CreateMixerApi();

    int code = WinMain(platform);

    delete platform.sound;
    delete platform.input;
    delete window;
    return code;
}
