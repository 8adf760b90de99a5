// object%d.mdl on arbitrary bytes, loaded twice into one slot as a second load would: the counts
// stay within the tables, every index names a vertex and every counted phase is whole.
#include <cstddef>
#include <cstdint>

#include "game/core/Settings.h"
#include "game/objects/Objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gSettings = SettingsDefaults();
    gSettings.logging = 0;
    ModelDef model;
    for (int pass = 0; pass < 2; ++pass) {
        if (!ReadModelGeometry(&model, 1, data, size, "fuzz")) {
            if (ModelLoaded(model)) __builtin_trap();
            continue;
        }
        if (model.phaseCount > MaxPhases || model.indices.size() != model.indexCount) __builtin_trap();
        for (uint16_t i : model.indices)
            if (i >= model.vertexCount) __builtin_trap();
        for (int p = 0; p < MaxPhases; ++p)
            if (model.phases[p].size() != (p < model.phaseCount ? model.vertexCount : 0u)) __builtin_trap();
        MeasureModel(&model);
    }
    return 0;
}
