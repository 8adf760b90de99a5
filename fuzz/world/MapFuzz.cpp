// map.dat: the reader, the drops against a fixed tree and two lightmaps, then a frame in every
// buffer mode from solid space; a draw the device refuses means the run tables were wrong.
#include <cstdlib>
#include <cstring>
#include "game/core/Reader.h"
#include "game/core/Settings.h"
#include "game/world/LevelMap.h"
#include "fuzz/world/StageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gSettings = SettingsDefaults();
    gSettings.logging = 0;
    gCard.multitexture = size & 1;
    gCard.addsigned2x = size & 2;

    gfx::RecordingDevice* rec = fuzzing::StageDevice();
    {
        LevelMap map(rec);
        Reader in(data, size);
        if (map.ReadMapHeader(in, "fuzz") && map.SkipTextureNames(in) && map.ReadMapPolygons(in, "fuzz") &&
            map.ReadMapTrailer(in, "fuzz")) {
            fuzzing::FixedTree(map.bsp);
            map.CheckPolygonsAgainstTree();
            map.lightmapCount = 2;
            map.CheckPolygonsAgainstLightmaps();
            map.ready = true;
            rec->BeginScene();
            const uint8_t modes[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
            for (const auto& m : modes) {
                gSettings.dynamicvb = m[0];
                gSettings.dynamicib = m[1];
                if (!map.RestoreMapBuffers()) continue;
                for (int frame = 0; frame < 2; ++frame) {
                    map.currentLeaf = frame ? 0 : -1;
                    rec->ClearCalls();
                    map.RenderLevelMap(0.5, 0.5, 0.5);
                    for (size_t i = 0; i < rec->CallCount(); ++i)
                        if (rec->Call(i).result != gfx::Result::Ok) std::abort();
                }
            }
            rec->EndScene();
        }
    }
    return 0;
}
