// lightmap.dat: the run-length decoding into lightmap textures (every other input without them).
#include "game/core/Settings.h"
#include "game/world/LevelMap.h"
#include "fuzz/world/StageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gSettings = SettingsDefaults();
    gSettings.logging = 0;
    gSettings.lights = size & 1;
    gCard.multitexture = true;
    gCard.addsigned2x = size & 2;
    LevelMap map(fuzzing::StageDevice());
    map.ReadLightmaps(data, size, "fuzz");
    return 0;
}
