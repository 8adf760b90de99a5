// lightmap.dat: the run-length decoding into lightmap textures (every other input without them).
#include "game/core/Settings.h"
#include "game/world/LevelMap.h"
#include "platform/gfx/recorder/Recorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gSettings = SettingsDefaults();
    gSettings.logging = 0;
    gSettings.lights = size & 1;
    gCard.multitexture = true;
    gCard.addsigned2x = size & 2;
    gfx::RecordingApi api;
    gfx::PresentParams pp;
    pp.backBufferWidth = 640;
    pp.backBufferHeight = 480;
    gfx::Device* dev = nullptr;
    if (api.CreateDevice(0, gfx::DeviceType::Hardware, nullptr, gfx::CreateFlags::HardwareVertexProcessing, &pp, &dev) !=
        gfx::Result::Ok)
        return 0;
    {
        LevelMap map(dev);
        map.ReadLightmaps(data, size, "fuzz");
    }
    delete dev;
    return 0;
}
